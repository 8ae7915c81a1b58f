#pragma once
// The process-wide manager of script code entries: it builds the execution
// state, calls generated code on the right script stack, keeps the primary
// stack, the pool of stacks for suspended frames and the static-section
// table, and turns script errors into log lines or exceptions as each caller
// needs. Scripts always run as generated machine code; there is no
// interpreting loop.

#include "engine/Event/Runtime/DelegateEntry.h"
#include "engine/Event/Runtime/ExecutionState.h"
#include "engine/Event/Runtime/RuntimeException.h"
#include "engine/Event/Runtime/Stack.h"
#include "engine/Event/Runtime/YieldState.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/Generator.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

namespace vl::event
{
	class StaticSectionObject;
	class StackTraceInformation;
	class CleanupHandlerInformation;
	struct StackTraceLine;

	// A generic entry receives the caller's argument pointers.
	using GenericCodeEntry = bool (*)(ExecutionState* state, const void* const* arguments);

	enum class EntryType : std::uint8_t
	{
		Invoking,
		Resuming,
		Interrupting,
	};

	class Interpreter
	{
	public:
		static constexpr std::uint32_t YIELD_STACK_SIZE = 0x4000;

		Interpreter();
		Interpreter(const Interpreter&) = delete;
		Interpreter& operator=(const Interpreter&) = delete;
		~Interpreter();

		void CallCtor(CodeEntry entry, void* object);
		void CallGeneric(CodeEntry entry, float dt, void* object, Stack& stack);
		void CallGenericYielding(CodeEntry entry, float dt, void* object, YieldState& state);
		void CallGenericJIT(GenericCodeEntry entry, float dt, void* object, const void* const* arguments, const void* userData);
		bool CallGenericEntryJIT(GenericCodeEntry entry, float dt, void* object, const void* const* arguments);
		void CallGenericYieldingJIT(GenericCodeEntry entry, float dt, void* object, YieldState& state, const void* const* arguments,
			const void* userData);
		void Resume(YieldState& state, float dt);
		// CallGenericYielding and Resume for a caller that reads what a finished
		// run left on the yield state's stack: a run that ends keeps the stack
		// (the caller hands it back), a failed one hands it back as the others
		// do. True when the run suspended.
		bool CallGenericYieldingHeld(CodeEntry entry, float dt, void* object, YieldState& state);
		bool ResumeHeld(YieldState& state, float dt);
		void ResumeGeneric(YieldState& state, float dt, const void* userData);
		void Interrupt(YieldState& state) noexcept;

		Stack AquireYieldStack();
		void HandoverYieldStack(Stack& stack);
		Stack& GetPrimaryStack() noexcept { return m_primaryStack; }
		// Constructor code of objects made while a script runs goes below that script's data.
		void SetCtorStack(Stack& stack) noexcept { m_pCtorStack = &stack; }
		Stack& GetCtorStack() noexcept { return *m_pCtorStack; }

		// Into the slot of the section's definition's index.
		void SetStaticSection(StaticSectionObject& section) noexcept;
		StaticSectionObject& GetStaticSection(std::uint32_t index) noexcept { return *m_vStaticSections[index]; }
		sys::ArrayView<StaticSectionObject* const, std::uint32_t> GetStaticSections() const noexcept { return m_vStaticSections; }
		bool HasStaticSection(std::uint32_t index) const noexcept { return m_vStaticSections[index] != nullptr; }
		void RemoveStaticSection(std::uint32_t index) noexcept { m_vStaticSections[index] = nullptr; }
		void ResizeStaticSections(std::uint32_t count);
		LargeYieldStateStorage& GetStaticFrameStorage(std::uint32_t index) noexcept;
		std::uint32_t GetStaticSectionCapacity() const noexcept { return m_vStaticSections.Capacity(); }

		// The linked code's lookup tables (not owned): code address to
		// stack-trace line, to exception handler and to interrupt routine.
		void SetInformation(const StackTraceInformation& stackTrace, const CleanupHandlerInformation& exceptionHandlers,
			const CleanupHandlerInformation& interruptHandlers) noexcept;
		// The handler routine covering the code address; null when none does.
		const void* GetExceptionHandlerAddress(const void* address) const noexcept;

