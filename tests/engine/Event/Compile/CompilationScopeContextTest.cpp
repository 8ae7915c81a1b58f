// Scopes of scoped commands: each output on a path of its own (multiplexed
// outputs in frames of their own), outputs meeting at an end command or
// sharing a target, the paths adding up to whether the command leaves the
// frame, and the calls with a finalizer or null-checked opening and closing calls.

#include "CompilationContextTestSupport.h"

#include "engine/Event/Bytecode/BytecodeStream.h"
#include "engine/Event/Compile/CompilationCallContext.h"
#include "engine/Event/Compile/CompilationScopeContext.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vl::event::test
{
	namespace
	{
		using ScopeLines = std::vector<std::string>;

		const core::TypeId scopeInt(core::VariableType::Int);

		// A scoped command with the given outputs and scope data, compiled by the test's body in a call context.
		struct ScopeTestUnit
		{
			using Body = std::function<void(CompilationCallContext&)>;

			ScopeTestUnit()
				: node(
					  [this](CompilationContext& context)
					  {
						  CompilationCallContext call(context, context.BeginCall());
						  body(call);
					  })
			{
			}

			RuntimeCommand& Scoped(const std::vector<RuntimeInputTarget>& outputs)
			{
				declaration = RuntimeDeclaration({}, {}, 1, static_cast<std::uint8_t>(outputs.size()));
				command = &unit.Add({}, {.entry = &node, .declaration = &declaration, .vOutputTargets = outputs});
				unit.Record(*command).pScopeData = &data;
				return *command;
			}

			ScopeLines Compile()
			{
				unit.Context(*command).CompileCommand(*command);
				return unit.Code();
			}

			ContextUnit unit;
			CommandScopeData data;
			RuntimeDeclaration declaration;
			Body body;
			CallbackEntry node;
			RuntimeCommand* command = nullptr;
		};

		CallbackEntry scopePushes(std::int32_t value)
		{
			return CallbackEntry([value](CompilationContext& context) { context.Generator().WritePushIntConst(value); });
		}

		CallbackEntry scopeExits()
		{
			return CallbackEntry([](CompilationContext& context) { context.ExitFrame(); });
		}
	}

	TEST(CompilationScopeContextTest, OutputsWithoutTargetOrToTheEndCommandEmitNothing)
	{
		CallbackEntry pushes300 = scopePushes(300);
		ScopeTestUnit test;
		RuntimeCommand& end = test.unit.Add({}, {.entry = &pushes300});
		test.Scoped({{}, {&end, 0}});
		test.data.pEndCommand = &end;
		test.data.vOutputs.Resize(2);
		test.data.vOutputs[1].endState = PathState(PathState::GOES_ON, 1).GetValue();
		test.body = [&](CompilationCallContext& call)
		{
			CompilationScopeContext scope(call);
			EXPECT_EQ(scope.CompileOutputSlot(0), PathState());
			EXPECT_EQ(scope.CompileOutputSlot(1), PathState(PathState::GOES_ON, 1));
			EXPECT_FALSE(scope.IsOutputConnected(1));
			EXPECT_EQ(test.unit.Mark(), 0u);
		};
		// Closing places the end label and compiles the end command once; the stored state's yield flag reaches the path.
		EXPECT_EQ(test.Compile(), (ScopeLines{".L0:", "PushIntConst 300"}));
		EXPECT_EQ(test.unit.state.m_canYield, 1);
	}

	TEST(CompilationScopeContextTest, MultiplexedOutputsPopTheirWholeFrame)
	{
		const auto twelveBytes = [](CompilationContext& context)
		{
			for (int local = 0; local < 3; ++local)
				context.AllocateLocal(scopeInt, CompilationContext::LIFETIME_PATH, false);
		};
		CallbackEntry goesOn([&](CompilationContext& context)
		{
			twelveBytes(context);
			context.Generator().WritePushIntConst(1);
		});
		CallbackEntry exits([&](CompilationContext& context)
		{
			twelveBytes(context);
			context.ExitFrame();
		});
		CallbackEntry noLocals = scopePushes(3);
		ScopeTestUnit test;
		RuntimeCommand& first = test.unit.Add({}, {.entry = &goesOn});
		RuntimeCommand& second = test.unit.Add({}, {.entry = &exits});
		RuntimeCommand& third = test.unit.Add({}, {.entry = &noLocals});
		test.Scoped({{&first, 0}, {&second, 0}, {&third, 0}});
		test.data.multiplex = 1;
		test.data.vOutputs.Resize(3);
		for (ScopeOutputRecord& output : test.data.vOutputs)
			output.multiplex = 1;
		test.body = [&](CompilationCallContext& call)
		{
			CompilationScopeContext scope(call);
			for (std::uint8_t slot = 0; slot < 3; ++slot)
				scope.CompileOutputSlot(slot);
		};
		// The exit pops the frame's space itself (a placeholder set to the size) before the multiplexed branch ends.
		EXPECT_EQ(test.Compile(), (ScopeLines{"AddSpace 12", "PushIntConst 1", "Pop 12", "AddSpace 12", "Pop 12", "ExitMultiplex",
									  "Pop 12", "AddSpace 0", "PushIntConst 3"}));
		test.unit.generator.Fixup(BytecodeFixupStream());
		EXPECT_EQ(test.unit.Code(), (ScopeLines{"AddSpace 12", "PushIntConst 1", "Pop 12", "AddSpace 12", "Pop 12", "ExitMultiplex",
										"Pop 12", "PushIntConst 3"}));
	}

	TEST(CompilationScopeContextTest, OutputsSharingATargetCompileItOnce)
	{
		CallbackEntry pushes7 = scopePushes(7), pushes300 = scopePushes(300);
		ScopeTestUnit test;
		RuntimeCommand& shared = test.unit.Add({}, {.entry = &pushes7});
		RuntimeCommand& end = test.unit.Add({}, {.entry = &pushes300});
		test.Scoped({{&shared, 0}, {&shared, 0}, {&end, 0}});
		test.data.pEndCommand = &end;
		test.body = [&](CompilationCallContext& call)
		{
			CompilationScopeContext scope(call);
			const LabelResult first = scope.CompileOutputSlotAsLabel(0);
			const LabelResult second = scope.CompileOutputSlotAsLabel(1);
			const LabelResult toEnd = scope.CompileOutputSlotAsLabel(2);
			EXPECT_TRUE(first.isNew);
			EXPECT_FALSE(second.isNew);
			EXPECT_EQ(second.label, first.label);
			EXPECT_FALSE(toEnd.isNew);
			EXPECT_EQ(toEnd.label, scope.GetEndLabel());
		};
		EXPECT_EQ(test.Compile(), (ScopeLines{".L0:", "PushIntConst 7", "Jump .L1", ".L1:", "PushIntConst 300"}));
		EXPECT_EQ(pushes7.compiles, 1);
	}

	TEST(CompilationScopeContextTest, CountedOutputsThatAllLeaveLeaveTheEnclosingPath)
	{
		CallbackEntry exits = scopeExits(), pushes = scopePushes(1);
		const struct
		{
			bool secondExits;
			std::uint8_t pathState;
		} cases[] = {{true, PathState::LEFT_FRAME}, {false, PathState::GOES_ON}};
		for (const auto& c : cases)
		{
			ScopeTestUnit test;
			RuntimeCommand& first = test.unit.Add({}, {.entry = &exits});
			RuntimeCommand& second = test.unit.Add({}, {.entry = c.secondExits ? &exits : &pushes});
			test.Scoped({{&first, 0}, {&second, 0}});
			test.body = [&](CompilationCallContext& call)
			{
				CompilationScopeContext scope(call);
				EXPECT_TRUE(scope.CompileOutputSlot(0).HasLeftFrame());
				EXPECT_EQ(scope.CompileOutputSlot(1).HasLeftFrame(), c.secondExits);
			};
			test.Compile();
			EXPECT_EQ(test.unit.state.m_pathState, c.pathState) << c.secondExits;
		}
	}

	TEST(CompilationScopeContextTest, FinalizerCallsAndNullCheckedOpeningAndClosingCalls)
	{
		CallbackEntry pushes7 = scopePushes(7), pushes8 = scopePushes(8), exits = scopeExits();
		const auto push = [](CompilationCallContext& call, std::int32_t value) { call.Generator().WritePushIntConst(value); };
		const struct
		{
			const char* name;
			CallbackEntry* output0;
			std::function<void(CompilationCallContext&)> body;
			ScopeLines code;
		} cases[] = {
			{"finalizer call", &pushes7,
				[&](CompilationCallContext& call) { impl::compileFinalizerCall(call, [&] { push(call, 1); }, [&] { push(call, 2); }); },
				{"PushIntConst 1", "PushIntConst 7", "PushIntConst 2", "PushIntConst 8"}},
			{"finalizer call with output 0 unconnected", nullptr,
				[&](CompilationCallContext& call) { impl::compileFinalizerCall(call, [&] { push(call, 1); }, [&] { push(call, 2); }); },
				{"PushIntConst 8"}},
			// The finalizer runs where the output leaves the frame; output 1 is never reached.
			{"finalizer call whose output leaves", &exits,
				[&](CompilationCallContext& call) { impl::compileFinalizerCall(call, [&] { push(call, 1); }, [&] { push(call, 2); }); },
				{"PushIntConst 1", "PushIntConst 2", "Jump .L0"}},
			{"opening and closing calls", &pushes7,
				[&](CompilationCallContext& call)
				{
					CompilationScopeContext::TryGenerateNullCheckedCall(call, [&] { push(call, 1); }, [&] { push(call, 2); }, [&] { push(call, 3); });
				},
				// access, opening call, output 0, then as its finalizer access and the closing call; then output 1
				{"PushIntConst 1", "PushIntConst 2", "PushIntConst 7", "PushIntConst 1", "PushIntConst 3", "PushIntConst 8"}},
			{"opening and closing calls with output 0 unconnected", nullptr,
				[&](CompilationCallContext& call)
				{
					CompilationScopeContext::TryGenerateNullCheckedCall(call, [&] { push(call, 1); }, [&] { push(call, 2); }, [&] { push(call, 3); });
					EXPECT_TRUE(call.IsNullCheckedCallHandled());
				},
				{"PushIntConst 8"}},
		};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.name);
			ScopeTestUnit test;
			std::vector<RuntimeInputTarget> outputs{{}, {&test.unit.Add({}, {.entry = &pushes8}), 0}};
			if (c.output0)
				outputs[0] = {&test.unit.Add({}, {.entry = c.output0}), 0};
			test.Scoped(outputs);
			test.body = c.body;
			EXPECT_EQ(test.Compile(), c.code);
		}
	}
}
