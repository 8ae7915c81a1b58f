#include "engine/Event/Jit/JitGenerator.h"
#include "engine/Event/Jit/JitModule.h"
#include "engine/Event/Jit/JitSegment.h"
#include "engine/System/StackTrace.h"
#include "tests/engine/Event/Jit/JitTestSupport.h"
#include "tests/engine/System/ChildProcess.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vl::event
{
	namespace
	{
		using R = JitRegister;
		using test::Linked;
		using test::NativeEntry;
		using test::ScriptStack;

		struct Frame
		{
			std::uint64_t address;
			std::string name;
		};
		std::vector<Frame> s_frames;
		const void* s_stub = nullptr;

		void captureTrace(ExecutionState*)
		{
			s_frames.clear();
			sys::enumStack(
				[](const sys::StackEntry& entry)
				{
					s_frames.push_back({entry.address, std::string(entry.name.Data(), entry.name.Size())});
					return true;
				},
				0);
		}

		void rememberStub(ExecutionState*, const void* stub)
		{
			s_stub = stub;
		}

		[[noreturn]] void throwFromRoutine(ExecutionState*)
		{
			throw std::runtime_error("thrown below generated code");
		}

		// A native frame under the generated one; the work after the call keeps it from being a tail call.
		[[gnu::noinline]] bool callGeneratedCode(NativeEntry entry, ExecutionState* state)
		{
			const bool result = entry(state);
			asm volatile("" ::: "memory");
			return result;
		}

		// Values live across the call sit in callee-saved registers in an
		// optimised build; unwinding through the generated frame must give
		// them back.
		[[gnu::noinline]] std::uint64_t catchAcrossGeneratedCode(NativeEntry entry, ExecutionState* state, std::uint64_t seed)
		{
			const std::uint64_t a = seed * 3, b = seed * 5, c = seed * 7, d = seed * 11, e = seed * 13;
			try
			{
				entry(state);
			}
			catch (const std::runtime_error& error)
			{
				if (std::string(error.what()) == "thrown below generated code")
					return a + b + c + d + e;
			}
			return 0;
		}

		bool contains(const std::string& text, const char* part)
		{
			return text.find(part) != std::string::npos;
		}

		// Checks that the walk went from `inner` through a generated frame into callGeneratedCode.
		void expectWalkThroughGeneratedCode(const IJitSegment& segment)
		{
			std::size_t generated = s_frames.size();
			for (std::size_t i = 0; i < s_frames.size() && generated == s_frames.size(); ++i)
				if (test::inRange(segment, s_frames[i].address))
					generated = i;
			ASSERT_LT(generated, s_frames.size());
			ASSERT_GT(generated, 0u);
			EXPECT_TRUE(contains(s_frames[generated - 1].name, "captureTrace")) << s_frames[generated - 1].name;
			bool reachedCaller = false;
			for (std::size_t i = generated + 1; i < s_frames.size(); ++i)
				reachedCaller = reachedCaller || contains(s_frames[i].name, "callGeneratedCode");
			EXPECT_TRUE(reachedCaller);
		}
	}

	TEST(JitUnwind, StackWalkFromARoutineCrossesTheGeneratedFrame)
	{
		auto module = impl::createJitModule();
		JitGenerator generator(*module);
		IntermediateEntryFrame walk(u"Walk");
		generator.BeginFunction(&walk, 1, 1, 0, 0, 0);
		generator.CopyExecutionState(R::RDI);
		generator.GetEmitter().CallAddress(reinterpret_cast<const void*>(&captureTrace));
		generator.GetEmitter().MovImmediate(0, R::EAX);
		generator.EndFunction();
		Linked linked;
		auto segment = impl::finishJitModule(*module, linked.Callback(), nullptr, nullptr);
		ASSERT_NE(segment, nullptr);

		ScriptStack script;
		s_frames.clear();
		EXPECT_FALSE(callGeneratedCode(linked.Entry(walk), &script.state));
		expectWalkThroughGeneratedCode(*segment);
	}

	TEST(JitUnwind, StackWalkFromAReentryStubCrossesTheGeneratedFrame)
	{
		auto module = impl::createJitModule();
		JitGenerator generator(*module);
		impl::JitEmitter& emit = generator.GetEmitter();
		IntermediateEntryFrame resumable(u"Resumable");
		generator.BeginFunction(&resumable, 1, 1, 0, 0, 0);
		Label* continuation = emit.NewLabel(0);
		// First run: hand out the stub and suspend.
		generator.CopyExecutionState(R::RDI);
		emit.AddDeferredStub(continuation, nullptr, R::RSI);
		emit.CallAddress(reinterpret_cast<const void*>(&rememberStub));
		emit.MovImmediate(1, R::EAX);
		emit.Jump(emit.GetState().exitLabel);
		// Through the stub: continue here.
		emit.BindLabel(continuation);
		generator.CopyExecutionState(R::RDI);
		emit.CallAddress(reinterpret_cast<const void*>(&captureTrace));
		emit.MovImmediate(0, R::EAX);
		generator.EndFunction();
		Linked linked;
		auto segment = impl::finishJitModule(*module, linked.Callback(), nullptr, nullptr);
		ASSERT_NE(segment, nullptr);

		ScriptStack script;
		s_stub = nullptr;
		s_frames.clear();
		EXPECT_TRUE(callGeneratedCode(linked.Entry(resumable), &script.state));
		EXPECT_TRUE(s_frames.empty());
		ASSERT_TRUE(test::inRange(*segment, reinterpret_cast<std::uint64_t>(s_stub)));
		EXPECT_FALSE(callGeneratedCode(reinterpret_cast<NativeEntry>(const_cast<void*>(s_stub)), &script.state));
		expectWalkThroughGeneratedCode(*segment);
	}

	TEST(JitUnwind, ExceptionFromARoutineCrossesTheGeneratedFrame)
	{
		auto module = impl::createJitModule();
		JitGenerator generator(*module);
		impl::JitEmitter& emit = generator.GetEmitter();
		IntermediateEntryFrame throwing(u"Throwing");
		generator.BeginFunction(&throwing, 1, 1, 0, 0, 0);
		// Clobber the callee-saved registers the frame saved, then call the
		// thrower. With RBX cleared the frame holds no execution state, so the
		// exception is not made a script error and passes the frame.
		emit.MovImmediate(0x1234, R::R12);
		emit.MovImmediate(0x5678, R::R13);
		generator.CopyExecutionState(R::RDI);
		emit.MovImmediate(0, R::RBX);
		emit.CallAddress(reinterpret_cast<const void*>(&throwFromRoutine));
		emit.MovImmediate(0, R::EAX);
		generator.EndFunction();
		Linked linked;
		auto segment = impl::finishJitModule(*module, linked.Callback(), nullptr, nullptr);
		ASSERT_NE(segment, nullptr);

		ScriptStack script;
		for (std::uint64_t seed : {1u, 77u})
			EXPECT_EQ(catchAcrossGeneratedCode(linked.Entry(throwing), &script.state, seed), seed * 39);
	}

	TEST(JitUnwind, FaultInGeneratedCodeReachesTheCrashHandler)
	{
		namespace fs = std::filesystem;
		vl::test::TempDir temp;
		const fs::path bin = temp / "Game" / "bin";
		fs::create_directories(bin / "CrashReporter");
		fs::create_symlink(vl::test::helperProgram("vl_test_crash_reporter"), bin / "CrashReporter" / "Corvalane Crash Reporter");
		const fs::path reporterOut = temp / "reporter.txt";
		// AddressSanitizer's own SIGSEGV handler would otherwise take the fault.
		const vl::test::ChildResult result = vl::test::runChild(
			{vl::test::helperProgram("vl_test_engine_event_jit_child"), bin.string()}, bin,
			{"ASAN_OPTIONS=handle_segv=0:handle_abort=0:handle_sigbus=0:detect_leaks=0", "VL_TEST_REPORTER_OUT=" + reporterOut.string()});
		ASSERT_GT(result.pid, 0);
		EXPECT_EQ(result.exitCode, SIGSEGV);
		for (int attempt = 0; attempt < 1000 && !fs::exists(reporterOut); ++attempt)
			std::this_thread::sleep_for(std::chrono::milliseconds(10));

		std::string report;
		for (const fs::directory_entry& folder : fs::directory_iterator(temp / "Game" / "CrashLogs"))
			for (const fs::directory_entry& entry : fs::directory_iterator(folder.path()))
				if (entry.path().extension() == ".dmp")
					report = vl::test::readFileBytes(entry.path());
		ASSERT_FALSE(report.empty());
		const std::size_t stackStart = report.find("\nStack:");
		ASSERT_NE(stackStart, std::string::npos) << report;
		const std::string stack = report.substr(stackStart, report.find("\nMemory map:") - stackStart);
		// The faulting frame is the generated one; the native frames that
		// called it follow, runGeneratedCode first, then main and the C library's start.
		const std::size_t generated = stack.find("(generated code)");
		ASSERT_NE(generated, std::string::npos) << stack;
		const std::size_t next = stack.find("\n0x", generated);
		ASSERT_NE(next, std::string::npos) << stack;
		const std::uint64_t returnAddress = std::stoull(stack.substr(next + 3, 16), nullptr, 16);
		const std::string log = vl::test::readFileBytes(fs::directory_iterator(temp / "Game" / "CrashLogs")->path() / "Output.txt");
		const std::size_t logged = log.find("runGeneratedCode at ");
		ASSERT_NE(logged, std::string::npos) << log;
		const std::uint64_t callerStart = std::stoull(log.substr(logged + 20));
		EXPECT_GT(returnAddress, callerStart) << stack;
		EXPECT_LT(returnAddress, callerStart + 64) << stack;
		EXPECT_NE(stack.find("\n0x", stack.find("\n0x", next + 1) + 1), std::string::npos) << stack;
	}

	// A call to address 0 leaves no frame the unwinder can read at the fault:
	// the walk from there faults itself, and the crash log and the report
	// are written all the same.
	TEST(JitUnwind, CallToAddressZeroInGeneratedCodeStillWritesTheCrashLog)
	{
		namespace fs = std::filesystem;
		vl::test::TempDir temp;
		const fs::path bin = temp / "Game" / "bin";
		fs::create_directories(bin);
		const vl::test::ChildResult result = vl::test::runChild(
			{vl::test::helperProgram("vl_test_engine_event_jit_child"), bin.string(), "jump-to-zero"}, bin,
			{"ASAN_OPTIONS=handle_segv=0:handle_abort=0:handle_sigbus=0:detect_leaks=0"});
		ASSERT_GT(result.pid, 0);
		EXPECT_EQ(result.exitCode, SIGSEGV);

		ASSERT_TRUE(fs::exists(temp / "Game" / "CrashLogs"));
		const fs::path folder = fs::directory_iterator(temp / "Game" / "CrashLogs")->path();
		const std::string log = vl::test::readFileBytes(folder / "Output.txt");
		EXPECT_NE(log.find("Caught signal 'SIGSEGV' (11)."), std::string::npos) << log;
		std::string report;
		for (const fs::directory_entry& entry : fs::directory_iterator(folder))
			if (entry.path().extension() == ".dmp")
				report = vl::test::readFileBytes(entry.path());
		ASSERT_FALSE(report.empty());
		EXPECT_NE(report.find("RIP  0x0000000000000000"), std::string::npos) << report;
		EXPECT_NE(report.find("\nMemory map:\n"), std::string::npos) << report;
	}
}