		// Appends the script frames of the current native call stack; the
		// innermost one's line (null: none known).
		const StackTraceLine* AppendFullStackTrace(std::string& text) const;
		const StackTraceLine* AppendFullStackTrace(std::u16string& text) const;

		// The lines of the current execution state's frame chain. Only an
		// interpreting loop registers a current state, and none is built, so
		// the sequence is empty.
		sys::Generator<const StackTraceLine*> WalkStack() const;

		// Starts an entry on the primary stack without a yield state; script
		// errors pass to the caller. True means the entry suspended.
		bool Start(CodeEntry entry, float dt, void* object) { return StartRun(entry, object, dt, m_primaryStack, nullptr); }
		// The same with arguments pushed first, the first deepest; they are
		// popped again when the run returns and also when it throws.
		template <class... Args>
		bool StartWithArguments(CodeEntry entry, float dt, void* object, const Args&... args)
		{
			char* const before = m_primaryStack.GetPosition();
			try
			{
				(m_primaryStack.Push(args), ...);
				const bool suspended = StartRun(entry, object, dt, m_primaryStack, nullptr);
				m_primaryStack.SetPosition(before);
				return suspended;
			}
			catch (...)
			{
				m_primaryStack.SetPosition(before);
				throw;
			}
		}
		bool RunWithFloatArgument(CodeEntry entry, float dt, void* object, float value)
		{
			return StartWithArguments(entry, dt, object, value);
		}

		// Runs a trigger entry with its arguments as StartWithArguments does.
		// A script error is logged with the trigger's declaration text and
		// reports false.
		template <class... Args>
		bool CallTrigger(CodeEntry entry, void* object, float dt, sys::WStringView declaration, const Args&... args)
		{
			try
			{
				return StartWithArguments(entry, dt, object, args...);
			}
			catch (const RuntimeException& error)
			{
				LogTriggerError(error, declaration);
				return false;
			}
		}
		static void LogTriggerError(const RuntimeException& error, sys::WStringView declaration);
		// Runs every entry of a trigger's handler list in list order, each as
		// CallTrigger runs one with the 4-byte argument (each entry finds it
		// as pushed, whatever an earlier one wrote there): a script error is
		// logged and the next entry still runs, other errors pass on with the
		// stack back where it was. The runs share one argument push and the
		// entry sequence is inlined into the loop, since static sections run
		// their update handlers this way every tick.
		void CallTriggerHandlers(const CodeEntry* entries, std::uint32_t count, sys::WStringView declaration, float argument);

		// One run of CallTriggerOnEach: the entry and the object it runs on.
		struct TriggerRun
		{
			CodeEntry entry = nullptr;
			void* object = nullptr;
		};
		// Runs a trigger on object after object, each run as CallTrigger runs
		// one with the 4-byte argument: `next()` gives the next run (a null
		// entry when none is left) and is asked only once the run before it
		// has returned, so it sees what that run changed. A script error is
		// logged with the declaration text and the next object still runs;
		// other errors (`next()`'s own too) pass on with the stack back where
		// it was. The room for the argument and the frame link is taken once
		// and each run rewrites both, with the entry's call inlined into the
		// loop, since the entity update passes run their scripts this way
		// every tick.
		template <class Next>
		void CallTriggerOnEach(Next&& next, float dt, sys::WStringView declaration, float argument)
		{
			char* const before = m_primaryStack.GetPosition();
			char* const frame = TakeTriggerRoom(before, Stack::SlotSize<float>());
			char* const arguments = frame + 8;
			try
			{
				for (TriggerRun run = next(); run.entry; run = next())
				{
					std::memcpy(arguments, &argument, sizeof(argument));
					std::memset(frame, 0, 8);
					m_primaryStack.SetPosition(frame);
					try
					{
						RunOnPrimaryStack(run.entry, run.object, dt, frame);
					}
					catch (const RuntimeException& error)
					{
						m_primaryStack.SetPosition(arguments);
						LogTriggerError(error, declaration);
					}
				}
			}
			catch (...)
			{
				m_primaryStack.SetPosition(before);
				throw;
			}
			m_primaryStack.SetPosition(before);
		}

