#include "engine/Event/Bytecode/StackTraceInformation.h"
#include "engine/Event/Compile/CleanupHandlerInformation.h"
#include "engine/Event/Runtime/Interpreter.h"
#include "engine/System/StackTrace.h"
#include "tests/engine/Event/Runtime/RuntimeTestSupport.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace vl::event
{
	namespace
	{
		// The tables stay set in the process-wide interpreter after the test.
		StackTraceInformation& traceTestLines()
		{
			static StackTraceInformation lines;
			return lines;
		}
		CleanupHandlerInformation& traceTestHandlers()
		{
			static CleanupHandlerInformation handlers;
			return handlers;
		}
		const CleanupHandlerInformation& traceTestNoHandlers()
		{
			static const CleanupHandlerInformation none;
			return none;
		}

		// The interpreter's tables are global: the made-up handler addresses
		// must not reach the suites that run code after these.
		struct TraceTestInformationReset
		{
			~TraceTestInformationReset()
			{
				static const StackTraceInformation noLines;
				g_interpreter.SetInformation(noLines, traceTestNoHandlers(), traceTestNoHandlers());
			}
		};

		// A piece of code outside every source file, as generated code is: it
		// calls the native function in its slot (sub rsp, 8; mov rax, f;
		// call rax; add rsp, 8; ret), passing the arguments on.
		class TraceTestCodePage
		{
		public:
			static constexpr std::size_t returnOffset = 16;

			explicit TraceTestCodePage(const void* function)
			{
				m_pPage = static_cast<unsigned char*>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
				if (m_pPage == MAP_FAILED)
					throw std::runtime_error("mmap failed");
				const unsigned char prologue[] = {0x48, 0x83, 0xEC, 0x08, 0x48, 0xB8};
				const unsigned char epilogue[] = {0xFF, 0xD0, 0x48, 0x83, 0xC4, 0x08, 0xC3};
				std::memcpy(m_pPage, prologue, sizeof(prologue));
				std::memcpy(m_pPage + sizeof(prologue), &function, 8);
				std::memcpy(m_pPage + sizeof(prologue) + 8, epilogue, sizeof(epilogue));
				mprotect(m_pPage, size, PROT_READ | PROT_EXEC);
			}
			~TraceTestCodePage() { munmap(m_pPage, size); }
			TraceTestCodePage(const TraceTestCodePage&) = delete;
			TraceTestCodePage& operator=(const TraceTestCodePage&) = delete;

			const unsigned char* Begin() const noexcept { return m_pPage; }
			bool Contains(std::uint64_t address) const noexcept
			{
				const auto begin = reinterpret_cast<std::uintptr_t>(m_pPage);
				return address >= begin && address < begin + size;
			}
			template <class Function>
			Function As() const noexcept
			{
				Function function;
				void* address = m_pPage;
				std::memcpy(&function, &address, sizeof(function));
				return function;
			}

		private:
			static constexpr std::size_t size = 4096;
			unsigned char* m_pPage = nullptr;
		};

		void traceTestDescribe(void* page, std::uint64_t address, sys::StackEntry& entry)
		{
			if (static_cast<const TraceTestCodePage*>(page)->Contains(address))
				entry.description = "Script node [JIT]";
		}

		struct TraceTestResult
		{
			std::string text;
			const StackTraceLine* line = nullptr;
		};

		// Enough native frames between the walk and the code page that the
		// walker's skipped frames never reach it, whatever is inlined.
		int (*volatile g_traceTestNext)(TraceTestResult*, int) = nullptr;
		int traceTestDescend(TraceTestResult* result, int depth)
		{
			if (depth == 0)
			{
				result->line = g_interpreter.AppendFullStackTrace(result->text);
				return 0;
			}
			return g_traceTestNext(result, depth - 1) + 1;
		}
	}

	TEST(InterpreterTraceTest, ExceptionHandlersAreLookedUpByCodeAddress)
	{
		const TraceTestInformationReset reset;
		const auto at = [](std::uintptr_t value) { return reinterpret_cast<const void*>(value); };
		CleanupHandlerInformation& handlers = traceTestHandlers();
		std::uint32_t index = handlers.FindIndex(at(0x100));
		handlers.InsertAt(index, at(0x100), at(0xA1));
		index = handlers.FindIndex(at(0x200));
		handlers.InsertAt(index, at(0x200), at(0xA2));
		g_interpreter.SetInformation(traceTestLines(), handlers, traceTestNoHandlers());

		EXPECT_EQ(g_interpreter.GetExceptionHandlerAddress(at(0xFF)), nullptr);
		EXPECT_EQ(g_interpreter.GetExceptionHandlerAddress(at(0x100)), at(0xA1));
		EXPECT_EQ(g_interpreter.GetExceptionHandlerAddress(at(0x1FF)), at(0xA1));
		EXPECT_EQ(g_interpreter.GetExceptionHandlerAddress(at(0x250)), at(0xA2));
		// Only an interpreting loop registers a current state.
		int lines = 0;
		for (const StackTraceLine* line : g_interpreter.WalkStack())
			lines += line != nullptr;
		EXPECT_EQ(lines, 0);
	}

	TEST(InterpreterTraceTest, FullTraceKeepsScriptFramesAndReturnsTheInnermostLine)
	{
		const TraceTestInformationReset reset;
		g_traceTestNext = &traceTestDescend;
		const TraceTestCodePage page(reinterpret_cast<const void*>(&traceTestDescend));

		StackTraceInformation& table = traceTestLines();
		StackTraceLine line;
		line.sourceName = u"Wait";
		std::int32_t index = static_cast<std::int32_t>(table.GetEntries().Size());
		table.InsertAt(index, page.Begin(), line);
		table.AddBlankLine(page.Begin() + 32);
		g_interpreter.SetInformation(table, traceTestHandlers(), traceTestNoHandlers());

		TraceTestResult unresolved;
		page.As<int (*)(TraceTestResult*, int)>()(&unresolved, 8);
		EXPECT_EQ(unresolved.line, nullptr);
		EXPECT_EQ(unresolved.text.find("[JIT]"), std::string::npos);

		sys::impl::setStackEntryResolver(&traceTestDescribe, const_cast<TraceTestCodePage*>(&page));
		TraceTestResult resolved;
		page.As<int (*)(TraceTestResult*, int)>()(&resolved, 8);
		sys::impl::setStackEntryResolver(nullptr, nullptr);
		ASSERT_NE(resolved.line, nullptr);
		EXPECT_EQ(resolved.line->sourceName, sys::WStringView(u"Wait"));
		EXPECT_EQ(resolved.text, "\nScript node [JIT]");
	}

	TEST(InterpreterTraceTest, FrameWalkFollowsFrameLinksAndContinuations)
	{
		StackTraceInformation table;
		std::int32_t index = 0;
		StackTraceLine lines[3];
		lines[0].sourceName = u"inner";
		lines[1].sourceName = u"middle";
		lines[2].sourceName = u"outer";
		table.InsertAt(index, reinterpret_cast<const void*>(0x1000), lines[0]);
		table.InsertAt(index, reinterpret_cast<const void*>(0x2000), lines[1]);
		table.InsertAt(index, reinterpret_cast<const void*>(0x3000), lines[2]);

		// Frames, innermost first: A's link points into the stack at B (a
		// nested frame base), B's link is a continuation with the caller's
		// frame base C above it, C's link is 0.
		Stack stack(256);
		stack.AddSpace(96);
		char* base = stack.GetPosition();
		char* const a = base + 8;
		char* const b = base + 32;
		char* const c = base + 64;
		const std::uintptr_t continuation = 0x2004;
		std::memcpy(a, &b, 8);
		std::memcpy(b, &continuation, 8);
		std::memcpy(b + 8, &c, 8);
		std::memset(c, 0, 8);

		ExecutionState state;
		state.pStack = &stack;
		state.pFrame = a;
		std::vector<std::u16string> names;
		for (const StackTraceLine* line : InterpreterTestAccess::WalkFrames(table, state, reinterpret_cast<const void*>(0x1008)))
			names.emplace_back(line->sourceName.data(), line->sourceName.size());
		EXPECT_EQ(names, (std::vector<std::u16string>{u"inner", u"middle"}));
	}
}
