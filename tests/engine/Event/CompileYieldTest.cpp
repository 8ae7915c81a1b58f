// The yield compile scheme and the calls of yielding bound functions,
// compiled through real call contexts into a byte-code generator.

#include "engine/Event/BytecodeAttributeSupplier.h"
#include "engine/Event/CompileYield.h"
#include "engine/Event/Compile/CompilationCallContext.h"
#include "engine/Event/Compile/CompilationScopeContext.h"
#include "engine/Event/Model/CommandData.h"
#include "engine/Event/Runtime/YieldConfig.h"
#include "sdk/System/Exception.h"
#include "tests/engine/Event/Compile/CompilationContextTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vl::event
{
	namespace
	{
		using YieldTestLines = std::vector<std::string>;

		StaticYieldResult g_yieldTestStatic = StaticYieldResult::Dynamic;
		bool g_yieldTestWaitWhileTrue = true;

		StaticYieldResult yieldTestStatic(const CompilationCallContext&) { return g_yieldTestStatic; }
		void yieldTestBegin(CompilationCallContext& context, YieldCompileState&) { context.Generator().WritePushIntConst(1); }
		bool yieldTestCondition(CompilationCallContext& context, YieldCompileState&)
		{
			context.Generator().WritePushIntConst(2);
			return g_yieldTestWaitWhileTrue;
		}
		void yieldTestEnd(CompilationCallContext& context, YieldCompileState& state) { context.CallOutputSlot(state.beganRun ? 0 : 1); }
		sys::Pointer<CompilationScopeContext> yieldTestScopedBegin(CompilationCallContext& context, YieldCompileState&)
		{
			context.Generator().WritePushIntConst(1);
			return sys::Pointer<CompilationScopeContext>(new CompilationScopeContext(context));
		}
		// A String of path lifetime: inside the open scope it is the scope's, destroyed when the scope closes.
		bool yieldTestScopedCondition(CompilationCallContext& context, CompilationScopeContext* scope, YieldCompileState&)
		{
			if (scope)
				context.MakeLocalVariable(core::TypeId(core::VariableType::String), true, true);
			context.Generator().WritePushIntConst(2);
			return g_yieldTestWaitWhileTrue;
		}

		// A yielding node whose outputs 0 and 1 lead to nodes that push 100 and 200.
		struct YieldTestUnit
		{
			using Body = std::function<void(CompilationCallContext&)>;

			explicit YieldTestUnit(Body compile, std::vector<RuntimeReturnDeclaration> returns = {}, std::uint8_t outputs = 2)
				: declaration({}, std::move(returns), 1, outputs),
				  node([compile](CompilationContext& context)
					  {
						  CompilationCallContext call(context, context.BeginCall());
						  compile(call);
					  })
			{
				std::vector<RuntimeInputTarget> targets;
				for (std::uint8_t slot = 0; slot < outputs; ++slot)
					targets.push_back({&unit.Add({}, {.entry = slot == 0 ? &first : &second}), 0});
				command = &unit.Add({}, {.entry = &node, .declaration = &declaration, .vOutputTargets = targets});
			}

			YieldTestLines Compile()
			{
				const std::uint32_t mark = unit.Mark();
				unit.Context(*command).CompileCommand(*command);
				return unit.Code(mark);
			}

			test::ContextUnit unit;
			RuntimeDeclaration declaration;
			test::CallbackEntry node;
			test::CallbackEntry first{[](CompilationContext& context) { context.Generator().WritePushIntConst(100); }};
			test::CallbackEntry second{[](CompilationContext& context) { context.Generator().WritePushIntConst(200); }};
			RuntimeCommand* command = nullptr;
		};
	}

	TEST(CompileYieldTest, EachStaticResultWritesItsCode)
	{
		const YieldCallbacks plain{&yieldTestBegin, &yieldTestCondition, &yieldTestEnd, &yieldTestStatic};
		const YieldScopedCallbacks scoped{&yieldTestScopedBegin, &yieldTestScopedCondition, &yieldTestEnd, &yieldTestStatic};
		const struct
		{
			StaticYieldResult result;
			bool waitWhileTrue;
			YieldTestLines plain;
			YieldTestLines scoped;
		} cases[] = {
			{StaticYieldResult::Dynamic, true, {"PushIntConst 1", ".L0:", "PushIntConst 2", "YieldIf .L0", "PushIntConst 100"},
				{"PushIntConst 1", ".L0:", "InitString %rbp-32", "PushIntConst 2", "YieldIf .L0", "DestroyString %rbp-32", "PushIntConst 100"}},
			{StaticYieldResult::Dynamic, false, {"PushIntConst 1", ".L0:", "PushIntConst 2", "YieldIfNot .L0", "PushIntConst 100"},
				{"PushIntConst 1", ".L0:", "InitString %rbp-32", "PushIntConst 2", "YieldIfNot .L0", "DestroyString %rbp-32", "PushIntConst 100"}},
			{StaticYieldResult::Always, true, {".L0:", "Yield .L0"}, {".L0:", "Yield .L0"}},
			{StaticYieldResult::Never, true, {"PushIntConst 200"}, {"PushIntConst 200"}},
		};
		for (const auto& entry : cases)
		{
			g_yieldTestStatic = entry.result;
			g_yieldTestWaitWhileTrue = entry.waitWhileTrue;
			YieldTestUnit plainUnit(
				[&](CompilationCallContext& context)
				{
					YieldCompileState state;
					impl::compileYield(context, plain, state);
				});
			EXPECT_EQ(plainUnit.Compile(), entry.plain) << int(entry.result);

			YieldTestUnit scopedUnit(
				[&](CompilationCallContext& context)
				{
					YieldCompileState state;
					impl::compileYieldScoped(context, scoped, state);
				});
			EXPECT_EQ(scopedUnit.Compile(), entry.scoped) << int(entry.result);
		}

		// Without a static test or a begin the decision is left to run time, and no scope is open.
		g_yieldTestWaitWhileTrue = true;
		YieldTestUnit bare(
			[](CompilationCallContext& context)
			{
				YieldCompileState state;
				impl::compileYieldScoped(context, {nullptr, &yieldTestScopedCondition, &yieldTestEnd, nullptr}, state);
			});
		EXPECT_EQ(bare.Compile(), (YieldTestLines{".L0:", "PushIntConst 2", "YieldIf .L0", "PushIntConst 200"}));
	}

	TEST(CompileYieldTest, YieldBindCallsKeepTheirOperationAndContinueByMode)
	{
		const struct
		{
			bool waits;
			YieldCompleteMode mode;
			bool quiet;
			YieldTestLines expected;
		} cases[] = {
			{true, YieldCompleteMode::Continue, false,
				{"InitDword %rbp-8", "LoadDword %rbp-8", "PushIntConst 7", "YieldOperation %rbp-8", "DestroyYieldOperation%rbp-8",
					"PushIntConst 100"}},
			// The Int result indexes a jump table; an index past it goes on behind the outputs.
			{true, YieldCompleteMode::Indexed, true,
				{"InitDword %rbp-8", "LoadDword %rbp-8", "PushIntConst 7", "YieldOperation %rbp-8", "DestroyYieldOperation%rbp-8",
					"JumpTable .JTABLE0", "Jump .L0", ".L1:", "PushIntConst 100", "Jump .L2", ".L3:", "PushIntConst 200", "Jump .L2", ".L0:",
					".L2:", "CData:", ".JTABLE0:", ".address .L1", ".address .L3"}},
			{false, YieldCompleteMode::Conditional, false,
				{"PushIntConst 7", "JumpIfNot .L0", "PushIntConst 100", "Jump .L1", ".L0:", "PushIntConst 200", ".L1:"}},
		};
		for (const auto& entry : cases)
		{
			YieldTestUnit unit(
				[&](CompilationCallContext& context)
				{
					impl::writeYieldBindCall(context, entry.waits, entry.mode, entry.quiet,
						[](CompilationCallContext& target, const LocalLocation* operation)
						{
							if (operation)
								target.Generator().WriteLoadDword(*operation);
							target.Generator().WritePushIntConst(7);
						});
				},
				{test::queryReturn(core::TypeId(core::VariableType::Int))});
			EXPECT_EQ(unit.Compile(), entry.expected) << entry.waits << int(entry.mode);
		}
	}

	TEST(CompileYieldTest, YieldConfigurationsComeFromTheNodesCommandData)
	{
		sys::Pointer<BaseCommandData> blocking = YieldConfigBlocking::MakeData();
		static_cast<BlockingCommandData&>(*blocking).m_isBlocking = false;
		sys::Pointer<BaseCommandData> full = YieldConfigFull::MakeData();
		static_cast<BlockingOverwriteCommandData&>(*full).m_overwrite = true;
		sys::Pointer<BaseCommandData> overwrite = YieldConfigOverwrite::MakeData();
		static_cast<OverwriteCommandData&>(*overwrite).m_overwrite = false;

		test::ContextUnit unit;
		std::function<void(const CompilationCallContext&)> check;
		test::CallbackEntry entry(
			[&](CompilationContext& context)
			{
				const CompilationCallContext call(context, context.BeginCall());
				check(call);
			});
		const auto compileWith = [&](const BaseCommandData* data, std::function<void(const CompilationCallContext&)> checked)
		{
			RuntimeCommand& command = unit.Add({}, {.entry = &entry, .data = data});
			check = std::move(checked);
			unit.Context(command).CompileCommand(command);
		};

		compileWith(nullptr, [](const CompilationCallContext& context) { EXPECT_THROW(YieldConfigBlocking::Get(context), VLRuntimeError); });
		compileWith(blocking.Get(),
			[](const CompilationCallContext& context)
			{
				EXPECT_FALSE(YieldConfigBlocking::Get(context).blocking);
				EXPECT_THROW(YieldConfigFull::Get(context), VLRuntimeError);
			});
		compileWith(full.Get(),
			[](const CompilationCallContext& context)
			{
				const YieldConfigFull config = YieldConfigFull::Get(context);
				EXPECT_TRUE(config.overwrite);
				EXPECT_TRUE(config.blocking);
				EXPECT_THROW(YieldConfigOverwrite::Get(context), VLRuntimeError);
			});
		compileWith(overwrite.Get(), [](const CompilationCallContext& context) { EXPECT_FALSE(YieldConfigOverwrite::Get(context).overwrite); });
	}

	TEST(CompileYieldTest, LastOutputSlotIsTakenFromItsStackSlot)
	{
		Stack stack(64);
		stack.Push<std::uint8_t>(255);
		stack.Push<std::uint8_t>(2);
		EXPECT_EQ(BytecodeAttributeSupplier<LastOutputSlot>::PopAttribute(stack).slot, 2u);
		EXPECT_EQ(stack.GetPosition(), stack.GetTop() - 4);
		EXPECT_EQ(BytecodeAttributeSupplier<LastOutputSlot>::PopAttribute(stack).slot, 255u);
		EXPECT_TRUE(stack.IsEmpty());
	}
}
