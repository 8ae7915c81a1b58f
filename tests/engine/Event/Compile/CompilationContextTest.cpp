// Commands compiled in place through the compilation context: visits and the
// can-yield byte, leaving the frame and breaking out of loops along the path
// records, execution outputs, entry arguments and conditional calls.

#include "CompilationContextTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace vl::event::test
{
	namespace
	{
		using ContextLines = std::vector<std::string>;

		const core::TypeId contextInt(core::VariableType::Int);
		const core::TypeId contextFloat(core::VariableType::Float);
		const core::TypeId contextString(core::VariableType::String);
	}

	TEST(CompilationContextTest, ConstantCommandsCompileWithoutVisitOrYield)
	{
		ContextUnit unit;
		CallbackEntry entry;
		RuntimeCommand& constant = unit.Add({.canYield = true}, {.entry = &entry}, true);
		RuntimeCommand& yielding = unit.Add({.canYield = true}, {.entry = &entry});
		RuntimeCommand& root = unit.Add({}, {.entry = &entry});
		CompilationContext context = unit.Context(root);

		context.CompileCommand(constant);
		EXPECT_EQ(entry.compiles, 1);
		EXPECT_THROW(unit.state.GetVisitCount(constant), std::out_of_range);
		EXPECT_EQ(unit.state.m_canYield, 0);

		CompilationPathRecord path{.pCommand = &root};
		CompilationContext inPath = unit.Context(root, nullptr, &path);
		inPath.CompileCommand(yielding);
		inPath.CompileCommand(yielding);
		EXPECT_EQ(unit.state.GetVisitCount(yielding), 2);
		EXPECT_EQ(path.canYield, 1) << "the path's byte, not the unit's";
		EXPECT_EQ(unit.state.m_canYield, 0);

		// A command without a record is a programming error of the driver.
		RuntimeCommand stray({}, u"Stray", 99);
		RuntimeDeclaration none;
		stray.SetLinks({.entry = &entry, .declaration = &none, .fullDeclaration = &none});
		EXPECT_THROW(context.CompileCommand(stray), std::out_of_range);
	}

	TEST(CompilationContextTest, ExitFrameDestroysLocalsAndSharesOneExitLabel)
	{
		ContextUnit unit;
		CallbackEntry entry;
		RuntimeCommand& command = unit.Add({}, {.entry = &entry});
		RuntimeCommand& constant = unit.Add({}, {.entry = &entry}, true);
		CompilationContext context = unit.Context(command);
		const LocalLocation number = context.AllocateLocal(contextInt, CompilationContext::LIFETIME_NONE, true);
		const LocalLocation text = context.AllocateLocal(contextString, CompilationContext::LIFETIME_NONE, true);
		const LocalLocation later = context.AllocateLocal(contextString, CompilationContext::LIFETIME_NONE, true);
		const std::uint32_t mark = unit.Mark();

		context.ExitFrame();
		context.ExitFrame();
		unit.Context(constant).ExitFrame();
		EXPECT_EQ(unit.state.m_pathState, PathState::LEFT_FRAME);
		EXPECT_EQ(unit.Code(mark), (ContextLines{"DestroyString " + later.Format(), "DestroyString " + text.Format(), "Jump .L0",
								   "DestroyString " + later.Format(), "DestroyString " + text.Format(), "Jump .L0",
								   "DestroyString " + later.Format(), "DestroyString " + text.Format()}));
		EXPECT_TRUE(unit.state.GetRootFrame().GetLocals().contains(number)) << "the locals stay allocated";

		// Inside a multiplexed path the branch ends at the multiplex; every walked record's handler runs first.
		std::vector<int> handled;
		const std::function<void()> outerExit = [&] { handled.push_back(1); }, innerExit = [&] { handled.push_back(2); };
		CompilationPathRecord outer{.pCommand = &command, .multiplex = 1, .exitHandler = outerExit};
		CompilationPathRecord inner{.pCommand = &command, .pParent = &outer, .exitHandler = innerExit};
		const std::uint32_t multiplexMark = unit.Mark();
		unit.Context(command, nullptr, &inner).ExitFrame();
		EXPECT_EQ(unit.Code(multiplexMark), ContextLines{"ExitMultiplex"});
		EXPECT_EQ(handled, (std::vector<int>{2, 1}));
		EXPECT_EQ(inner.pathState, PathState::LEFT_FRAME);
	}

	TEST(CompilationContextTest, BreakWalksToTheLoopAndOutputsReachTheirTargets)
	{
		ContextUnit unit;
		CallbackEntry loopEntry, entry;
		loopEntry.scopedType = 2;
		RuntimeCommand& loop = unit.Add({}, {.entry = &loopEntry});
		RuntimeCommand& branch = unit.Add({}, {.entry = &entry});
		RuntimeCommand& next = unit.Add({}, {.entry = &entry});
		RuntimeCommand& flagged = unit.Add({}, {.entry = &entry});
		RuntimeCommand& user = unit.Add({}, {.entry = &entry,
			.vOutputTargets = {{}, {&next, 0}, {&branch, 0}, {&flagged, 1}, {&loop, 1}}});

		CompilationContext owner = unit.Context(loop);
		CompilationPathRecord loopPath{.pCommand = &loop};
		CompilationPathRecord branchPath{.pCommand = &branch, .pEndCommand = &branch, .pParent = &loopPath};
		const LocalLocation text = owner.AllocateLocal(contextString, CompilationContext::LIFETIME_NONE, true);
		branchPath.table.GetReleaseList().PushBack(SlotLocal{contextString, text});
		const LocalLocation flag = owner.AllocateLocal(core::TypeId(core::VariableType::Byte), CompilationContext::LIFETIME_NONE, true);
		unit.state.GetConditionFlags()[&flagged] = flag;
		const std::uint32_t mark = unit.Mark();

		CompilationContext context = unit.Context(user, nullptr, &branchPath);
		context.CallOutputSlot(0);  // nothing connected
		context.CallOutputSlot(2);  // the path's end command: the scope compiles it
		EXPECT_EQ(unit.Mark(), mark);
		context.CallOutputSlot(1);
		EXPECT_EQ(entry.compiles, 1);
		context.CallOutputSlot(3);
		context.BreakCurrentFrame();
		context.CallOutputSlot(4);  // the loop's secondary input without a signal: a break as well
		EXPECT_EQ(branchPath.pathState, PathState::BROKE_OUT);
		EXPECT_EQ(loopPath.pathState, PathState::GOES_ON);
		EXPECT_EQ(unit.Code(mark), (ContextLines{"PushByteConst 1", "StoreByte " + flag.Format(), "DestroyString " + text.Format(), "Jump .L0",
								   "DestroyString " + text.Format(), "Jump .L0"}));

		// Outside any loop there is nothing to break out of.
		EXPECT_THROW(unit.Context(user).BreakCurrentFrame(), std::out_of_range);
	}

	TEST(CompilationContextTest, EntryArgumentsLieAboveTheHeader)
	{
		const RuntimeDeclaration arguments({}, {queryReturn(contextInt), queryReturn(contextFloat)}, 1);
		CallbackEntry entry;
		{
			ContextUnit unit;
			RuntimeCommand& method = unit.Add({}, {.entry = &entry, .declaration = &arguments});
			unit.compileRecord.recordedArguments = 0b10;
			unit.Context(method).DeclareEntryArguments(8, 24, false);
			const CommandSlotKey first{&method, 0}, second{&method, 1};
			EXPECT_EQ(unit.state.GetSlotLocals().FindValueSlotLocal(first).Format(), "%rbp+28");
			EXPECT_EQ(unit.state.GetSlotLocals().FindValueSlotLocal(second).Format(), "%rbp+24");
			ASSERT_EQ(unit.compileRecord.vArguments.Size(), 1u);
			EXPECT_EQ(unit.compileRecord.vArguments[0].first, second);
			EXPECT_TRUE(unit.generator.IsEmpty());
		}
		{
			// With the store flag an argument whose bit is set moves into a local of its own.
			ContextUnit unit;
			RuntimeCommand& trigger = unit.Add({}, {.entry = &entry, .declaration = &arguments});
			unit.compileRecord.argumentLocals = 0b01;
			unit.Context(trigger).DeclareEntryArguments(8, 8, true);
			const LocalLocation local = unit.state.GetSlotLocals().FindValueSlotLocal({&trigger, 0});
			EXPECT_TRUE(local.IsInFrame());
			EXPECT_TRUE(unit.state.GetRootFrame().IsInitialized(local));
			EXPECT_EQ(unit.state.GetSlotLocals().FindValueSlotLocal({&trigger, 1}).Format(), "%rbp+8");
			EXPECT_EQ(unit.Code(), (ContextLines{"LoadWord %rbp+12", "StoreWord " + local.Format()}));
		}
		{
			// A finalizer unit declares nothing.
			ContextUnit unit(true);
			RuntimeCommand& method = unit.Add({}, {.entry = &entry, .declaration = &arguments});
			unit.Context(method).DeclareEntryArguments(8, 24, true);
			EXPECT_TRUE(unit.state.GetSlotLocals().GetValueLocals().empty());
		}
		{
			std::vector<RuntimeReturnDeclaration> many(33, queryReturn(contextInt));
			const RuntimeDeclaration tooMany({}, std::move(many), 1);
			ContextUnit unit;
			RuntimeCommand& method = unit.Add({}, {.entry = &entry, .declaration = &tooMany});
			try
			{
				unit.Context(method).DeclareEntryArguments(33 * 4, 24, false);
				ADD_FAILURE() << "argument 32 was declared";
			}
			catch (const std::out_of_range& error)
			{
				EXPECT_STREQ(error.what(), "invalid bitset position");
			}
		}
	}

	TEST(CompilationContextTest, ConditionalCallsRestoreTablesAndReevaluate)
	{
		ContextUnit unit;
		CallbackEntry entry;
		entry.conditionalSlots = {1, 2};
		RuntimeCommand& producer = unit.Add({}, {.entry = &entry}, true);
		RuntimeCommand& command = unit.Add({}, {.entry = &entry});
		const CommandEvaluationRecord evaluation{};
		unit.Record(command).mCommandStates[&producer] = CommandEvaluationState{.pRecord = &evaluation};
		CompilationContext owner = unit.Context(command);
		CallRecord call = owner.BeginCall();
		CompilationContext context(owner, call);

		CompilationContext::ConditionalCall* first = context.BeginConditionalSlot(1);
		ASSERT_NE(first, nullptr);
		first->GetTable().vCommands.PushBack(&producer);
		call.mCommandStates.at(&producer).needsEvaluation = false;
		const LocalLocation text = context.AllocateLocal(contextString, CompilationContext::LIFETIME_CALL, true);
		EXPECT_EQ(first->GetTable().table.GetReleaseList().Size(), 1u);

		CompilationContext::ConditionalCall* second = context.BeginConditionalSlot(2);
		ASSERT_NE(second, nullptr);
		EXPECT_EQ(context.GetConditionalTable(), &second->GetTable());
		EXPECT_TRUE(call.mCommandStates.at(&producer).needsEvaluation) << "the first call ended before the second opened";
		EXPECT_FALSE(unit.state.GetRootFrame().GetLocals().contains(text));
		EXPECT_EQ(unit.Code().back(), "DestroyString " + text.Format());

		EXPECT_EQ(context.BeginConditionalSlot(0), nullptr);
		EXPECT_EQ(context.GetConditionalTable(), nullptr);
		{
			CompilationContext::ConditionalCall outer = context.BeginConditionalCall();
			{
				CompilationContext::ConditionalCall inner = context.BeginConditionalCall();
				EXPECT_EQ(context.GetConditionalTable(), &inner.GetTable());
			}
			EXPECT_EQ(context.GetConditionalTable(), &outer.GetTable());
		}
		EXPECT_EQ(context.GetConditionalTable(), nullptr);
	}
}
