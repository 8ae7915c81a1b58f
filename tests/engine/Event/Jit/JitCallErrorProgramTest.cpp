// Script errors across the frames of script calls: a native or functor that
// throws two calls deep, the handler code at the caller's call site (propagating,
// guarding, interleaved), rethrows of the pending error, the logged trace of
// an invoked entry and recursion that ends at the stack's limit.

#include "engine/Event/Binding/FunctorCDataType.h"
#include "engine/Event/Bytecode/CallableAddress.h"
#include "engine/Event/Bytecode/Instructions.h"
#include "engine/Event/Bytecode/Location.h"
#include "engine/Event/Runtime/RuntimeException.h"
#include "tests/engine/Event/Jit/JitProgramSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <array>
#include <cstring>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vl::event
{
	namespace
	{
		using test::JitProgram;

		test::JitTestObject s_frameErrorObject;

		void appendFrameErrorNative(BytecodeGenerator& writer, NativeCallFunction function)
		{
			InstructionList list;
			list.PushBack(sys::Pointer<BaseInstruction>(new CallNativeInstruction(SymbolRegistry::NativeCallEntry{function, false, "FrameErrorNative"})));
			writer.AppendInstructions(std::move(list));
		}

		const std::exception_ptr& savedFrameError()
		{
			static const std::exception_ptr saved = std::make_exception_ptr(std::runtime_error("saved failure"));
			return saved;
		}

		void throwFromNative(const ExecutionState&)
		{
			throw std::runtime_error("native failure");
		}
		void rethrowSaved(const ExecutionState&)
		{
			std::rethrow_exception(savedFrameError());
		}
		void throwAnother(const ExecutionState&)
		{
			throw std::logic_error("another failure");
		}

		const FunctorCDataIdentity<>& throwingFunctor()
		{
			static const FunctorCDataIdentity<> identity = registerFunctor<>(
				"JitCallError_Throw", [](const ExecutionState&) { throw std::runtime_error("functor failure"); }, {0, 0});
			return identity;
		}

		// A cleanup frame at a call site: a marker, then the unwind of the given kind.
		IntermediateEntryFrame& addCallSiteCleanup(JitProgram& program, std::int32_t marker, const Label* guard, bool interleaved,
												   NativeCallFunction native = nullptr)
		{
			BytecodeGenerator writer;
			writer.WritePushIntConst(marker);
			writer.WriteStoreWord(test::JitTestObject::Self(4));
			if (native)
				appendFrameErrorNative(writer, native);
			writer.WriteStackUnwind(guard, interleaved, true);
			return program.Add(u"CallSiteCleanup", writer, 2);
		}

		// Start → Outer → Middle → Thrower; the thrower's failing call is written by `fail`.
		// Outer's call of Middle gets the cleanup `handler` makes; Outer goes on at its guard label with 2.
		struct FrameErrorProgram
		{
			JitProgram program;
			CallableAddress outer{"Outer"}, middle{"Middle"}, thrower{"Thrower"};
			const IntermediateEntryFrame* start = nullptr;

			FrameErrorProgram(const std::function<void(BytecodeGenerator&)>& fail,
							  const std::function<IntermediateEntryFrame*(JitProgram&, const Label&)>& handler)
			{
				BytecodeGenerator throwerWriter, middleWriter, outerWriter, startWriter;
				fail(throwerWriter);
				throwerWriter.WriteReturn();
				middleWriter.WriteCall(thrower, CallType::Script);
				middleWriter.WriteReturn();
				sys::Pointer<Label> guard = outerWriter.AddFutureLabel(false);
				guard->keep = 1;
				outerWriter.WriteCall(middle, CallType::Script);
				if (IntermediateEntryFrame* cleanup = handler(program, *guard))
					program.SetHandler(test::lastWritten(outerWriter), *cleanup);
				outerWriter.WritePushIntConst(1);
				outerWriter.WriteStoreWord(test::JitTestObject::Self(0));
				outerWriter.WriteReturn();
				outerWriter.PlaceLabel(std::move(guard));
				outerWriter.WritePushIntConst(2);
				outerWriter.WriteStoreWord(test::JitTestObject::Self(0));
				outerWriter.WriteReturn();
				// The start keeps a marker under its call to see its stack come back.
				startWriter.WritePushIntConst(9);
				startWriter.WriteCall(outer, CallType::Script);
				startWriter.WriteStoreWord(test::JitTestObject::Self(8));
				startWriter.WriteReturn();
				// Static functions: their frames restore no current object when they are left.
				program.AddFunction(u"Thrower", throwerWriter, thrower, true);
				program.AddFunction(u"Middle", middleWriter, middle, true);
				program.AddFunction(u"Outer", outerWriter, outer, true);
				start = &program.Add(u"Start", startWriter);
				program.Compile();
			}
		};

		std::size_t positionOf(const std::string& text, const char* part)
		{
			return text.find(part);
		}
	}

	TEST(JitCallErrorProgram, ErrorsOfNativesAndFunctorsTravelOutwardsFrameByFrame)
	{
		const struct
		{
			const char* name;
			std::function<void(BytecodeGenerator&)> fail;
			const char* text;
		} throwers[] = {
			{"native", [](BytecodeGenerator& w) { appendFrameErrorNative(w, &throwFromNative); }, "native failure"},
			{"functor", [](BytecodeGenerator& w) { w.WriteCallFunctor(throwingFunctor().Create(), "JitCallError_Throw"); }, "functor failure"},
		};
		for (const auto& thrower : throwers)
		{
			SCOPED_TRACE(thrower.name);
			const std::string text = std::string(thrower.text) + "\n";
			char* const before = g_interpreter.GetPrimaryStack().GetPosition();

			// No handler: the error leaves the run with the script stack trace, innermost first.
			{
				FrameErrorProgram none(thrower.fail, [](JitProgram&, const Label&) { return nullptr; });
				vl::test::LogCapture log;
				s_frameErrorObject.fill(0);
				const std::string error = s_frameErrorObject.Start(none.program.Entry(*none.start));
				EXPECT_EQ(error.substr(0, text.size()), text) << error;
				const std::size_t thrown = positionOf(error, "\nThrower [JIT]"), middle = positionOf(error, "\nMiddle [JIT]"),
								  outer = positionOf(error, "\nOuter [JIT]"), start = positionOf(error, "\nStart [JIT]");
				EXPECT_NE(start, std::string::npos) << error;
				EXPECT_LT(thrown, middle);
				EXPECT_LT(middle, outer);
				EXPECT_LT(outer, start);
				EXPECT_EQ(s_frameErrorObject.Word(0), 0u);
				EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
				EXPECT_TRUE(log.Entries().empty());
			}
			// The caller's cleanup runs once the inner frames are left, then the error goes on to the starter.
			for (const bool interleaved : {false, true})
			{
				SCOPED_TRACE(interleaved ? "interleaved" : "propagating");
				FrameErrorProgram cleaned(thrower.fail, [&](JitProgram& p, const Label&) { return &addCallSiteCleanup(p, 55, nullptr, interleaved); });
				s_frameErrorObject.fill(0);
				const std::string error = s_frameErrorObject.Start(cleaned.program.Entry(*cleaned.start));
				EXPECT_EQ(error.substr(0, text.size()), text) << error;
				EXPECT_EQ(s_frameErrorObject.Word(1), 55u);
				EXPECT_EQ(s_frameErrorObject.Word(0), 0u);
				EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
			}
			// A guarding cleanup logs one warning and the caller goes on at its label; so does its starter.
			{
				FrameErrorProgram guarded(thrower.fail, [](JitProgram& p, const Label& guard) { return &addCallSiteCleanup(p, 56, &guard, false); });
				vl::test::LogCapture log;
				s_frameErrorObject.fill(0);
				EXPECT_EQ(s_frameErrorObject.Start(guarded.program.Entry(*guarded.start)), "");
				EXPECT_EQ(s_frameErrorObject.Word(1), 56u);
				EXPECT_EQ(s_frameErrorObject.Word(0), 2u);
				EXPECT_EQ(s_frameErrorObject.Word(2), 9u);
				EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
				ASSERT_EQ(log.Messages("EVENT").size(), 1u);
				EXPECT_EQ(log.Messages("EVENT")[0].rfind("Warning: Guarded against exception: " + text, 0), 0u) << log.Messages("EVENT")[0];
			}
		}
	}

	TEST(JitCallErrorProgram, ARethrowKeepsThePendingErrorAndAnotherErrorMasksIt)
	{
		const auto rethrowing = [](BytecodeGenerator& w) { appendFrameErrorNative(w, &rethrowSaved); };
		char* const before = g_interpreter.GetPrimaryStack().GetPosition();
		{
			vl::test::LogCapture log;
			FrameErrorProgram same(rethrowing, [](JitProgram& p, const Label&) { return &addCallSiteCleanup(p, 57, nullptr, false, &rethrowSaved); });
			const std::string error = s_frameErrorObject.Start(same.program.Entry(*same.start));
			EXPECT_EQ(error.substr(0, 14), "saved failure\n") << error;
			EXPECT_FALSE(log.Contains("masked"));
			EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
		}
		{
			vl::test::LogCapture log;
			FrameErrorProgram other(rethrowing, [](JitProgram& p, const Label&) { return &addCallSiteCleanup(p, 58, nullptr, false, &throwAnother); });
			const std::string error = s_frameErrorObject.Start(other.program.Entry(*other.start));
			EXPECT_EQ(error.substr(0, 16), "another failure\n") << error;
			EXPECT_TRUE(log.Contains("Exception was masked by rethrow inside exception-handler. Original: saved failure\n"));
			EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
		}
	}

	TEST(JitCallErrorProgram, AnErrorThreeCallsDeepInAnInvokedEntryIsLoggedWithItsTrace)
	{
		JitProgram program;
		CallableAddress first("First"), second("Second"), third("Third"), invoked("Invoked");
		BytecodeGenerator firstWriter, secondWriter, thirdWriter, invokedWriter, startWriter;
		thirdWriter.WritePushIntConst(5);
		thirdWriter.WritePushIntConst(0);
		thirdWriter.WriteModInt();
		thirdWriter.WritePop(4);
		thirdWriter.WriteReturn();
		secondWriter.WriteCall(third, CallType::Script);
		secondWriter.WriteReturn();
		firstWriter.WriteCall(second, CallType::Script);
		firstWriter.WriteReturn();
		invokedWriter.WriteCall(first, CallType::Script);
		invokedWriter.WriteReturn();
		startWriter.WritePushIntConst(3);
		startWriter.WriteCall(invoked, CallType::Static);
		startWriter.WriteStoreWord(test::JitTestObject::Self(0));
		startWriter.WriteReturn();
		program.AddFunction(u"First", firstWriter, first, true);
		program.AddFunction(u"Second", secondWriter, second, true);
		program.AddFunction(u"Third", thirdWriter, third, true);
		program.Link(program.Add(u"Invoked", invokedWriter), invoked);
		const IntermediateEntryFrame& start = program.Add(u"Start", startWriter);
		program.Compile();

		vl::test::LogCapture log;
		s_frameErrorObject.fill(0);
		char* const before = g_interpreter.GetPrimaryStack().GetPosition();
		EXPECT_EQ(s_frameErrorObject.Start(program.Entry(start)), "");
		EXPECT_EQ(s_frameErrorObject.Word(0), 3u);
		EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
		const std::vector<std::string> messages = log.Messages("EVENT");
		ASSERT_EQ(messages.size(), 1u);
		const std::string& message = messages[0];
		EXPECT_EQ(message.rfind("Error: Exception while invoking entry for object '<UNKNOWN>': DivisionByZeroException: Trying to modulo 5 by 0.\n", 0),
				  0u)
			<< message;
		const std::size_t thirdLine = positionOf(message, "\nThird [JIT]"), secondLine = positionOf(message, "\nSecond [JIT]"),
						  firstLine = positionOf(message, "\nFirst [JIT]"), invokedLine = positionOf(message, "\nInvoked [JIT]");
		EXPECT_NE(invokedLine, std::string::npos) << message;
		EXPECT_LT(thirdLine, secondLine);
		EXPECT_LT(secondLine, firstLine);
		EXPECT_LT(firstLine, invokedLine);
	}

	TEST(JitCallErrorProgram, EndlessRecursionEndsAtTheStackLimitAndTheNextRunGoesOn)
	{
		JitProgram program;
		CallableAddress recursive("Recursive");
		BytecodeGenerator recursiveWriter, startWriter, healthyWriter;
		// Locals of 256 bytes per call keep the native frames far below the native stack's size.
		recursiveWriter.WriteAddSpace(256);
		recursiveWriter.WriteCall(recursive, CallType::Script);
		recursiveWriter.WritePop(255);
		recursiveWriter.WritePop(1);
		recursiveWriter.WriteReturn();
		program.AddFunction(u"Recursive", recursiveWriter, recursive, true);
		startWriter.WriteCall(recursive, CallType::Script);
		startWriter.WriteReturn();
		const IntermediateEntryFrame& start = program.Add(u"Start", startWriter);
		healthyWriter.WritePushIntConst(4);
		healthyWriter.WriteStoreWord(test::JitTestObject::Self(0));
		healthyWriter.WriteReturn();
		const IntermediateEntryFrame& healthy = program.Add(u"Healthy", healthyWriter);
		program.Compile();

		s_frameErrorObject.fill(0);
		char* const before = g_interpreter.GetPrimaryStack().GetPosition();
		const std::string error = s_frameErrorObject.Start(program.Entry(start));
		EXPECT_EQ(error.rfind("Stackoverflow during execution of:\n", 0), 0u) << error.substr(0, 200);
		EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
		EXPECT_FALSE(g_interpreter.Start(program.Entry(healthy), 0.5f, s_frameErrorObject.data()));
		EXPECT_EQ(s_frameErrorObject.Word(0), 4u);
	}

	TEST(JitCallErrorProgram, RecursionWithoutLocalsEndsBeforeTheNativeStackRunsOut)
	{
		// Sixteen bytes of script stack per call against a native frame several times that: the native stack would end first.
		JitProgram program;
		CallableAddress recursive("Recursive");
		BytecodeGenerator recursiveWriter, startWriter;
		recursiveWriter.WriteCall(recursive, CallType::Script);
		recursiveWriter.WriteReturn();
		program.AddFunction(u"Recursive", recursiveWriter, recursive, true);
		startWriter.WriteCall(recursive, CallType::Script);
		startWriter.WriteReturn();
		const IntermediateEntryFrame& start = program.Add(u"Start", startWriter);
		program.Compile();

		// On a thread with a small native stack, so that the recursion stays short.
		struct SmallStackRun
		{
			CodeEntry entry;
			std::string error;
			static void* run(void* context)
			{
				auto& self = *static_cast<SmallStackRun*>(context);
				self.error = s_frameErrorObject.Start(self.entry);
				return nullptr;
			}
		} run{program.Entry(start), {}};
		pthread_attr_t attributes;
		ASSERT_EQ(pthread_attr_init(&attributes), 0);
		ASSERT_EQ(pthread_attr_setstacksize(&attributes, 2 * 1024 * 1024), 0);
		pthread_t thread;
		char* const before = g_interpreter.GetPrimaryStack().GetPosition();
		ASSERT_EQ(pthread_create(&thread, &attributes, &SmallStackRun::run, &run), 0);
		pthread_join(thread, nullptr);
		pthread_attr_destroy(&attributes);
		EXPECT_EQ(run.error.rfind("Stackoverflow during execution of:\n", 0), 0u) << run.error.substr(0, 200);
		EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
	}
}
