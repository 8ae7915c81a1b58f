// ForEachLoop and ParallelForEachLoop compiled by their registry entries and
// run as generated code over an Int array of the script object or a constant
// array: the (Item, Index) pairs the body sees, in order, then "Finished";
// Break, Reverse, a body that changes the array, branches that wait; and
// the loops' compile warnings.

#include "engine/Core/ArrayView.h"
#include "engine/Event/Bytecode/Instructions.h"
#include "engine/Event/Compile/CompilationErrorContext.h"
#include "engine/Event/Compile/UnitRecord.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Nodes/ArrayLoopNodes.h"
#include "engine/Event/Nodes/ForEachLoopData.h"
#include "engine/Event/Runtime/Interpreter.h"
#include "engine/Event/Runtime/RuntimeException.h"
#include "engine/Event/Runtime/YieldState.h"
#include "sdk/System/StringConversion.h"
#include "tests/engine/Event/Compile/CompilationContextTestSupport.h"
#include "tests/engine/Event/Jit/JitProgramSupport.h"
#include "tests/engine/Event/Nodes/ArrayTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vl::event::test
{
	namespace
	{
		using core::TypeId;
		using core::VariableType;
		using LoopPass = std::pair<std::int32_t, std::int32_t>;

		const TypeId loopIntType(VariableType::Int);
		constexpr std::int32_t LOOP_FINISHED = 99;
		// What a branch records after it waited.
		constexpr std::int32_t LOOP_RESUMED = 77;

		// The array at byte 0, the frames of a waiting run where generated code looks for them.
		struct ForEachObject
		{
			ScriptArray<std::int32_t> items;
			YieldStateStorage frames{4};
		};
		static_assert(offsetof(ForEachObject, frames) == 16);

		std::vector<LoopPass>& loopPasses()
		{
			static std::vector<LoopPass> passes;
			return passes;
		}

		// Pops Index, then Item.
		void recordLoopPass(const ExecutionState& state)
		{
			const std::int32_t index = state.pStack->Pop<std::int32_t>();
			const std::int32_t item = state.pStack->Pop<std::int32_t>();
			loopPasses().emplace_back(item, index);
		}

		void writeLoopNative(BytecodeGenerator& writer, NativeCallFunction function, const char* name)
		{
			InstructionList list;
			list.PushBack(sys::Pointer<BaseInstruction>(new CallNativeInstruction(SymbolRegistry::NativeCallEntry{function, false, name})));
			writer.AppendInstructions(std::move(list));
		}

		void writeLoopRecord(BytecodeGenerator& writer, std::int32_t item, std::int32_t index)
		{
			writer.WritePushIntConst(item);
			writer.WritePushIntConst(index);
			writeLoopNative(writer, &recordLoopPass, "RecordLoopPass");
		}

		struct LoopBody
		{
			// The body raises the loop's "Break" in the pass with this index.
			std::optional<std::int32_t> breakAt;
			// Appends to the object's array in every pass.
			bool appends = false;
			// Waits a tick after recording, then records LOOP_RESUMED.
			bool waits = false;
		};

		// A loop node over the object's array (or a constant) whose body records
		// each pass; "Finished" records (99, 99).
		class ForEachProgram
		{
		public:
			ForEachProgram(const char16_t* node, const LoopBody& body, bool reverse, const core::Variable* constant = nullptr)
			{
				test::registerArrayBaseTypes();
				BytecodeTypeGenerator::Init();
				const bool parallel = std::u16string_view(node) == u"ParallelForEachLoop";
				m_data.m_reverse = reverse;
				m_producerDeclaration = RuntimeDeclaration({}, {queryReturn(loopIntType.AsArray(), core::NO_SUB_TYPE, true)}, 1, 1);
				RuntimeCommand& start = unit.Add({}, {.entry = &m_start, .declaration = &m_producerDeclaration});
				m_loopDeclaration = RuntimeDeclaration({queryAttribute(loopIntType.AsArray(), true)}, {queryReturn(loopIntType), queryReturn(loopIntType)}, 2, 2);
				m_bodyDeclaration = RuntimeDeclaration({queryAttribute(loopIntType), queryAttribute(loopIntType)}, {}, 1, 1);
				const LocalVariableType arrayType(loopIntType.AsArray(), LocalVariableKind::Reference);
				m_arrayLocal = unit.state.AllocateLocal(arrayType, true);
				unit.state.GetSlotLocals().AddValueSlotLocal({&start, 0}, SlotLocal{arrayType, m_arrayLocal}, 0);

				m_body.compile = [body](CompilationContext& context)
					{
						BytecodeGenerator& writer = context.Generator();
						context.AccessAttribute(0);
						context.AccessAttribute(1);
						writeLoopNative(writer, &recordLoopPass, "RecordLoopPass");
						if (body.appends)
						{
							writer.WriteLoadAsRef(JitTestObject::Self(0));
							writer.WritePushIntConst(5);
							writer.WriteCallNative("AppendArrayElement<Int>");
						}
						if (body.waits)
						{
							sys::Pointer<Label> resume = writer.AddFutureLabel(true);
							writer.WriteYield(*resume);
							writer.PlaceLabel(std::move(resume));
							writeLoopRecord(writer, LOOP_RESUMED, 0);
						}
						if (body.breakAt)
						{
							context.AccessAttribute(1);
							writer.WritePushIntConst(*body.breakAt);
							writer.WriteEqualsWord();
							sys::Pointer<Label> goOn = writer.BeginWriteJumpIfNot();
							context.CallOutputSlot(0);
							writer.PlaceLabel(std::move(goOn));
						}
					};
				m_finished.compile = [](CompilationContext& context)
					{
						writeLoopRecord(context.Generator(), LOOP_FINISHED, LOOP_FINISHED);
						context.ExitFrame();
					};

				RuntimeCommand& pass = unit.Add({}, {.entry = &m_body, .declaration = &m_bodyDeclaration});
				RuntimeCommand& finished = unit.Add({}, {.entry = &m_finished});
				const std::vector<core::ConstVariableView> values{constant ? constant->ToView() : core::ConstVariableView()};
				const std::vector<RuntimeReturnTarget> sources{constant ? RuntimeReturnTarget{} : RuntimeReturnTarget{&start, 0}};
				loop = &unit.Add({}, {.entry = Registry::GetEntry(GLOBAL_SCOPE, node), .data = &m_data, .declaration = &m_loopDeclaration,
					.wildcardType = loopIntType, .vAttributeValues = values, .vFullAttributeValues = values, .vReturnTargets = sources,
					.vOutputTargets = {{&pass, 0}, {&finished, 0}}});
				pass.SetLinks({.id = pass.GetID(), .entry = &m_body, .declaration = &m_bodyDeclaration, .fullDeclaration = &m_bodyDeclaration,
					.vAttributeValues = {{}, {}}, .vFullAttributeValues = {{}, {}}, .vReturnTargets = {{loop, 0}, {loop, 1}},
					.vOutputTargets = {{body.breakAt ? loop : nullptr, 1}}});
				start.SetLinks({.id = start.GetID(), .entry = &m_start, .declaration = &m_producerDeclaration, .fullDeclaration = &m_producerDeclaration,
					.vOutputTargets = {{loop, 0}}});
				m_pStart = &start;

				m_scope.vOutputs.Resize(2);
				if (parallel)
				{
					m_scope.multiplex = 1;
					m_scope.vOutputs[0].multiplex = 1;
					m_scope.vOutputs[0].parallel = 1;
				}
				if (body.breakAt)
					m_scope.vInputSignalCommands.PushBack(loop);
				CommandCompilationRecord& record = unit.Record(*loop);
				record.pScopeData = &m_scope;
				record.returnUsage.SetState(0, SlotStateList::USED);
				record.returnUsage.SetState(1, SlotStateList::USED);
				m_waits = body.waits;
			}

			// Compiles the unit and starts it on the object; when it waits, runs the next tick too.
			std::vector<LoopPass> Run(ForEachObject& object)
			{
				if (m_waits)
					unit.generator.WriteBeginYieldFrame(0, 8);
				unit.CompileFrame(*m_pStart);
				code = unit.Code();
				JitProgram program;
				IntermediateEntryFrame& frame = program.Add(u"ForEach", unit.generator);
				if (m_waits)
					frame.MarkUsedInYieldingContext();
				program.Compile();
				loopPasses().clear();
				char* const before = g_interpreter.GetPrimaryStack().GetPosition();
				waited = g_interpreter.Start(program.Entry(frame), 0.5f, &object);
				if (waited)
				{
					ticks.push_back(loopPasses().size());
					object.frames.Run(0.5f);
					EXPECT_FALSE(object.frames.IsActive(0));
				}
				EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before) << "the script stack is balanced";
				return loopPasses();
			}

			ContextUnit unit;
			RuntimeCommand* loop = nullptr;
			std::vector<std::string> code;
			bool waited = false;
			// The passes recorded before each later tick.
			std::vector<std::size_t> ticks;

		private:
			ForEachLoopData m_data{};
			CommandScopeData m_scope;
			RuntimeDeclaration m_producerDeclaration, m_loopDeclaration, m_bodyDeclaration;
			LocalLocation m_arrayLocal{};
			CallbackEntry m_start{[this](CompilationContext& context)
				{
					context.Generator().WriteLoadAsRef(JitTestObject::Self(0));
					context.Generator().WriteStoreDword(TargetLocation(m_arrayLocal));
					context.CallEntryOutput();
				}};
			CallbackEntry m_body, m_finished;
			RuntimeCommand* m_pStart = nullptr;
			bool m_waits = false;
		};

		core::Variable constantIntArray(const std::vector<std::int32_t>& elements)
		{
			core::Variable array(loopIntType.AsArray());
			const core::ArrayView view(array.ToView());
			for (const std::int32_t element : elements)
				view.PushBack(core::ConstVariableView(&element, loopIntType));
			return array;
		}
	}

	TEST(ArrayLoopProgramTest, ForEachLoopRunsTheBodyOncePerElement)
	{
		struct ForEachCase
		{
			const char* name;
			std::vector<std::int32_t> items;
			bool reverse;
			bool constant;
			LoopBody body;
			std::vector<LoopPass> passes;
			// The array after the run.
			std::size_t size;
		};
		const LoopPass done{LOOP_FINISHED, LOOP_FINISHED};
		const ForEachCase cases[] = {
			{"forward", {7, 8, 9}, false, false, {}, {{7, 0}, {8, 1}, {9, 2}, done}, 3},
			{"reverse", {7, 8, 9}, true, false, {}, {{9, 2}, {8, 1}, {7, 0}, done}, 3},
			{"constant forward", {7, 8, 9}, false, true, {}, {{7, 0}, {8, 1}, {9, 2}, done}, 0},
			{"constant reverse", {7, 8, 9}, true, true, {}, {{9, 2}, {8, 1}, {7, 0}, done}, 0},
			{"empty at run time", {}, false, false, {}, {done}, 0},
			{"empty at run time, reverse", {}, true, false, {}, {done}, 0},
			{"appended elements are not visited", {7, 8}, false, false, {std::nullopt, true, false}, {{7, 0}, {8, 1}, done}, 4},
			{"Break in the second of five passes", {1, 2, 3, 4, 5}, false, false, {1, false, false}, {{1, 0}, {2, 1}, done}, 5},
			{"Break, reverse", {1, 2, 3, 4, 5}, true, false, {3, false, false}, {{5, 4}, {4, 3}, done}, 5},
			{"Break over a constant array", {1, 2, 3, 4, 5}, false, true, {1, false, false}, {{1, 0}, {2, 1}, done}, 0},
		};
		for (const ForEachCase& row : cases)
		{
			SCOPED_TRACE(row.name);
			const core::Variable constant = constantIntArray(row.items);
			ForEachProgram program(u"ForEachLoop", row.body, row.reverse, row.constant ? &constant : nullptr);
			ForEachObject object;
			if (!row.constant)
				object.items = makeScriptArray(row.items, 4);
			EXPECT_EQ(program.Run(object), row.passes) << ::testing::PrintToString(program.code);
			EXPECT_EQ(object.items.Size(), row.size);
		}
	}

	TEST(ArrayLoopProgramTest, ParallelForEachLoopStartsOneBranchPerElement)
	{
		struct ParallelCase
		{
			const char* name;
			std::vector<std::int32_t> items;
			bool reverse;
			bool constant;
			LoopBody body;
			std::vector<LoopPass> passes;
			// Passes recorded in the first tick when the branches wait.
			std::size_t firstTick;
		};
		const LoopPass done{LOOP_FINISHED, LOOP_FINISHED};
		const LoopPass resumed{LOOP_RESUMED, 0};
		const ParallelCase cases[] = {
			{"forward", {7, 8, 9}, false, false, {}, {{7, 0}, {8, 1}, {9, 2}, done}, 0},
			{"reverse", {7, 8, 9}, true, false, {}, {{9, 2}, {8, 1}, {7, 0}, done}, 0},
			{"constant", {7, 8, 9}, false, true, {}, {{7, 0}, {8, 1}, {9, 2}, done}, 0},
			{"constant reverse", {7, 8, 9}, true, true, {}, {{9, 2}, {8, 1}, {7, 0}, done}, 0},
			{"empty at run time: no branch", {}, false, false, {}, {done}, 0},
			{"every branch waits on its own", {7, 8, 9}, false, false, {std::nullopt, false, true}, {{7, 0}, {8, 1}, {9, 2}, resumed, resumed, resumed, done}, 3},
			{"Break in the first branch: the others skip their body", {7, 8, 9}, false, false, {0, false, false}, {{7, 0}, done}, 0},
		};
		for (const ParallelCase& row : cases)
		{
			SCOPED_TRACE(row.name);
			const core::Variable constant = constantIntArray(row.items);
			ForEachProgram program(u"ParallelForEachLoop", row.body, row.reverse, row.constant ? &constant : nullptr);
			ForEachObject object;
			if (!row.constant)
				object.items = makeScriptArray(row.items, 4);
			EXPECT_EQ(program.Run(object), row.passes) << ::testing::PrintToString(program.code);
			EXPECT_EQ(program.waited, row.body.waits);
			if (row.body.waits)
			{
				EXPECT_EQ(program.ticks, std::vector<std::size_t>{row.firstTick});
			}
		}
	}
}
