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
		using ForEachPass = std::pair<std::int32_t, std::int32_t>;

		const TypeId forEachTestIntType(VariableType::Int);
		constexpr std::int32_t FOR_EACH_FINISHED = 99;
		// What a branch records after it waited.
		constexpr std::int32_t FOR_EACH_RESUMED = 77;

		// The array at byte 0, the frames of a waiting run where generated code looks for them.
		struct ForEachObject
		{
			ScriptArray<std::int32_t> items;
			YieldStateStorage frames{4};
		};
		static_assert(offsetof(ForEachObject, frames) == 16);

		std::vector<ForEachPass>& forEachPasses()
		{
			static std::vector<ForEachPass> passes;
			return passes;
		}

		// Pops Index, then Item.
		void recordForEachPass(const ExecutionState& state)
		{
			const std::int32_t index = state.pStack->Pop<std::int32_t>();
			const std::int32_t item = state.pStack->Pop<std::int32_t>();
			forEachPasses().emplace_back(item, index);
		}

		void writeForEachNative(BytecodeGenerator& writer, NativeCallFunction function, const char* name)
		{
			InstructionList list;
			list.PushBack(sys::Pointer<BaseInstruction>(new CallNativeInstruction(SymbolRegistry::NativeCallEntry{function, false, name})));
			writer.AppendInstructions(std::move(list));
		}

		void writeForEachRecord(BytecodeGenerator& writer, std::int32_t item, std::int32_t index)
		{
			writer.WritePushIntConst(item);
			writer.WritePushIntConst(index);
			writeForEachNative(writer, &recordForEachPass, "RecordLoopPass");
		}

		struct ForEachBody
		{
			// The body raises the loop's "Break" in the pass with this index.
			std::optional<std::int32_t> breakAt;
			// Appends to the object's array in every pass.
			bool appends = false;
			// Waits a tick after recording, then records FOR_EACH_RESUMED.
			bool waits = false;
			// Not connected to the loop.
			bool absent = false;
		};

		// A loop node over the object's array (or a constant) whose body records
		// each pass; "Finished" records (99, 99).
		class ForEachProgram
		{
		public:
			// `finishedReads`: "Finished" records Item and Index first.
			ForEachProgram(const char16_t* node, const ForEachBody& body, bool reverse, const core::Variable* constant = nullptr, bool finishedReads = false)
			{
				test::registerArrayBaseTypes();
				BytecodeTypeGenerator::Init();
				const bool parallel = std::u16string_view(node) == u"ParallelForEachLoop";
				m_data.m_reverse = reverse;
				m_producerDeclaration = RuntimeDeclaration({}, {queryReturn(forEachTestIntType.AsArray(), core::NO_SUB_TYPE, true)}, 1, 1);
				RuntimeCommand& start = unit.Add({}, {.entry = &m_start, .declaration = &m_producerDeclaration});
				m_loopDeclaration = RuntimeDeclaration({queryAttribute(forEachTestIntType.AsArray(), true)}, {queryReturn(forEachTestIntType), queryReturn(forEachTestIntType)}, 2, 2);
				m_bodyDeclaration = RuntimeDeclaration({queryAttribute(forEachTestIntType), queryAttribute(forEachTestIntType)}, {}, 1, 1);
				const LocalVariableType arrayType(forEachTestIntType.AsArray(), LocalVariableKind::Reference);
				m_arrayLocal = unit.state.AllocateLocal(arrayType, true);
				unit.state.GetSlotLocals().AddValueSlotLocal({&start, 0}, SlotLocal{arrayType, m_arrayLocal}, 0);

				m_body.compile = [body](CompilationContext& context)
					{
						BytecodeGenerator& writer = context.Generator();
						context.AccessAttribute(0);
						context.AccessAttribute(1);
						writeForEachNative(writer, &recordForEachPass, "RecordLoopPass");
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
							writeForEachRecord(writer, FOR_EACH_RESUMED, 0);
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
				m_finished.compile = [finishedReads](CompilationContext& context)
					{
						if (finishedReads)
						{
							context.AccessAttribute(0);
							context.AccessAttribute(1);
							writeForEachNative(context.Generator(), &recordForEachPass, "RecordLoopPass");
						}
						writeForEachRecord(context.Generator(), FOR_EACH_FINISHED, FOR_EACH_FINISHED);
						context.ExitFrame();
					};

				RuntimeCommand& pass = unit.Add({}, {.entry = &m_body, .declaration = &m_bodyDeclaration});
				RuntimeCommand& finished = unit.Add({}, {.entry = &m_finished, .declaration = &m_bodyDeclaration});
				const std::vector<core::ConstVariableView> values{constant ? constant->ToView() : core::ConstVariableView()};
				const std::vector<RuntimeReturnTarget> sources{constant ? RuntimeReturnTarget{} : RuntimeReturnTarget{&start, 0}};
				loop = &unit.Add({}, {.entry = Registry::GetEntry(GLOBAL_SCOPE, node), .data = &m_data, .declaration = &m_loopDeclaration,
					.wildcardType = forEachTestIntType, .vAttributeValues = values, .vFullAttributeValues = values, .vReturnTargets = sources,
					.vOutputTargets = {body.absent ? RuntimeInputTarget{} : RuntimeInputTarget{&pass, 0}, {&finished, 0}}});
				finished.SetLinks({.id = finished.GetID(), .entry = &m_finished, .declaration = &m_bodyDeclaration, .fullDeclaration = &m_bodyDeclaration,
					.vAttributeValues = {{}, {}}, .vFullAttributeValues = {{}, {}},
					.vReturnTargets = {finishedReads ? RuntimeReturnTarget{loop, 0} : RuntimeReturnTarget{}, finishedReads ? RuntimeReturnTarget{loop, 1} : RuntimeReturnTarget{}},
					.vOutputTargets = {{}}});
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
			std::vector<ForEachPass> Run(ForEachObject& object)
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
				forEachPasses().clear();
				char* const before = g_interpreter.GetPrimaryStack().GetPosition();
				waited = g_interpreter.Start(program.Entry(frame), 0.5f, &object);
				if (waited)
				{
					ticks.push_back(forEachPasses().size());
					object.frames.Run(0.5f);
					EXPECT_FALSE(object.frames.IsActive(0));
				}
				EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before) << "the script stack is balanced";
				return forEachPasses();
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

		core::Variable forEachConstantArray(const std::vector<std::int32_t>& elements)
		{
			core::Variable array(forEachTestIntType.AsArray());
			const core::ArrayView view(array.ToView());
			for (const std::int32_t element : elements)
				view.PushBack(core::ConstVariableView(&element, forEachTestIntType));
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
			ForEachBody body;
			std::vector<ForEachPass> passes;
			// The array after the run.
			std::size_t size;
		};
		const ForEachPass done{FOR_EACH_FINISHED, FOR_EACH_FINISHED};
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
			const core::Variable constant = forEachConstantArray(row.items);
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
			ForEachBody body;
			std::vector<ForEachPass> passes;
			// Passes recorded in the first tick when the branches wait.
			std::size_t firstTick;
		};
		const ForEachPass done{FOR_EACH_FINISHED, FOR_EACH_FINISHED};
		const ForEachPass resumed{FOR_EACH_RESUMED, 0};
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
			const core::Variable constant = forEachConstantArray(row.items);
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

namespace vl::event::test
{
	// A constant empty array writes no loop: Item and Index keep their defaults, and "Finished" follows.
	TEST(ArrayLoopProgramTest, AConstantEmptyArrayWritesNoLoop)
	{
		const core::Variable empty = forEachConstantArray({});
		for (const char16_t* node : {u"ForEachLoop", u"ParallelForEachLoop"})
		{
			const bool parallel = node == std::u16string_view(u"ParallelForEachLoop");
			SCOPED_TRACE(sys::narrowString(node));
			ForEachProgram program(node, {}, false, &empty, !parallel);
			ForEachObject object;
			object.items = makeScriptArray<std::int32_t>({7}, 4);
			const std::vector<ForEachPass> passes = parallel ? std::vector<ForEachPass>{{FOR_EACH_FINISHED, FOR_EACH_FINISHED}}
														  : std::vector<ForEachPass>{{0, 0}, {FOR_EACH_FINISHED, FOR_EACH_FINISHED}};
			EXPECT_EQ(program.Run(object), passes) << ::testing::PrintToString(program.code);
			for (const std::string& line : program.code)
			{
				EXPECT_EQ(line.find("JumpIf"), std::string::npos) << line;
				EXPECT_EQ(line.find("Multiplex"), std::string::npos) << line;
				EXPECT_EQ(line.find("LoadArrayWord"), std::string::npos) << line;
			}
		}
	}

	TEST(ArrayLoopProgramTest, LoopWarningsNameTheNode)
	{
		struct WarningCase
		{
			const char* name;
			bool constant;
			std::vector<std::int32_t> items;
			bool body;
			// How the body's path ends in the analysis (2: it leaves the frame).
			std::uint16_t bodyState;
			std::string message;
		};
		// The harness names every command "Node".
		const WarningCase cases[] = {
			{"no body", false, {}, false, 0, "1 Node has no body."},
			{"no body over a constant array", true, {1, 2}, false, 0, "1 Node has no body."},
			{"constant empty array", true, {}, true, 0, "1 Nodes body is never executed."},
			{"constant array, body always leaves", true, {1, 2}, true, 2,
				"3 Unreachable code after 'Node'-block at slot '1': The nodes main-block always exits the current frame before ending."},
			{"constant array, body goes on", true, {1, 2}, true, 0, ""},
			{"run-time array, body always leaves", false, {}, true, 2, ""},
		};
		for (const char16_t* node : {u"ForEachLoop", u"ParallelForEachLoop"})
			for (const WarningCase& row : cases)
			{
				SCOPED_TRACE(sys::narrowString(node) + ": " + row.name);
				const core::Variable constant = forEachConstantArray(row.items);
				ForEachProgram program(node, {std::nullopt, false, false, !row.body}, false, row.constant ? &constant : nullptr);
				program.unit.unitRecord.mAnalysis[program.loop].vOutputStates = {row.bodyState, 0};
				std::vector<std::string> messages;
				program.unit.unitRecord.messages.SetCallback(&messages, [](void* user, const CompilerMessage& message)
					{
						static_cast<std::vector<std::string>*>(user)->push_back(
							std::to_string(message.GetNumber() - 1) + (message.IsError() ? " error " : " ") + sys::toUtf8(message.GetText()));
					});
				const impl::BaseCommandState state;
				CompilationErrorContext context(*program.loop, program.unit.unitRecord, state);
				program.loop->GetEntry()->CheckCustomCompileErrors(context);
				if (row.message.empty())
				{
					EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
					continue;
				}
				ASSERT_EQ(messages.size(), 1u) << ::testing::PrintToString(messages);
				EXPECT_EQ(messages[0].substr(0, 2), row.message.substr(0, 2)) << messages[0];
				EXPECT_NE(messages[0].find(row.message.substr(2)), std::string::npos) << messages[0];
			}
	}
}

namespace vl::event::test
{
	// One multiplexed group holds at most 255 branches and its count is one
	// byte: a larger array starts 255 branches (300 would start 44, 256 none).
	TEST(ArrayLoopProgramTest, ParallelBranchesAreCappedAtOneGroup)
	{
		std::vector<std::int32_t> items(300);
		for (std::int32_t index = 0; index < 300; ++index)
			items[index] = index + 1000;
		std::vector<ForEachPass> expected;
		for (std::int32_t index = 0; index < 255; ++index)
			expected.emplace_back(index + 1000, index);
		expected.emplace_back(FOR_EACH_FINISHED, FOR_EACH_FINISHED);
		const core::Variable constant = forEachConstantArray(items);
		for (const bool isConstant : {false, true})
		{
			SCOPED_TRACE(isConstant ? "constant" : "run time");
			ForEachProgram program(u"ParallelForEachLoop", {}, false, isConstant ? &constant : nullptr);
			ForEachObject object;
			if (!isConstant)
				object.items = makeScriptArray(items, 300);
			EXPECT_EQ(program.Run(object), expected);
		}
	}
}
