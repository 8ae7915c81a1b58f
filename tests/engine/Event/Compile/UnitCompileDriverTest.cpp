// The unit compile driver: records prepared from the linked commands alone
// (no hand-made records), the unit compiled into a frame with the cleanup
// records of its failing instructions, and bound members of an engine object
// read and written by a compiled unit run as generated code.

#include "CompilationContextTestSupport.h"
#include "tests/engine/Event/Nodes/FlowNodeTestSupport.h"
#include "tests/engine/Event/Nodes/PrimitiveNodeTestSupport.h"
#include "tests/engine/Event/Bytecode/InstructionTestSupport.h"

#include "engine/Core/AttributeFunctions.h"
#include "engine/Event/Bytecode/IntermediateEntryFrame.h"
#include "engine/Event/Compile/CompilationCallContext.h"
#include "engine/Event/Compile/CompilationScopeContext.h"
#include "engine/Event/Runtime/RuntimeException.h"
#include "engine/Event/VariableBindEntry.h"
#include "engine/Game/GameContext.h"
#include "tests/engine/Event/Jit/JitProgramSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace vl::event::test
{
	namespace
	{
		const core::TypeId g_driverInt(core::VariableType::Int);

		// Stores attribute 0 into the object's word at `offset`, then goes on at output 0.
		CallbackEntry driverStore(std::uint32_t offset)
		{
			return CallbackEntry([offset](CompilationContext& context) {
				CompilationCallContext call(context, context.BeginCall());
				call.AccessAttribute(0);
				call.Generator().WriteStoreWord(TargetLocation(ThisLocation{offset}));
				call.ReleaseLocals();
				if (call.GetCommand().GetNumOutputTargets() > 0)
					call.CallOutputSlot(0);
			});
		}

		// Runs output 0 when attribute 0 holds, else output 1, inside a scope.
		CallbackEntry driverBranch()
		{
			CallbackEntry branch([](CompilationContext& context) {
				CompilationCallContext call(context, context.BeginCall());
				call.AccessAttribute(0);
				call.ReleaseLocals();
				BytecodeGenerator& generator = call.Generator();
				CompilationScopeContext scope = call.BeginScope();
				sys::Pointer<Label> otherwise = generator.BeginWriteJumpIfNot();
				scope.CompileOutputSlot(0);
				sys::Pointer<Label> done = generator.BeginWriteJump();
				generator.PlaceLabel(std::move(otherwise));
				scope.CompileOutputSlot(1);
				generator.PlaceLabel(std::move(done));
			});
			branch.scopedType = 1;
			return branch;
		}

		// The outcome of one run of a frame the driver compiled.
		struct DriverRun
		{
			std::string error;
			// The script stack is back where the run found it.
			bool balanced;
		};

		// Translates the frame into machine code and starts it on the object.
		DriverRun runDriverFrame(IntermediateEntryFrame&& frame, JitTestObject& object)
		{
			JitProgram program;
			const IntermediateEntryFrame& added = program.Adopt(std::move(frame));
			program.Compile();
			char* const before = g_interpreter.GetPrimaryStack().GetPosition();
			DriverRun run;
			run.error = object.Start(program.Entry(added));
			run.balanced = g_interpreter.GetPrimaryStack().GetPosition() == before;
			return run;
		}

		void driverFailingNative(const ExecutionState&) { throw std::runtime_error("native failed"); }
	}

	TEST(UnitCompileDriverTest, PreparedRecordsCompileAndRun)
	{
		ContextUnit unit;
		CallbackEntry start([](CompilationContext& context) { context.CallOutputSlot(0); });
		// An executed producer: its return waits in a slot local for two readers.
		CallbackEntry seven([](CompilationContext& context) {
			CompilationCallContext call(context, context.BeginCall());
			EXPECT_TRUE(call.MakeReturnTarget(0, false)) << "two readers use the return";
			call.Generator().WritePushIntConst(7);
			call.StoreReturn();
			call.CallOutputSlot(0);
		});
		CallbackEntry six([](CompilationContext& context) { context.Generator().WritePushIntConst(6); });
		// A constant consumer of both: 6 * the executed return.
		CallbackEntry product([](CompilationContext& context) {
			CallRecord call = context.BeginCall();
			CompilationContext body(context, call);
			body.AccessAttribute(0);
			body.AccessAttribute(1);
			body.Generator().WriteMulInt();
		});
		CallbackEntry storeAt0 = driverStore(0), storeAt4 = driverStore(4);
		const RuntimeDeclaration producing({}, {queryReturn(g_driverInt)}, 1, 1);
		const RuntimeDeclaration constant({}, {queryReturn(g_driverInt)});
		const RuntimeDeclaration multiplying({queryAttribute(g_driverInt), queryAttribute(g_driverInt)}, {queryReturn(g_driverInt)});
		const RuntimeDeclaration storing({queryAttribute(g_driverInt)}, {}, 1, 1);

		RuntimeCommand& sixNode = unit.Add({}, {.entry = &six, .declaration = &constant}, true);
		RuntimeCommand& sevenNode = unit.Add({}, {.entry = &seven, .declaration = &producing});
		RuntimeCommand& productNode = unit.Add({}, {.entry = &product,
			.declaration = &multiplying,
			.vFullAttributeValues = {{}, {}},
			.vReturnTargets = {{&sixNode, 0}, {&sevenNode, 0}}}, true);
		RuntimeCommand& second = unit.Add({}, {.entry = &storeAt4,
			.declaration = &storing,
			.vFullAttributeValues = {{}},
			.vReturnTargets = {{&sevenNode, 0}}});
		RuntimeCommand& first = unit.Add({}, {.entry = &storeAt0,
			.declaration = &storing,
			.vFullAttributeValues = {{}},
			.vReturnTargets = {{&productNode, 0}},
			.vOutputTargets = {{&second, 0}}});
		sevenNode.SetLinks({.id = sevenNode.GetID(), .entry = &seven, .declaration = &producing, .fullDeclaration = &producing,
			.vOutputTargets = {{&first, 0}}});
		RuntimeCommand& entry = unit.Add({}, {.entry = &start, .vOutputTargets = {{&sevenNode, 0}}});
		// A command the entry never reaches gets no record.
		RuntimeCommand& unreached = unit.Add({}, {.entry = &start});

		unit.driver.Prepare(entry);
		EXPECT_FALSE(unit.driver.mCommandRecords.contains(&unreached));
		EXPECT_EQ(unit.Record(sevenNode).returnUsage.GetEntries().Size(), 1u);
		EXPECT_EQ(unit.Record(first).mCommandStates.size(), 2u) << "the constant product is evaluated where it is read, in a call that also holds the six it reads";
		EXPECT_EQ(unit.Record(productNode).mCommandStates.size(), 1u) << "the constant six inside the product";
		EXPECT_TRUE(unit.Record(second).vValueKeys.IsEmpty()) << "a return with two readers stays until the frame ends";

		IntermediateEntryFrame frame = unit.driver.CompileUnit(entry, unit.unitRecord, unit.generator, u"OnDriven", 0);
		EXPECT_EQ(frame.GetName(), u"OnDriven");
		JitTestObject object{};
		const DriverRun run = runDriverFrame(std::move(frame), object);
		EXPECT_EQ(run.error, "");
		EXPECT_EQ(object.Word(0), 42u);
		EXPECT_EQ(object.Word(1), 7u);
		EXPECT_TRUE(run.balanced);
	}

	TEST(UnitCompileDriverTest, FailingInstructionsGetCleanupRecordsThatRunAsHandlers)
	{
		ContextUnit unit;
		const BaseInstruction* native = nullptr;
		const std::function<void()> finalizer = [&] {
			unit.generator.WritePushIntConst(77);
			unit.generator.WriteStoreWord(TargetLocation(ThisLocation{4}));
		};
		const sys::FunctionRef<void()> finalizerRef = finalizer;
		// Calls a failing native while a finalizer is pending.
		CallbackEntry calling([&](CompilationContext& context) {
			unit.state.PushFinalizer(FinalizerFrame{nullptr, &finalizerRef, 0});
			context.Generator().WriteCallNative("UnitDriverFailingNative");
			native = &lastWritten(context.Generator());
			unit.state.PopFinalizer();
			context.Generator().WritePushIntConst(1);
			context.Generator().WriteStoreWord(TargetLocation(ThisLocation{0}));
		});
		SymbolRegistry::RegisterNativeCall("UnitDriverFailingNative", &driverFailingNative);
		RuntimeCommand& command = unit.Add({}, {.entry = &calling});
		unit.driver.Prepare(command);
		IntermediateEntryFrame frame = unit.driver.CompileUnit(command, unit.unitRecord, unit.generator, u"Fails", 0);
		ASSERT_NE(native, nullptr);
		ASSERT_TRUE(unit.driver.mCleanupRecords.contains(native)) << "the driver installs the record maker";

		JitProgram program;
		const IntermediateEntryFrame& cleanup = program.Adopt(unit.driver.MakeCleanupFrame(*native, false));
		program.SetHandler(*native, cleanup);
		const IntermediateEntryFrame& added = program.Adopt(std::move(frame));
		program.Compile();
		JitTestObject object{};
		EXPECT_EQ(object.Start(program.Entry(added)).substr(0, 13), "native failed");
		EXPECT_EQ(object.Word(1), 77u) << "the finalizer ran";
		EXPECT_EQ(object.Word(0), 0u) << "nothing after the native ran";
	}

	TEST(UnitCompileDriverTest, TheOptimizerDropsTheRecordsOfTheInstructionsItRemoves)
	{
		// A failing native on the path and one behind an exit, both while a finalizer is pending.
		ContextUnit unit;
		const BaseInstruction* reached = nullptr;
		const BaseInstruction* unreachable = nullptr;
		const std::function<void()> finalizer = [&] { unit.generator.WritePushIntConst(77); unit.generator.WriteStoreWord(TargetLocation(ThisLocation{4})); };
		const sys::FunctionRef<void()> finalizerRef = finalizer;
		CallbackEntry calling([&](CompilationContext& context) {
			unit.state.PushFinalizer(FinalizerFrame{nullptr, &finalizerRef, 0});
			context.Generator().WriteCallNative("UnitDriverFailingNative");
			reached = &lastWritten(context.Generator());
			context.ExitFrame();
			context.Generator().WriteCallNative("UnitDriverFailingNative");
			unreachable = &lastWritten(context.Generator());
			unit.state.PopFinalizer();
		});
		SymbolRegistry::RegisterNativeCall("UnitDriverFailingNative", &driverFailingNative);
		RuntimeCommand& command = unit.Add({}, {.entry = &calling});
		unit.driver.Prepare(command);
		ASSERT_EQ(unit.driver.mCleanupRecords.size(), 0u);
		IntermediateEntryFrame frame = unit.driver.CompileUnit(command, unit.unitRecord, unit.generator, u"Optimized", 0);
		const std::vector<std::string> code = compactCode(frame.GetInstructions());
		EXPECT_EQ(std::count(code.begin(), code.end(), "CallNative UnitDriverFailingNative"), 1) << ::testing::PrintToString(code);
		EXPECT_TRUE(unit.driver.mCleanupRecords.contains(reached));
		EXPECT_FALSE(unit.driver.mCleanupRecords.contains(unreachable)) << "removed with its instruction";
		EXPECT_EQ(unit.driver.mCleanupRecords.size(), 1u);
	}

	TEST(UnitCompileDriverTest, ExcludingOutputsMeetAtAnEndCommandCompiledOnce)
	{
		const core::TypeId boolType(core::VariableType::Bool);
		const RuntimeDeclaration branching({queryAttribute(boolType)}, {}, 1, 2);
		const RuntimeDeclaration storing({queryAttribute(g_driverInt)}, {}, 1, 1);
		const RuntimeDeclaration storingLast({queryAttribute(g_driverInt)}, {}, 1, 0);
		CallbackEntry branch = driverBranch();
		CallbackEntry start([](CompilationContext& context) { context.CallOutputSlot(0); });
		CallbackEntry storeAt0 = driverStore(0), storeAt4 = driverStore(4);

		const struct
		{
			bool excluding;
			bool condition;
			int joinCompiles;
			std::uint32_t word0;
		} cases[] = {{true, true, 1, 1}, {true, false, 1, 2}, {false, true, 2, 1}, {false, false, 2, 2}};
		for (const auto& c : cases)
		{
			branch.conditionalOutputs = c.excluding ? std::set<std::uint8_t>{0, 1} : std::set<std::uint8_t>{};
			storeAt4.compiles = 0;
			ContextUnit unit;
			const core::Variable condition = core::Variable::FromValue(c.condition), one = core::Variable::FromValue(1),
								 two = core::Variable::FromValue(2), nine = core::Variable::FromValue(9);
			RuntimeCommand& join = unit.Add({}, {.entry = &storeAt4, .declaration = &storingLast, .vAttributeValues = {nine}, .vFullAttributeValues = {nine}});
			RuntimeCommand& left = unit.Add({}, {.entry = &storeAt0,
				.declaration = &storing,
				.vAttributeValues = {one},
				.vFullAttributeValues = {one},
				.vOutputTargets = {{&join, 0}}});
			RuntimeCommand& right = unit.Add({}, {.entry = &storeAt0,
				.declaration = &storing,
				.vAttributeValues = {two},
				.vFullAttributeValues = {two},
				.vOutputTargets = {{&join, 0}}});
			RuntimeCommand& choice = unit.Add({}, {.entry = &branch,
				.declaration = &branching,
				.vAttributeValues = {condition},
				.vFullAttributeValues = {condition},
				.vOutputTargets = {{&left, 0}, {&right, 0}}});
			RuntimeCommand& entry = unit.Add({}, {.entry = &start, .vOutputTargets = {{&choice, 0}}});

			unit.driver.Prepare(entry);
			const CommandScopeData* scope = unit.Record(choice).pScopeData;
			EXPECT_EQ(scope ? scope->pEndCommand : nullptr, c.excluding ? &join : nullptr);
			EXPECT_EQ(unit.Record(join).expectedVisits, c.excluding ? 1 : 2) << "an end command is entered once";

			IntermediateEntryFrame frame = unit.driver.CompileUnit(entry, unit.unitRecord, unit.generator, u"OnBranch", 0);
			EXPECT_EQ(storeAt4.compiles, c.joinCompiles);
			JitTestObject object{};
			const DriverRun run = runDriverFrame(std::move(frame), object);
			EXPECT_EQ(run.error, "");
			EXPECT_EQ(object.Word(0), c.word0) << c.excluding << c.condition;
			EXPECT_EQ(object.Word(1), 9u) << "the end command ran on both paths";
			EXPECT_TRUE(run.balanced);
		}
	}

	TEST(UnitCompileDriverTest, AReturnMadeOnOneBranchIsReadAtTheEndCommand)
	{
		// Condition ? (seven → join) : join, the join storing seven's return: 7 when the branch ran, else the default 0.
		const core::TypeId boolType(core::VariableType::Bool);
		const RuntimeDeclaration branching({queryAttribute(boolType)}, {}, 1, 2);
		const RuntimeDeclaration producing({}, {queryReturn(g_driverInt)}, 1, 1);
		const RuntimeDeclaration storing({queryAttribute(g_driverInt)}, {}, 1, 0);
		CallbackEntry branch = driverBranch();
		branch.conditionalOutputs = {0, 1};
		CallbackEntry seven([](CompilationContext& context) {
			CompilationCallContext call(context, context.BeginCall());
			call.MakeReturnTarget(0, false);
			call.Generator().WritePushIntConst(7);
			call.StoreReturn();
			call.CallOutputSlot(0);
		});
		CallbackEntry start([](CompilationContext& context) { context.CallOutputSlot(0); });
		CallbackEntry store = driverStore(0);

		for (const bool condition : {true, false})
		{
			ContextUnit unit;
			const core::Variable value = core::Variable::FromValue(condition);
			RuntimeCommand& producer = unit.Add({}, {.entry = &seven, .declaration = &producing});
			RuntimeCommand& join = unit.Add({}, {.entry = &store, .declaration = &storing, .vFullAttributeValues = {{}}, .vReturnTargets = {{&producer, 0}}});
			producer.SetLinks({.id = producer.GetID(), .entry = &seven, .declaration = &producing, .fullDeclaration = &producing,
				.vOutputTargets = {{&join, 0}}});
			RuntimeCommand& choice = unit.Add({}, {.entry = &branch, .declaration = &branching, .vAttributeValues = {value.ToView()},
				.vFullAttributeValues = {value.ToView()}, .vOutputTargets = {{&producer, 0}, {&join, 0}}});
			RuntimeCommand& entry = unit.Add({}, {.entry = &start, .vOutputTargets = {{&choice, 0}}});
			unit.driver.Prepare(entry);
			const CommandScopeData* scope = unit.Record(choice).pScopeData;
			ASSERT_NE(scope, nullptr);
			EXPECT_EQ(scope->pEndCommand, &join);
			EXPECT_EQ(scope->vValueKeys.Size(), 1u) << "made when the scope opens";

			IntermediateEntryFrame frame = unit.driver.CompileUnit(entry, unit.unitRecord, unit.generator, u"OnBranchReturn", 0);
			JitProgram program;
			const IntermediateEntryFrame& added = program.Adopt(std::move(frame));
			program.Compile();
			JitTestObject object{};
			const std::uint32_t untouched = 99;
			std::memcpy(object.data(), &untouched, sizeof(untouched));
			char* const before = g_interpreter.GetPrimaryStack().GetPosition();
			EXPECT_EQ(object.Start(program.Entry(added)), "");
			EXPECT_EQ(object.Word(0), condition ? 7u : 0u) << condition;
			EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
		}
	}

	TEST(UnitCompileDriverTest, AnalysisKeepsHowEachScopedOutputEnded)
	{
		// Compiles its outputs in a scope, one after the other.
		CallbackEntry scoped([](CompilationContext& context) {
			CompilationCallContext call(context, context.BeginCall());
			CompilationScopeContext scope = call.BeginScope();
			for (std::uint8_t slot = 0; slot < call.GetCommand().GetNumOutputTargets(); ++slot)
				scope.CompileOutputSlot(slot);
		});
		scoped.scopedType = 1;
		CallbackEntry exits([](CompilationContext& context) {
			CompilationCallContext call(context, context.BeginCall());
			call.ExitFrame();
		});
		CallbackEntry start([](CompilationContext& context) { context.CallOutputSlot(0); });
		CallbackEntry storeAt0 = driverStore(0);
		const RuntimeDeclaration threeOutputs({}, {}, 1, 3);
		const RuntimeDeclaration storing({queryAttribute(g_driverInt)}, {}, 1, 0);
		const core::Variable five = core::Variable::FromValue(5);

		ContextUnit unit;
		RuntimeCommand& leave = unit.Add({}, {.entry = &exits});
		RuntimeCommand& store = unit.Add({}, {.entry = &storeAt0, .declaration = &storing, .vAttributeValues = {five}, .vFullAttributeValues = {five}});
		RuntimeCommand& scope = unit.Add({}, {.entry = &scoped, .declaration = &threeOutputs, .vOutputTargets = {{&leave, 0}, {&store, 0}, {}}});
		RuntimeCommand& entry = unit.Add({}, {.entry = &start, .vOutputTargets = {{&scope, 0}}});
		unit.driver.Prepare(entry);
		unit.driver.CompileUnit(entry, unit.unitRecord, unit.generator, u"OnAnalysed", 0);
		EXPECT_EQ(unit.unitRecord.mAnalysis.at(&scope).vOutputStates, (std::vector<std::uint16_t>{PathState::LEFT_FRAME, PathState::GOES_ON, PathState::GOES_ON}));
		EXPECT_EQ(unit.unitRecord.mAnalysis.at(&entry).vOutputStates, std::vector<std::uint16_t>{PathState::GOES_ON});
		EXPECT_TRUE(unit.unitRecord.mAnalysis.contains(&leave)) << "every compiled command can be asked";
	}

	TEST(UnitCompileDriverTest, ConsumerReadsTwoReturnsOfOneConstantCommand)
	{
		// Returns (10, 3): into its return targets when it has them, else left on the stack.
		CallbackEntry pair([](CompilationContext& context) {
			CompilationCallContext call(context, context.BeginCall());
			const bool targets = call.MakeReturnTarget(0, false).has_value() | call.MakeReturnTarget(1, false).has_value();
			call.Generator().WritePushIntConst(10);
			call.Generator().WritePushIntConst(3);
			if (targets)
				call.StoreReturn();
		});
		// Stores attribute 0 minus attribute 1.
		CallbackEntry difference([](CompilationContext& context) {
			CompilationCallContext call(context, context.BeginCall());
			call.AccessAttribute(0);
			call.AccessAttribute(1);
			call.Generator().WriteSubInt();
			call.Generator().WriteStoreWord(TargetLocation(ThisLocation{0}));
			call.ReleaseLocals();
		});
		CallbackEntry start([](CompilationContext& context) { context.CallOutputSlot(0); });
		const RuntimeDeclaration pairing({}, {queryReturn(g_driverInt), queryReturn(g_driverInt)});
		const RuntimeDeclaration subtracting({queryAttribute(g_driverInt), queryAttribute(g_driverInt)}, {}, 1, 0);

		// The return each attribute reads; in order they stay on the stack, otherwise they go through slot locals.
		const struct
		{
			std::uint8_t first;
			std::uint8_t second;
			bool onStack;
			std::int32_t stored;
		} cases[] = {{0, 1, true, 7}, {1, 0, false, -7}, {0, 0, false, 0}, {1, 1, false, 0}};
		for (const auto& c : cases)
		{
			ContextUnit unit;
			RuntimeCommand& producer = unit.Add({}, {.entry = &pair, .declaration = &pairing}, true);
			RuntimeCommand& consumer = unit.Add({}, {.entry = &difference,
				.declaration = &subtracting,
				.vFullAttributeValues = {{}, {}},
				.vReturnTargets = {{&producer, c.first}, {&producer, c.second}}});
			RuntimeCommand& entry = unit.Add({}, {.entry = &start, .vOutputTargets = {{&consumer, 0}}});
			unit.driver.Prepare(entry);
			const CommandEvaluationState& state = unit.Record(consumer).mCommandStates.at(&producer);
			EXPECT_EQ(state.pRecord->targetsFromSlotLocals == 0, c.onStack) << int(c.first) << int(c.second);

			IntermediateEntryFrame frame = unit.driver.CompileUnit(entry, unit.unitRecord, unit.generator, u"OnPair", 0);
			JitTestObject object{};
			const DriverRun run = runDriverFrame(std::move(frame), object);
			EXPECT_EQ(run.error, "");
			EXPECT_EQ(static_cast<std::int32_t>(object.Word(0)), c.stored) << int(c.first) << int(c.second);
			EXPECT_TRUE(run.balanced);
		}
	}

	namespace
	{
		// One unit's commands in one contiguous list, as an execution unit keeps them for the placement checks.
		struct DriverCheckedUnit
		{
			DriverCheckedUnit() { commands.reserve(8); }

			// Targets are added before the commands that lead to them.
			RuntimeCommand& Add(const RegistryEntry& entry, const RuntimeDeclaration& declaration, std::vector<RuntimeInputTarget> outputs,
				std::vector<core::ConstVariableView> values = {})
			{
				RuntimeCommand& command = commands.emplace_back(RuntimeCommand::Flags{}, u"Node", static_cast<std::uint32_t>(commands.size() + 1));
				command.SetLinks({.id = static_cast<std::uint32_t>(commands.size()), .entry = &entry, .declaration = &declaration,
					.fullDeclaration = &declaration, .vAttributeValues = values, .vFullAttributeValues = values, .vOutputTargets = std::move(outputs)});
				return command;
			}

			// Prepared from the entry and compiled: the frame and the texts of the unit's messages.
			std::pair<IntermediateEntryFrame, std::vector<std::string>> Compile(const RuntimeCommand& entry)
			{
				std::vector<std::string> texts;
				unit.unitRecord.messages.SetCallback(&texts, [](void* user, const CompilerMessage& message)
					{ static_cast<std::vector<std::string>*>(user)->push_back(sys::toUtf8(message.GetText())); });
				unit.driver.vUnitCommands = {commands.data(), static_cast<std::uint32_t>(commands.size())};
				unit.driver.Prepare(entry);
				IntermediateEntryFrame frame = unit.driver.CompileUnit(entry, unit.unitRecord, unit.generator, u"OnChecked", 0);
				unit.unitRecord.messages.SetCallback(nullptr, nullptr);
				return {std::move(frame), std::move(texts)};
			}

			ContextUnit unit;
			std::vector<RuntimeCommand> commands;
		};
	}

	TEST(UnitCompileDriverTest, AUnitWithARefusedPlacementIsNotCompiled)
	{
		const core::TypeId boolType(core::VariableType::Bool);
		const core::Variable yes = core::Variable::FromValue(true), nine = core::Variable::FromValue(9), one = core::Variable::FromValue(1);
		CallbackEntry start([](CompilationContext& context) { context.CallOutputSlot(0); });
		CallbackEntry storeAt0 = driverStore(0), storeAt4 = driverStore(4);
		const RuntimeDeclaration starting({}, {}, 0, 1);
		const RuntimeDeclaration stopping({}, {}, 1, 0);
		const RuntimeDeclaration looping({queryAttribute(boolType)}, {}, 1, 2);
		const RuntimeDeclaration storing({queryAttribute(g_driverInt)}, {}, 1, 1);

		// A Break straight behind the entry: refused by its check, nothing compiled.
		DriverCheckedUnit refused;
		RuntimeCommand& loose = refused.Add(flowEntry(u"Break"), stopping, {});
		RuntimeCommand& refusedEntry = refused.Add(start, starting, {{&loose, 0}});
		const auto [none, messages] = refused.Compile(refusedEntry);
		EXPECT_FALSE(none.IsValid());
		EXPECT_EQ(none.GetName(), u"OnChecked");
		ASSERT_EQ(messages.size(), 1u);
		EXPECT_NE(messages[0].find("Command is not valid in this unit: Break is not inside a loop."), std::string::npos) << messages[0];
		EXPECT_TRUE(refused.unit.unitRecord.messages.HasErrors());
		EXPECT_TRUE(refused.unit.generator.GetInstructions().IsEmpty());

		// The class's other unit: WhileLoop(true) { store 1; Break } then store 9, accepted, compiled and run.
		DriverCheckedUnit accepted;
		RuntimeCommand& finished = accepted.Add(storeAt4, storing, {{}}, {nine.ToView()});
		RuntimeCommand& stop = accepted.Add(flowEntry(u"Break"), stopping, {});
		RuntimeCommand& body = accepted.Add(storeAt0, storing, {{&stop, 0}}, {one.ToView()});
		RuntimeCommand& loop = accepted.Add(flowEntry(u"WhileLoop"), looping, {{&body, 0}, {&finished, 0}}, {yes.ToView()});
		RuntimeCommand& entry = accepted.Add(start, starting, {{&loop, 0}});
		auto [frame, none2] = accepted.Compile(entry);
		EXPECT_TRUE(none2.empty()) << ::testing::PrintToString(none2);
		ASSERT_TRUE(frame.IsValid());
		JitProgram program;
		const IntermediateEntryFrame& added = program.Adopt(std::move(frame));
		program.Compile();
		JitTestObject object{};
		EXPECT_EQ(object.Start(program.Entry(added)), "");
		EXPECT_EQ(object.Word(0), 1u);
		EXPECT_EQ(object.Word(1), 9u) << "the Break left the loop for Finished";
	}

	TEST(UnitCompileDriverTest, ConstantChainsFoldToOneValue)
	{
		// Stores (a + 3) * 4: `a` is the constant 2 (the chain folds) or the return 2 of an executed producer.
		CallbackEntry start([](CompilationContext& context) { context.CallOutputSlot(0); });
		CallbackEntry two([](CompilationContext& context) {
			CompilationCallContext call(context, context.BeginCall());
			call.MakeReturnTarget(0, false);
			call.Generator().WritePushIntConst(2);
			call.StoreReturn();
			call.CallOutputSlot(0);
		});
		CallbackEntry store = driverStore(0);
		const RuntimeDeclaration binary({queryAttribute(g_driverInt), queryAttribute(g_driverInt)}, {queryReturn(g_driverInt)});
		const RuntimeDeclaration producing({}, {queryReturn(g_driverInt)}, 1, 1);
		const RuntimeDeclaration storing({queryAttribute(g_driverInt)}, {}, 1, 0);
		const core::Variable twoValue = core::Variable::FromValue(2), three = core::Variable::FromValue(3), four = core::Variable::FromValue(4);

		for (const bool constantLeaf : {true, false})
		{
			SCOPED_TRACE(constantLeaf ? "constant leaf" : "run-time leaf");
			ContextUnit unit;
			RuntimeCommand& producer = unit.Add({}, {.entry = &two, .declaration = &producing});
			const core::ConstVariableView leaf = constantLeaf ? twoValue.ToView() : core::ConstVariableView();
			RuntimeCommand& sum = unit.Add({}, {.entry = &primitiveEntry(u"AddInt"), .declaration = &binary, .vAttributeValues = {leaf, three.ToView()},
				.vFullAttributeValues = {leaf, three.ToView()},
				.vReturnTargets = {constantLeaf ? RuntimeReturnTarget{} : RuntimeReturnTarget{&producer, 0}, {}}}, true);
			RuntimeCommand& product = unit.Add({}, {.entry = &primitiveEntry(u"MulInt"), .declaration = &binary,
				.vAttributeValues = {{}, four.ToView()}, .vFullAttributeValues = {{}, four.ToView()}, .vReturnTargets = {{&sum, 0}, {}}}, true);
			RuntimeCommand& keeper = unit.Add({}, {.entry = &store, .declaration = &storing, .vFullAttributeValues = {{}},
				.vReturnTargets = {{&product, 0}}});
			producer.SetLinks({.id = producer.GetID(), .entry = &two, .declaration = &producing, .fullDeclaration = &producing,
				.vOutputTargets = {{&keeper, 0}}});
			RuntimeCommand& entry = unit.Add({}, {.entry = &start, .vOutputTargets = {{constantLeaf ? &keeper : &producer, 0}}});

			unit.driver.Prepare(entry);
			IntermediateEntryFrame frame = unit.driver.CompileUnit(entry, unit.unitRecord, unit.generator, u"OnFolded", 0);
			const std::vector<std::string> code = compactCode(frame.GetInstructions());
			const auto evaluated = unit.unitRecord.constants.mEvaluatedReturns.find(product.GetID());
			EXPECT_EQ(evaluated != unit.unitRecord.constants.mEvaluatedReturns.end() && evaluated->second.evaluated, constantLeaf);
			if (constantLeaf)
				EXPECT_EQ(code, (std::vector<std::string>{"PushIntConst 20", "StoreWord (%exc)+0", "Return"})) << "one constant, no arithmetic";
			else
				EXPECT_GT(frame.GetLocalVariableSize(), 0u) << "the chain is compiled: the producer's return lives in a local";

			JitTestObject object{};
			const DriverRun run = runDriverFrame(std::move(frame), object);
			EXPECT_EQ(run.error, "");
			EXPECT_EQ(object.Word(0), 20u);
			EXPECT_TRUE(run.balanced);
		}
	}

	TEST(UnitCompileDriverTest, ABrokenStructOfConstantPinsIsOneConstant)
	{
		// A pair broken into two Int pins: constant when both pins are, else assembled in a local while the unit runs.
		vl::test::registerInstructionTestTypes();
		const core::TypeId pair(core::VariableType::Struct, vl::test::pairType());
		RuntimeAttributeDeclaration declared = queryAttribute(pair);
		declared.brokenPinCount = 2;
		const RuntimeDeclaration full({declared}, {}, 1);
		const RuntimeDeclaration expanded({queryAttribute(g_driverInt), queryAttribute(g_driverInt)}, {}, 1);
		const RuntimeDeclaration producing({}, {queryReturn(g_driverInt)}, 1, 1);
		const core::Variable five = core::Variable::FromValue(5), six = core::Variable::FromValue(6);
		bool assembled = false;
		CallbackEntry reads([&](CompilationContext& context) {
			CallRecord call = context.BeginCall();
			CompilationContext body(context, call);
			assembled = body.GetAttributeState(0).hasLocation;
		});
		CallbackEntry producer([](CompilationContext& context) {
			CompilationCallContext call(context, context.BeginCall());
			call.MakeReturnTarget(0, false);
			call.Generator().WritePushIntConst(6);
			call.StoreReturn();
			call.CallOutputSlot(0);
		});
		CallbackEntry start([](CompilationContext& context) { context.CallOutputSlot(0); });
		for (const bool constantPins : {true, false})
		{
			SCOPED_TRACE(constantPins ? "constant pins" : "one pin from a return");
			ContextUnit unit;
			RuntimeCommand& sixNode = unit.Add({}, {.entry = &producer, .declaration = &producing});
			RuntimeCommand& reader = unit.Add({}, {.entry = &reads, .declaration = &expanded, .fullDeclaration = &full, .brokenAttributes = 1,
				.vAttributeValues = {five.ToView(), constantPins ? six.ToView() : core::ConstVariableView()},
				.vReturnTargets = {{}, constantPins ? RuntimeReturnTarget{} : RuntimeReturnTarget{&sixNode, 0}}});
			sixNode.SetLinks({.id = sixNode.GetID(), .entry = &producer, .declaration = &producing, .fullDeclaration = &producing,
				.vOutputTargets = {{&reader, 0}}});
			RuntimeCommand& entry = unit.Add({}, {.entry = &start, .vOutputTargets = {{constantPins ? &reader : &sixNode, 0}}});
			unit.driver.Prepare(entry);
			unit.driver.CompileUnit(entry, unit.unitRecord, unit.generator, u"OnPair", 0);
			EXPECT_EQ(assembled, !constantPins);
			const auto listed = unit.unitRecord.constants.mBrokenAttributes.find(reader.GetID());
			ASSERT_EQ(listed != unit.unitRecord.constants.mBrokenAttributes.end(), constantPins);
			if (!constantPins)
				continue;
			ASSERT_EQ(listed->second.size(), 1u);
			const vl::test::Pair8* value = static_cast<const vl::test::Pair8*>(listed->second[0].value.GetDataPointer());
			EXPECT_EQ(value->x, 5);
			EXPECT_EQ(value->y, 6);
		}
	}

	TEST(UnitCompileDriverTest, AConstantNodeEvaluatesTheConstantNodeFeedingIt)
	{
		// Constant nodes that read their input through the plain context, not a call of their own.
		CallbackEntry plusOne([](CompilationContext& context) {
			context.AccessAttribute(0);
			context.Generator().WritePushIntConst(1);
			context.Generator().WriteAddInt();
		});
		CallbackEntry start([](CompilationContext& context) { context.CallOutputSlot(0); });
		CallbackEntry five([](CompilationContext& context) {
			CompilationCallContext call(context, context.BeginCall());
			call.MakeReturnTarget(0, false);
			call.Generator().WritePushIntConst(5);
			call.StoreReturn();
			call.CallOutputSlot(0);
		});
		CallbackEntry store = driverStore(0);
		const RuntimeDeclaration unary({queryAttribute(g_driverInt)}, {queryReturn(g_driverInt)});
		const RuntimeDeclaration producing({}, {queryReturn(g_driverInt)}, 1, 1);
		const RuntimeDeclaration storing({queryAttribute(g_driverInt)}, {}, 1, 0);

		ContextUnit unit;
		RuntimeCommand& producer = unit.Add({}, {.entry = &five, .declaration = &producing});
		RuntimeCommand& inner = unit.Add({}, {.entry = &plusOne, .declaration = &unary, .vFullAttributeValues = {{}}, .vReturnTargets = {{&producer, 0}}}, true);
		RuntimeCommand& outer = unit.Add({}, {.entry = &plusOne, .declaration = &unary, .vFullAttributeValues = {{}}, .vReturnTargets = {{&inner, 0}}}, true);
		RuntimeCommand& keeper = unit.Add({}, {.entry = &store, .declaration = &storing, .vFullAttributeValues = {{}}, .vReturnTargets = {{&outer, 0}}});
		producer.SetLinks({.id = producer.GetID(), .entry = &five, .declaration = &producing, .fullDeclaration = &producing,
			.vOutputTargets = {{&keeper, 0}}});
		RuntimeCommand& entry = unit.Add({}, {.entry = &start, .vOutputTargets = {{&producer, 0}}});
		unit.driver.Prepare(entry);
		IntermediateEntryFrame frame = unit.driver.CompileUnit(entry, unit.unitRecord, unit.generator, u"OnChained", 0);
		JitTestObject object{};
		const DriverRun run = runDriverFrame(std::move(frame), object);
		EXPECT_EQ(run.error, "");
		EXPECT_EQ(object.Word(0), 7u);
		EXPECT_TRUE(run.balanced);
	}

	namespace
	{
		struct BoundProbeOwner
		{
			std::int32_t health = 5;
		};
		BoundProbeOwner g_boundProbe;
		bool g_boundProbePresent = true;
		void* boundProbeAccess(const game::GameContext&) { return g_boundProbePresent ? &g_boundProbe : nullptr; }
	}

	TEST(UnitCompileDriverTest, BoundMembersAreWrittenAndReadThroughTheirOwner)
	{
		using Entry = core::ReferenceAttributeEntry<BoundProbeOwner>;
		static const Entry health(u"Health", Entry::AttributeTypeParam{core::BaseAttributeEntry::TypeParam(core::Variable::FromValue(0)),
			sys::makePointer<core::AttributeValueFunctions<core::impl::AttributePointerFunctions<BoundProbeOwner, std::int32_t>>>(
				&BoundProbeOwner::health)});
		const impl::VariableBindGetterEntry<BoundProbeOwner> getter(u"GetHealth", health, {&boundProbeAccess}, "BoundProbeOwner");
		const impl::VariableBindSetterEntry<BoundProbeOwner> setter(u"SetHealth", health, {&boundProbeAccess}, "BoundProbeOwner");
		const game::GameContext gameContext;

		for (const bool present : {true, false})
		{
			g_boundProbe.health = 5;
			g_boundProbePresent = present;
			ContextUnit unit;
			CallbackEntry start([](CompilationContext& context) { context.CallOutputSlot(0); });
			CallbackEntry store = driverStore(0);
			const core::Variable value = core::Variable::FromValue(42);
			const RuntimeDeclaration storing({queryAttribute(g_driverInt)}, {}, 1, 1);
			const RuntimeDeclaration reading({}, {queryReturn(g_driverInt)});
			const RuntimeDeclaration writing({queryAttribute(g_driverInt)}, {}, 1, 1);
			RuntimeCommand& read = unit.Add({}, {.entry = &getter, .declaration = &reading}, true);
			RuntimeCommand& keep = unit.Add({}, {.entry = &store, .declaration = &storing, .vFullAttributeValues = {{}}, .vReturnTargets = {{&read, 0}}});
			RuntimeCommand& write = unit.Add({}, {.entry = &setter,
				.declaration = &writing,
				.vAttributeValues = {value},
				.vFullAttributeValues = {value},
				.vOutputTargets = {{&keep, 0}}});
			RuntimeCommand& entry = unit.Add({}, {.entry = &start, .vOutputTargets = {{&write, 0}}});
			unit.driver.Prepare(entry);
			IntermediateEntryFrame frame = unit.driver.CompileUnit(entry, unit.unitRecord, unit.generator, u"OnBound", 0);
			// The member lies at a fixed offset: typed access behind the owner's null test.
			EXPECT_EQ(compactCode(frame.GetInstructions()), (std::vector<std::string>{"LoadDword (%exc)+8", "CallNative AccessMemberClass_BoundProbeOwner",
				"CheckNullRefGuarded .L0", "PushIntConst 42", "StoreWord (%rsp)+0", ".L0:", "LoadDword (%exc)+8",
				"CallNative AccessMemberClass_BoundProbeOwner", "CheckNullRefGuarded .L1", "ReadWord", "Jump .L2", ".L1:",
				"PushIntConst 0", ".L2:", "StoreWord (%exc)+0", "Return"}));

			JitProgram program;
			const IntermediateEntryFrame& added = program.Adopt(std::move(frame));
			program.Compile();
			JitTestObject object{};
			const game::GameContext* context = &gameContext;
			std::memcpy(object.data() + 8, &context, sizeof(context));
			EXPECT_EQ(object.Start(program.Entry(added)), "") << present;
			EXPECT_EQ(g_boundProbe.health, present ? 42 : 5);
			EXPECT_EQ(object.Word(0), present ? 42u : 0u) << "a missing owner reads the type's default";
		}
		g_boundProbePresent = true;
	}

	TEST(UnitCompileDriverTest, ALoopAddsItsIndexIntoALocalWrittenThroughAReference)
	{
		// s = LocalVariable(5); ForLoop(1, 4) { AddAssignInt(s, Index) }; then s is stored.
		// The local is read by reference, so it is not folded to its constant
		// input; the index has one reader in the body, which must not release it
		// while the loop still counts with it.
		ContextUnit unit;
		ForLoopData forward{};
		const core::Variable five = core::Variable::FromValue(std::int32_t{5}), one = core::Variable::FromValue(std::int32_t{1}),
			four = core::Variable::FromValue(std::int32_t{4});
		CallbackEntry start([](CompilationContext& context) { context.CallOutputSlot(0); });
		CallbackEntry storeAt0 = driverStore(0);
		const RuntimeDeclaration local({queryAttribute(g_driverInt)}, {queryReturn(g_driverInt)}, 1, 1);
		const RuntimeDeclaration loop({queryAttribute(g_driverInt), queryAttribute(g_driverInt)}, {queryReturn(g_driverInt)}, 1, 2);
		const RuntimeDeclaration addAssign({queryAttribute(g_driverInt, true), queryAttribute(g_driverInt)}, {}, 1, 1);
		const RuntimeDeclaration storing({queryAttribute(g_driverInt)}, {}, 1, 1);
		const RuntimeCommand::Links localLinks{.entry = &flowEntry(u"LocalVariable"), .declaration = &local, .fullDeclaration = &local,
			.wildcardType = g_driverInt, .vAttributeValues = {five.ToView()}, .vFullAttributeValues = {five.ToView()}, .vReturnTargets = {{}}};
		const RuntimeCommand::Links loopLinks{.entry = &flowEntry(u"ForLoop"), .data = &forward, .declaration = &loop, .fullDeclaration = &loop,
			.vAttributeValues = {one.ToView(), four.ToView()}, .vFullAttributeValues = {one.ToView(), four.ToView()}, .vReturnTargets = {{}, {}}};
		RuntimeCommand& sum = unit.Add({.isWildcardReference = true}, localLinks);
		RuntimeCommand& forLoop = unit.Add({}, loopLinks);
		RuntimeCommand& add = unit.Add({}, {.entry = &primitiveEntry(u"AddAssignInt"), .declaration = &addAssign, .vAttributeValues = {{}, {}},
			.vFullAttributeValues = {{}, {}}, .vReturnTargets = {{&sum, 0}, {&forLoop, 0}}, .vOutputTargets = {{}}});
		RuntimeCommand& kept = unit.Add({}, {.entry = &storeAt0, .declaration = &storing, .vFullAttributeValues = {{}}, .vReturnTargets = {{&sum, 0}}});
		RuntimeCommand::Links linked = loopLinks;
		linked.id = forLoop.GetID();
		linked.vOutputTargets = {{&add, 0}, {&kept, 0}};
		forLoop.SetLinks(linked);
		linked = localLinks;
		linked.id = sum.GetID();
		linked.vOutputTargets = {{&forLoop, 0}};
		sum.SetLinks(linked);
		RuntimeCommand& entry = unit.Add({}, {.entry = &start, .vOutputTargets = {{&sum, 0}}});

		unit.driver.Prepare(entry);
		IntermediateEntryFrame frame = unit.driver.CompileUnit(entry, unit.unitRecord, unit.generator, u"OnLoop", 0);
		JitTestObject object{};
		const DriverRun run = runDriverFrame(std::move(frame), object);
		EXPECT_EQ(run.error, "");
		EXPECT_EQ(object.Word(0), 15u);
		EXPECT_TRUE(run.balanced);
	}
}

