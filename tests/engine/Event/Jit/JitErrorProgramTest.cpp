// Script run-time errors in generated code: each becomes the run's pending
// error, runs the handler code of its position and ends the run with its
// text and the script stack trace, the stack back where the caller left it.

#include "engine/Event/Bytecode/InstructionComposites.h"
#include "engine/Event/Bytecode/Instructions.h"
#include "engine/Event/Bytecode/Location.h"
#include "engine/Event/Bytecode/StaticVariableOffset.h"
#include "engine/Event/Runtime/RuntimeException.h"
#include "tests/engine/Event/Jit/JitProgramSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

namespace vl::event
{
	namespace
	{
		using test::JitProgram;

		test::JitTestObject s_errorObject;

		void writeDivision(BytecodeGenerator& writer, std::int32_t dividend, std::int32_t divisor, bool remainder)
		{
			writer.WritePushIntConst(dividend);
			writer.WritePushIntConst(divisor);
			if (remainder)
				writer.WriteModInt();
			else
				writer.WriteDivInt();
			writer.WriteStoreWord(test::JitTestObject::Self(0));
		}

		// A frame whose run stores 1 in the object's first word.
		IntermediateEntryFrame& addHealthy(JitProgram& program)
		{
			BytecodeGenerator writer;
			writer.WritePushIntConst(1);
			writer.WriteStoreWord(test::JitTestObject::Self(0));
			writer.WriteReturn();
			return program.Add(u"Healthy", writer);
		}

		// Cleanup code: a marker in the object's word, then the frame is unwound.
		IntermediateEntryFrame& addCleanup(JitProgram& program, std::uint32_t markerWord, std::int32_t marker)
		{
			BytecodeGenerator writer;
			writer.WritePushIntConst(marker);
			writer.WriteStoreWord(test::JitTestObject::Self(markerWord * 4));
			writer.WriteStackUnwind(nullptr, false, false);
			return program.Add(u"Cleanup", writer, 2);
		}

		void appendNative(BytecodeGenerator& writer, NativeCallFunction function)
		{
			InstructionList list;
			list.PushBack(sys::Pointer<BaseInstruction>(new CallNativeInstruction(SymbolRegistry::NativeCallEntry{function, false, "Native"})));
			writer.AppendInstructions(std::move(list));
		}

		int s_probesDestroyed = 0;
		struct DestructorProbe
		{
			~DestructorProbe() { ++s_probesDestroyed; }
		};

		[[gnu::noinline]] void throwTwoFramesDeep()
		{
			DestructorProbe probe;
			throw std::runtime_error("native failure");
		}

		void nativeThrowing(const ExecutionState&)
		{
			DestructorProbe probe;
			throwTwoFramesDeep();
		}

		void nativeRecordingProbes(const ExecutionState& state)
		{
			std::memcpy(static_cast<char*>(state.pThis) + 4, &s_probesDestroyed, 4);
		}

		void nativeThrowingOther(const ExecutionState&)
		{
			throw std::logic_error("failure inside the cleanup");
		}

		CodeEntry s_innerEntry = nullptr;
		void nativeCallingEntry(const ExecutionState& state)
		{
			g_interpreter.CallEntry(s_innerEntry, state.pThis, state);
		}

		struct ErrorCase
		{
			const char* name;
			std::function<void(BytecodeGenerator&)> write;
			std::string message;
		};
	}