		// Native routines that generated code calls.
		static bool BeginYieldFrame(const ExecutionState& state, YieldStateStorage& storage, std::uint8_t slot, std::uint32_t length);
		static bool BeginStaticYieldFrame(const ExecutionState& state, LargeYieldStateStorage& storage, std::uint32_t slot,
			std::uint32_t length);
		// At the return of a yielding entry: frees the slot when this run began the frame.
		static void ReleaseYieldFrame(const ExecutionState& state) noexcept;
		static void ReleaseStaticYieldFrame(const ExecutionState& state) noexcept;

		// Entry and delegate calls of generated code: the called code runs on
		// the caller's stack below its live data; errors are logged, never passed on.
		void CallEntry(CodeEntry entry, void* object, const ExecutionState& state);
		void CallDelegate(const DelegateSlot& set, const ExecutionState& state);

	private:
		// Room for arguments of `size` bytes and a frame link below the
		// position `before`; the new frame base. On overflow the position
		// stays at `before`.
		char* TakeTriggerRoom(char* before, std::uint32_t size)
		{
			try
			{
				m_primaryStack.AddSpace(size + 8);
			}
			catch (...)
			{
				m_primaryStack.SetPosition(before);
				throw;
			}
			return m_primaryStack.GetPosition();
		}
		// Run for an entry whose frame base and entry frame are `frame` on the
		// primary stack, without yield state, for the loops that inline it.
		bool RunOnPrimaryStack(CodeEntry entry, void* object, float dt, char* frame)
		{
			ExecutionState state;
			state.pStack = &m_primaryStack;
			state.pFrame = frame;
			state.pThis = object;
			state.dt = dt;
			state.ppStaticSections = m_vStaticSections.Data();
			state.pEntryFrame = frame;
			bool suspended;
			try
			{
				suspended = entry(&state);
			}
			catch (...)
			{
				RethrowRunError(state);
			}
			if (state.pException) [[unlikely]]
				ReleasePendingError(state);
			return suspended;
		}
		// Inside a handler of an error that left generated code: passes it on
		// as Run does (script errors as RuntimeException) and frees the
		// pending error the state still holds.
		[[noreturn]] static void RethrowRunError(ExecutionState& state);
		static void ReleasePendingError(ExecutionState& state) noexcept;

		bool StartRun(CodeEntry entry, void* object, float dt, Stack& stack, YieldState* state);
		bool Run(CodeEntry entry, void* object, float dt, char* entryFrame, char* frame, MultiplexYieldState* multiplex, Stack& stack,
			YieldState* state);
		// Optional reference form of Run; not built.
		bool RunInterpret(CodeEntry entry, void* object, float dt, char* entryFrame, char* frame, MultiplexYieldState* multiplex, Stack& stack,
			YieldState* state);
		static CodeEntry GetStoredInterruptAddress(CodeEntry resume) noexcept;
		// The line of the code position, then the line of each continuation
		// address up the frame chain from the state's frame base.
		static sys::Generator<const StackTraceLine*> WalkFrames(const StackTraceInformation& information, const ExecutionState& state,
			const void* position);
		template <class Text>
		const StackTraceLine* AppendScriptFrames(Text& text) const;
		void LogEntryException(const void* object, const RuntimeException& error, EntryType type) const;
		friend struct InterpreterTestAccess;

		Stack m_primaryStack;
		sys::Vector<Stack, std::uint32_t> m_vYieldStacks;
		ExecutionState* m_pCurrentState = nullptr;
		sys::Vector<StaticSectionObject*, std::uint32_t> m_vStaticSections;
		Stack* m_pCtorStack = nullptr;
		const StackTraceInformation* m_pStackTraceInformation = nullptr;
		const CleanupHandlerInformation* m_pExceptionHandlers = nullptr;
		const CleanupHandlerInformation* m_pInterruptHandlers = nullptr;
	};

	extern Interpreter g_interpreter;
}