namespace vl::event::test
{
	namespace
	{
		// Adds attribute 0 into the object's word at `offset`, then goes on at output 0.
		CallbackEntry driverAccumulate(std::uint32_t offset)
		{
			return CallbackEntry([offset](CompilationContext& context) {
				CompilationCallContext call(context, context.BeginCall());
				call.AccessAttribute(0);
				call.Generator().WriteLoadWord(TargetLocation(ThisLocation{offset}));
				call.Generator().WriteAddInt();
				call.Generator().WriteStoreWord(TargetLocation(ThisLocation{offset}));
				call.ReleaseLocals();
				if (call.GetCommand().GetNumOutputTargets() > 0)
					call.CallOutputSlot(0);
			});
		}

		// An executed producer of one Int return, then output 0.
		CallbackEntry driverProduce(std::int32_t value)
		{
			return CallbackEntry([value](CompilationContext& context) {
				CompilationCallContext call(context, context.BeginCall());
				call.MakeReturnTarget(0, false);
				call.Generator().WritePushIntConst(value);
				call.StoreReturn();
				call.CallOutputSlot(0);
			});
		}
	}

	TEST(UnitCompileDriverTest, AValueMadeBeforeALoopOutlivesEveryRoundOfItsBody)
	{
		// five = 5; ForLoop(1, 3) { word0 += five; hundred = 100; word1 = hundred }.
		// The body's reader of five is its only reader; releasing it there
		// would hand its slot to the body's next local, which the next round
		// then reads as five.
		ContextUnit unit;
		ForLoopData forward{};
		const core::Variable one = core::Variable::FromValue(std::int32_t{1}), three = core::Variable::FromValue(std::int32_t{3});
		CallbackEntry start([](CompilationContext& context) { context.CallOutputSlot(0); });
		CallbackEntry five = driverProduce(5), hundred = driverProduce(100), add = driverAccumulate(0), keep = driverStore(4);
		const RuntimeDeclaration producing({}, {queryReturn(g_driverInt)}, 1, 1);
		const RuntimeDeclaration loop({queryAttribute(g_driverInt), queryAttribute(g_driverInt)}, {queryReturn(g_driverInt)}, 1, 2);
		const RuntimeDeclaration reading({queryAttribute(g_driverInt)}, {}, 1, 1);
		const RuntimeDeclaration storing({queryAttribute(g_driverInt)}, {}, 1, 0);

		RuntimeCommand& store = unit.Add({}, {.entry = &keep, .declaration = &storing, .vFullAttributeValues = {{}}});
		RuntimeCommand& second = unit.Add({}, {.entry = &hundred, .declaration = &producing, .vOutputTargets = {{&store, 0}}});
		store.SetLinks({.id = store.GetID(), .entry = &keep, .declaration = &storing, .fullDeclaration = &storing, .vFullAttributeValues = {{}},
			.vReturnTargets = {{&second, 0}}});
		RuntimeCommand& first = unit.Add({}, {.entry = &five, .declaration = &producing});
		RuntimeCommand& reader = unit.Add({}, {.entry = &add, .declaration = &reading, .vFullAttributeValues = {{}}, .vReturnTargets = {{&first, 0}},
			.vOutputTargets = {{&second, 0}}});
		RuntimeCommand& forLoop = unit.Add({}, {.entry = &flowEntry(u"ForLoop"), .data = &forward, .declaration = &loop,
			.vAttributeValues = {one.ToView(), three.ToView()}, .vFullAttributeValues = {one.ToView(), three.ToView()}, .vReturnTargets = {{}, {}},
			.vOutputTargets = {{&reader, 0}, {}}});
		first.SetLinks({.id = first.GetID(), .entry = &five, .declaration = &producing, .fullDeclaration = &producing, .vOutputTargets = {{&forLoop, 0}}});
		RuntimeCommand& entry = unit.Add({}, {.entry = &start, .vOutputTargets = {{&first, 0}}});

		unit.driver.Prepare(entry);
		EXPECT_TRUE(unit.Record(reader).vValueKeys.IsEmpty()) << "the body does not release it";
		const CommandScopeData* scope = unit.Record(forLoop).pScopeData;
		ASSERT_NE(scope, nullptr);
		ASSERT_EQ(scope->releaseKeys.vValueKeys.Size(), 1u) << "the loop releases it when it closes";
		EXPECT_EQ(scope->releaseKeys.vValueKeys[0].key, (CommandSlotKey{&first, 0}));
		EXPECT_EQ(unit.Record(store).vValueKeys.Size(), 1u) << "a value made inside the body is released inside it";

		IntermediateEntryFrame frame = unit.driver.CompileUnit(entry, unit.unitRecord, unit.generator, u"OnRounds", 0);
		JitTestObject object{};
		const DriverRun run = runDriverFrame(std::move(frame), object);
		EXPECT_EQ(run.error, "");
		EXPECT_EQ(object.Word(0), 15u) << "five read on each of the three rounds";
		EXPECT_EQ(object.Word(1), 100u);
		EXPECT_TRUE(run.balanced);
	}