	TEST(JitErrorProgram, ErrorsEndTheRunWithTextAndTrace)
	{
		const std::uint32_t sectionCount = g_interpreter.GetStaticSections().Size();
		g_interpreter.ResizeStaticSections(sectionCount + 1);
		const StaticSectionID emptySection(sectionCount, u"Unloaded");
		const StaticVariableOffset emptyVariable(emptySection, 0, u"Value");

		const std::vector<ErrorCase> cases = {
			{"division by zero", [](BytecodeGenerator& w) { writeDivision(w, 7, 0, false); }, "DivisionByZeroException: Trying to divide 7 by 0."},
			{"remainder by zero", [](BytecodeGenerator& w) { writeDivision(w, -7, 0, true); }, "DivisionByZeroException: Trying to modulo -7 by 0."},
			{"quotient overflow", [](BytecodeGenerator& w) { writeDivision(w, std::numeric_limits<std::int32_t>::min(), -1, false); },
			 "DivisionByZeroException: Integer overflow: -2147483648 cannot be divided by -1."},
			{"remainder overflow", [](BytecodeGenerator& w) { writeDivision(w, std::numeric_limits<std::int32_t>::min(), -1, true); },
			 "DivisionByZeroException: Integer overflow: -2147483648 cannot be taken modulo -1."},
			{"null argument", [](BytecodeGenerator& w) { w.WritePushDwordConst(0); w.WriteCheckNullRef(2); w.WritePop(8); },
			 "NullRefException: Argument 2 was null."},
			{"jump-table index behind the table",
			 [](BytecodeGenerator& w)
			 {
				 w.WritePushIntConst(2);
				 auto& targets = w.BeginWriteJumpTable();
				 targets.PushBack(&w.AddLabel(false));
				 targets.PushBack(&w.AddLabel(false));
			 },
			 "Index 2 was out of range for table of size 2"},
			{"negative jump-table index",
			 [](BytecodeGenerator& w)
			 {
				 w.WritePushIntConst(-1);
				 w.BeginWriteJumpTable().PushBack(&w.AddLabel(false));
			 },
			 "Index -1 was out of range for table of size 1"},
			{"empty static-section slot",
			 [&](BytecodeGenerator& w)
			 {
				 w.WriteLoadWord(TargetLocation(StaticLocation{&emptyVariable, 0}));
				 w.WritePop(4);
			 },
			 "Static section " + std::to_string(sectionCount) + " is not loaded."},
			{"pushes without pops",
			 [](BytecodeGenerator& w)
			 {
				 const Label& loop = w.AddLabel(false);
				 w.WritePushIntConst(1);
				 w.WriteJump(loop);
			 },
			 "Stackoverflow during execution of:"},
			// A 16-byte read needs 8 bytes beyond its address's slot: one of
			// the two runs reaches the limit there.
			{"16-byte reads without pops",
			 [](BytecodeGenerator& w)
			 {
				 const Label& loop = w.AddLabel(false);
				 w.WriteLoadAsRef(test::JitTestObject::Self(0));
				 w.WriteReadQword();
				 w.WriteJump(loop);
			 },
			 "Stackoverflow during execution of:"},
			{"16-byte reads without pops behind an 8-byte value",
			 [](BytecodeGenerator& w)
			 {
				 w.WritePushDwordConst(0);
				 const Label& loop = w.AddLabel(false);
				 w.WriteLoadAsRef(test::JitTestObject::Self(0));
				 w.WriteReadQword();
				 w.WriteJump(loop);
			 },
			 "Stackoverflow during execution of:"},
		};
		for (const ErrorCase& errorCase : cases)
		{
			SCOPED_TRACE(errorCase.name);
			BytecodeGenerator writer;
			errorCase.write(writer);
			writer.WriteReturn();
			JitProgram program;
			const IntermediateEntryFrame& failing = program.Add(u"Failing", writer);
			const IntermediateEntryFrame& healthy = addHealthy(program);
			program.Compile();

			s_errorObject.fill(0);
			char* const before = g_interpreter.GetPrimaryStack().GetPosition();
			const std::string text = s_errorObject.Start(program.Entry(failing));
			EXPECT_EQ(text.substr(0, errorCase.message.size() + 1), errorCase.message + "\n") << text;
			EXPECT_NE(text.find("\nFailing [JIT]"), std::string::npos) << text;
			EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
			// The next run goes on as usual.
			EXPECT_FALSE(g_interpreter.Start(program.Entry(healthy), 0.5f, s_errorObject.data()));
			EXPECT_EQ(s_errorObject.Word(0), 1u);
			EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
		}
		g_interpreter.ResizeStaticSections(sectionCount);
	}

	TEST(JitErrorProgram, GuardedNullCheckContinuesAtItsLabel)
	{
		for (const std::uint64_t reference : {std::uint64_t(0), std::uint64_t(0x1234)})
		{
			SCOPED_TRACE(reference);
			BytecodeGenerator writer;
			writer.WritePushIntConst(5);
			writer.WritePushDwordConst(reference);
			sys::Pointer<Label> guard = writer.BeginWriteCheckNullRefGuarded();
			// Not null: the reference is still on top.
			writer.WriteStoreDword(test::JitTestObject::Self(8));
			writer.PlaceLabel(std::move(guard));
			writer.WriteStoreWord(test::JitTestObject::Self(0));
			writer.WriteReturn();
			JitProgram program;
			const IntermediateEntryFrame& frame = program.Add(u"Guarded", writer);
			program.Compile();

			s_errorObject.fill(0xAB);
			char* const before = g_interpreter.GetPrimaryStack().GetPosition();
			EXPECT_FALSE(g_interpreter.Start(program.Entry(frame), 0.5f, s_errorObject.data()));
			EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
			EXPECT_EQ(s_errorObject.Word(0), 5u);
			EXPECT_EQ(s_errorObject.Word(2), reference ? 0x1234u : 0xABABABABu);
		}
	}

