// A script call of a function that waits: the caller jumps into the callee,
// which suspends the whole run and, once resumed, returns through the script
// stack into the caller's code behind the call.

#include "engine/Event/Bytecode/CallableAddress.h"
#include "engine/Event/Bytecode/Location.h"
#include "tests/engine/Event/Jit/JitYieldSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace vl::event
{
	TEST(JitYieldingCall, AWaitingCalleeResumesIntoItsCallerWithItsResult)
	{
		test::JitProgram program;
		CallableAddress waiter("Waiter");
		waiter.SetCanYield(true);

		// Waiter(Int argument at +16) -> Int at +20: marks 1, waits, marks 2, answers argument * 3.
		BytecodeGenerator callee;
		test::writeMark(callee, 1);
		test::writeYieldHere(callee);
		test::writeMark(callee, 2);
		callee.WriteLoadWord(TargetLocation(test::waitLocal(-16)));
		callee.WritePushIntConst(3);
		callee.WriteMulInt();
		callee.WriteStoreWord(TargetLocation(test::waitLocal(-20)));
		callee.WriteReturn();
		program.AddFunction(u"Waiter", callee, waiter).MarkUsedInYieldingContext();

		// The entry keeps its frame in slot 1 and a marker word under the call; it stores the result and marks 3.
		BytecodeGenerator entry;
		entry.WriteBeginYieldFrame(1, 8);
		entry.WritePushIntConst(55);
		entry.WriteAddSpace(4);
		entry.WritePushIntConst(7);
		entry.WriteCall(waiter, CallType::Script);
		entry.WritePop(4);
		entry.WriteStoreWord(TargetLocation(ThisLocation{test::WaitingWords}));
		entry.WriteStoreWord(TargetLocation(ThisLocation{test::WaitingWords + 4}));
		test::writeMark(entry, 3);
		entry.WriteReturn();
		IntermediateEntryFrame& start = program.Add(u"Caller", entry);
		start.MarkUsedInYieldingContext();
		program.Compile();

		test::waitMarks().clear();
		test::WaitingObject object;
		char* const before = g_interpreter.GetPrimaryStack().GetPosition();
		EXPECT_TRUE(g_interpreter.Start(program.Entry(start), 0.5f, &object));
		EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
		EXPECT_TRUE(object.frames.IsActive(1));
		EXPECT_EQ(test::waitMarks(), (std::vector<test::WaitMark>{{1, 0.5f}}));

		object.frames.Run(0.25f);
		EXPECT_EQ(test::waitMarks(), (std::vector<test::WaitMark>{{1, 0.5f}, {2, 0.25f}, {3, 0.25f}}));
		EXPECT_EQ(object.words[0], 21u);
		EXPECT_EQ(object.words[1], 55u);
		EXPECT_FALSE(object.frames.IsActive(1));
	}
}