	TEST(UnitCompileDriverTest, ALinkIntoALoopsBreakRaisesItsFlag)
	{
		// Loop(1, 5) { word0 += 1; both: (Break input, word1 += 10) } Finished: word2 = 9.
		// The flag lets the round finish (word1 is added) and the loop leave
		// after it; a parallel loop's branches that start after it end at once.
		const core::Variable one = core::Variable::FromValue(std::int32_t{1}), five = core::Variable::FromValue(std::int32_t{5}),
			nine = core::Variable::FromValue(std::int32_t{9}), ten = core::Variable::FromValue(std::int32_t{10});
		CallbackEntry start([](CompilationContext& context) { context.CallOutputSlot(0); });
		CallbackEntry both([](CompilationContext& context) {
			context.CallOutputSlot(0);
			context.CallOutputSlot(1);
		});
		CallbackEntry count = driverAccumulate(0), tens = driverAccumulate(4), finish = driverStore(8);
		const RuntimeDeclaration loop({queryAttribute(g_driverInt), queryAttribute(g_driverInt)}, {queryReturn(g_driverInt)}, 2, 2);
		const RuntimeDeclaration adding({queryAttribute(g_driverInt)}, {}, 1, 1);
		const RuntimeDeclaration addingLast({queryAttribute(g_driverInt)}, {}, 1, 0);
		const RuntimeDeclaration forking({}, {}, 1, 2);

		for (const char16_t* name : {u"ForLoop", u"ParallelForLoop"})
		{
			SCOPED_TRACE(sys::toUtf8(name));
			ContextUnit unit;
			ForLoopData forward{};
			RuntimeCommand& finished = unit.Add({}, {.entry = &finish, .declaration = &addingLast, .vAttributeValues = {nine.ToView()},
				.vFullAttributeValues = {nine.ToView()}});
			RuntimeCommand& addTen = unit.Add({}, {.entry = &tens, .declaration = &addingLast, .vAttributeValues = {ten.ToView()},
				.vFullAttributeValues = {ten.ToView()}});
			RuntimeCommand& fork = unit.Add({}, {.entry = &both, .declaration = &forking});
			RuntimeCommand& counter = unit.Add({}, {.entry = &count, .declaration = &adding, .vAttributeValues = {one.ToView()},
				.vFullAttributeValues = {one.ToView()}, .vOutputTargets = {{&fork, 0}}});
			RuntimeCommand& looping = unit.Add({}, {.entry = &flowEntry(name), .data = &forward, .declaration = &loop,
				.vAttributeValues = {one.ToView(), five.ToView()}, .vFullAttributeValues = {one.ToView(), five.ToView()}, .vReturnTargets = {{}, {}},
				.vOutputTargets = {{&counter, 0}, {&finished, 0}}});
			fork.SetLinks({.id = fork.GetID(), .entry = &both, .declaration = &forking, .fullDeclaration = &forking,
				.vOutputTargets = {{&looping, 1}, {&addTen, 0}}});
			RuntimeCommand& entry = unit.Add({}, {.entry = &start, .vOutputTargets = {{&looping, 0}}});

			unit.driver.Prepare(entry);
			const CommandScopeData* scope = unit.Record(looping).pScopeData;
			ASSERT_NE(scope, nullptr);
			ASSERT_EQ(scope->vInputSignalCommands.Size(), 1u);
			EXPECT_EQ(scope->vInputSignalCommands[0], &looping);

			IntermediateEntryFrame frame = unit.driver.CompileUnit(entry, unit.unitRecord, unit.generator, u"OnBreak", 0);
			JitTestObject object{};
			const DriverRun run = runDriverFrame(std::move(frame), object);
			EXPECT_EQ(run.error, "");
			EXPECT_EQ(object.Word(0), 1u) << "one round";
			EXPECT_EQ(object.Word(1), 10u) << "the round went on after raising the flag";
			EXPECT_EQ(object.Word(2), 9u) << "Finished ran";
			EXPECT_TRUE(run.balanced);
		}
	}