	TEST(JitErrorProgram, HandlerCodeOfTheFailingInstructionRunsFirst)
	{
		JitProgram program;
		IntermediateEntryFrame& cleanup = addCleanup(program, 1, 55);
		// The first null check fails under its own cleanup code.
		BytecodeGenerator covered;
		covered.WritePushDwordConst(0);
		covered.WriteCheckNullRef(1);
		program.SetHandler(test::lastWritten(covered), cleanup);
		covered.WritePop(8);
		covered.WriteReturn();
		const IntermediateEntryFrame& coveredFrame = program.Add(u"Covered", covered);
		// Here the check passes; the division after it has no cleanup code of its own.
		BytecodeGenerator uncovered;
		uncovered.WritePushDwordConst(8);
		uncovered.WriteCheckNullRef(1);
		program.SetHandler(test::lastWritten(uncovered), cleanup);
		uncovered.WritePop(8);
		writeDivision(uncovered, 3, 0, false);
		uncovered.WriteReturn();
		const IntermediateEntryFrame& uncoveredFrame = program.Add(u"Uncovered", uncovered);
		program.Compile();

		char* const before = g_interpreter.GetPrimaryStack().GetPosition();
		s_errorObject.fill(0);
		EXPECT_EQ(s_errorObject.Start(program.Entry(coveredFrame)).substr(0, 38), "NullRefException: Argument 1 was null.");
		EXPECT_EQ(s_errorObject.Word(1), 55u);
		EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);