	TEST(UnitCompileDriverTest, ABranchThatCanYieldBeforeTheEndCommandMakesTheUnitYield)
	{
		// Condition ? (waits → join) : join: the branch reaching the end
		// command stands for its path, which can yield.
		const core::TypeId boolType(core::VariableType::Bool);
		const RuntimeDeclaration branching({queryAttribute(boolType)}, {}, 1, 2);
		const RuntimeDeclaration passing({}, {}, 1, 1);
		const RuntimeDeclaration last({}, {}, 1, 0);
		CallbackEntry branch = driverBranch();
		branch.conditionalOutputs = {0, 1};
		CallbackEntry passOn([](CompilationContext& context) { context.CallOutputSlot(0); });
		CallbackEntry nothing;
		const core::Variable yes = core::Variable::FromValue(true);

		ContextUnit unit;
		RuntimeCommand& join = unit.Add({}, {.entry = &nothing, .declaration = &last});
		RuntimeCommand& waits = unit.Add({.canYield = true}, {.entry = &passOn, .declaration = &passing, .vOutputTargets = {{&join, 0}}});
		RuntimeCommand& choice = unit.Add({}, {.entry = &branch, .declaration = &branching, .vAttributeValues = {yes.ToView()},
			.vFullAttributeValues = {yes.ToView()}, .vOutputTargets = {{&waits, 0}, {&join, 0}}});
		RuntimeCommand& entry = unit.Add({}, {.entry = &passOn, .vOutputTargets = {{&choice, 0}}});
		unit.driver.Prepare(entry);
		const CommandScopeData* scope = unit.Record(choice).pScopeData;
		ASSERT_NE(scope, nullptr);
		ASSERT_EQ(scope->pEndCommand, &join);
		EXPECT_TRUE(PathState(scope->vOutputs[0].endState).CanYield());
		EXPECT_FALSE(PathState(scope->vOutputs[1].endState).CanYield());
		const IntermediateEntryFrame frame = unit.driver.CompileUnit(entry, unit.unitRecord, unit.generator, u"OnMaybeWaits", 0);
		EXPECT_TRUE(frame.CanYield());
	}
}