		s_errorObject.fill(0);
		EXPECT_EQ(s_errorObject.Start(program.Entry(uncoveredFrame)).substr(0, 49), "DivisionByZeroException: Trying to divide 3 by 0.");
		EXPECT_EQ(s_errorObject.Word(1), 0u);
		EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
	}

	TEST(JitErrorProgram, NativeFramesAreUnwoundBeforeTheHandlerRuns)
	{
		JitProgram program;
		BytecodeGenerator cleanupWriter;
		appendNative(cleanupWriter, &nativeRecordingProbes);
		cleanupWriter.WriteStackUnwind(nullptr, false, false);
		IntermediateEntryFrame& cleanup = program.Add(u"Cleanup", cleanupWriter, 2);
		BytecodeGenerator writer;
		appendNative(writer, &nativeThrowing);
		program.SetHandler(test::lastWritten(writer), cleanup);
		writer.WriteReturn();
		const IntermediateEntryFrame& frame = program.Add(u"CallsNative", writer);
		program.Compile();

		s_probesDestroyed = 0;
		s_errorObject.fill(0);
		char* const before = g_interpreter.GetPrimaryStack().GetPosition();
		const std::string text = s_errorObject.Start(program.Entry(frame));
		EXPECT_EQ(text.substr(0, 15), "native failure\n") << text;
		EXPECT_NE(text.find("\nCallsNative [JIT]"), std::string::npos) << text;
		// Both probes were destroyed when the cleanup code looked.
		EXPECT_EQ(s_errorObject.Word(1), 2u);
		EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
	}

	TEST(JitErrorProgram, AnotherErrorInsideTheHandlerMasksThePendingOne)
	{
		vl::test::LogCapture log;
		JitProgram program;
		BytecodeGenerator cleanupWriter;
		appendNative(cleanupWriter, &nativeThrowingOther);
		cleanupWriter.WriteStackUnwind(nullptr, false, false);
		IntermediateEntryFrame& cleanup = program.Add(u"Cleanup", cleanupWriter, 2);
		BytecodeGenerator writer;
		writer.WritePushDwordConst(0);
		writer.WriteCheckNullRef(3);
		program.SetHandler(test::lastWritten(writer), cleanup);
		writer.WritePop(8);
		writer.WriteReturn();
		const IntermediateEntryFrame& frame = program.Add(u"Masked", writer);
		program.Compile();

		char* const before = g_interpreter.GetPrimaryStack().GetPosition();
		const std::string text = s_errorObject.Start(program.Entry(frame));
		EXPECT_EQ(text.substr(0, 28), "failure inside the cleanup\n\n") << text;
		EXPECT_TRUE(log.Contains("Exception was masked by rethrow inside exception-handler. Original: NullRefException: Argument 3 was null."));
		EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
	}

	TEST(JitErrorProgram, CallEntryLogsTheErrorAndItsCallerGoesOn)
	{
		vl::test::LogCapture log;
		JitProgram program;
		BytecodeGenerator inner;
		writeDivision(inner, 7, 0, false);
		inner.WriteReturn();
		const IntermediateEntryFrame& innerFrame = program.Add(u"Inner", inner);
		BytecodeGenerator outer;
		outer.WritePushIntConst(4);
		appendNative(outer, &nativeCallingEntry);
		outer.WriteStoreWord(test::JitTestObject::Self(8));
		outer.WriteReturn();
		const IntermediateEntryFrame& outerFrame = program.Add(u"Outer", outer);
		program.Compile();
		s_innerEntry = program.Entry(innerFrame);

		s_errorObject.fill(0);
		char* const before = g_interpreter.GetPrimaryStack().GetPosition();
		EXPECT_FALSE(g_interpreter.Start(program.Entry(outerFrame), 0.5f, s_errorObject.data()));
		EXPECT_EQ(s_errorObject.Word(2), 4u);
		EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
		EXPECT_TRUE(log.Contains("Exception while invoking entry for object '<UNKNOWN>': DivisionByZeroException: Trying to divide 7 by 0.\n"));
	}

	TEST(JitErrorProgram, TriggerCallLogsTheErrorWithTheTriggerText)
	{
		vl::test::LogCapture log;
		BytecodeGenerator writer;
		// The trigger's argument lies above the frame link.
		writer.WriteLoadWord(TargetLocation(LocalLocation(-8, 0, LocalLocation::FIXED)));
		writer.WritePushIntConst(0);
		writer.WriteDivInt();
		writer.WriteStoreWord(test::JitTestObject::Self(0));
		writer.WriteReturn();
		JitProgram program;
		const IntermediateEntryFrame& frame = program.Add(u"Trigger", writer);
		program.Compile();

		char* const before = g_interpreter.GetPrimaryStack().GetPosition();
		EXPECT_FALSE(g_interpreter.CallTrigger(program.Entry(frame), s_errorObject.data(), 0.5f, u"TestTrigger(value)", std::int32_t(12)));
		EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
		EXPECT_TRUE(log.Contains("Exception while executing trigger 'TestTrigger(value)':\n\nDivisionByZeroException: Trying to divide 12 by 0.\n"));
	}
}

namespace vl::event
{
	TEST(JitErrorProgram, GuardingHandlerResumesTheFailingFunction)
	{
		vl::test::LogCapture log;
		JitProgram program;
		BytecodeGenerator writer;
		sys::Pointer<Label> guard = writer.AddFutureLabel(false);
		// Handler code of another function of the segment resumes at this label.
		guard->keep = 1;
		const Label& guardLabel = *guard;
		BytecodeGenerator cleanupWriter;
		cleanupWriter.WriteStackUnwind(&guardLabel, false, false);
		IntermediateEntryFrame& cleanup = program.Add(u"Cleanup", cleanupWriter, 2);
		writer.WritePushDwordConst(0);
		writer.WriteCheckNullRef(1);
		program.SetHandler(test::lastWritten(writer), cleanup);
		writer.WritePop(8);
		writer.WritePushIntConst(1);
		writer.WriteStoreWord(test::JitTestObject::Self(0));
		writer.WriteReturn();
		writer.PlaceLabel(std::move(guard));
		// The failed check left the reference on the stack.
		writer.WritePop(8);
		writer.WritePushIntConst(2);
		writer.WriteStoreWord(test::JitTestObject::Self(0));
		writer.WriteReturn();
		const IntermediateEntryFrame& frame = program.Add(u"Guarded", writer);
		program.Compile();

		s_errorObject.fill(0);
		char* const before = g_interpreter.GetPrimaryStack().GetPosition();
		EXPECT_FALSE(g_interpreter.Start(program.Entry(frame), 0.5f, s_errorObject.data()));
		EXPECT_EQ(s_errorObject.Word(0), 2u);
		EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
		EXPECT_TRUE(log.Contains("Guarded against exception: NullRefException: Argument 1 was null.\n"));
	}
}
