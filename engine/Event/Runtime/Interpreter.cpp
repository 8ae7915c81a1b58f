#include "engine/Event/Runtime/Interpreter.h"

#include "engine/Event/Bytecode/StackTraceInformation.h"
#include "engine/Event/Compile/CleanupHandlerInformation.h"
#include "engine/Event/Jit/JitExceptions.h"
#include "engine/Event/Log.h"
#include "engine/Event/Runtime/MultiplexYieldState.h"
#include "engine/Event/Runtime/StaticSectionData.h"
#include "engine/Event/Runtime/StaticSectionObject.h"
#include "engine/System/StackTrace.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/StringConversion.h"

#include <cstring>

namespace vl::event
{
	Interpreter g_interpreter;

	namespace
	{
		constexpr std::uint32_t initialStaticSectionRoom = 256;

		const char* entryTypeWord(EntryType type) noexcept
		{
			switch (type)
			{
			case EntryType::Invoking:
				return "invoking";
			case EntryType::Resuming:
				return "resuming";
			case EntryType::Interrupting:
				return "interrupting";
			}
			return "invoking";
		}

		ExecutionState makeEntryState(Stack& stack, char* entryFrame, char* frame, void* object, float dt, MultiplexYieldState* multiplex,
			StaticSectionObject** sections, YieldState* yieldState) noexcept
		{
			ExecutionState state;
			state.pStack = &stack;
			state.pFrame = frame;
			state.pThis = object;
			state.dt = dt;
			state.pMultiplexState = multiplex;
			state.ppStaticSections = sections;
			state.pYieldState = yieldState;
			state.pEntryFrame = entryFrame;
			return state;
		}

		// A pending error that the state still holds when generated code is
		// left (the code gave up on it) is freed with the state.
		struct PendingErrorRelease
		{
			ExecutionState& state;
			~PendingErrorRelease()
			{
				delete state.pException;
				state.pException = nullptr;
			}
		};

		// Script errors leave generated code as the pending error thrown out of
		// the outermost frame, or forwarded past it when the handler code of the
		// failing position gave no resume address; then a framed entry's stack
		// goes back to where the run began.
		template <class Call>
		auto callGeneratedCode(ExecutionState& state, bool framed, Call&& call)
		{
			PendingErrorRelease release{state};
			try
			{
				return call();
			}
			catch (const impl::PendingRuntimeError& error)
			{
				throw RuntimeException(*error);
			}
			catch (const impl::JitForwardedError&)
			{
				if (framed)
					state.pStack->SetPosition(state.pEntryFrame + 8);
				const impl::PendingRuntimeError pending(state.pException);
				state.pException = nullptr;
				if (!pending)
					throw RuntimeException(nullptr, "Script error without a pending exception.", nullptr);
				throw RuntimeException(*pending);
			}
		}
	}

	Interpreter::Interpreter() : m_primaryStack(Stack::DEFAULT_SIZE), m_pCtorStack(&m_primaryStack)
	{
		m_vStaticSections.Reserve(initialStaticSectionRoom);
	}

	Interpreter::~Interpreter()
	{
		while (!m_vYieldStacks.IsEmpty())
			m_vYieldStacks.PopBack();
	}

	bool Interpreter::Run(CodeEntry entry, void* object, float dt, char* entryFrame, char* frame, MultiplexYieldState* multiplex, Stack& stack,
		YieldState* state)
	{
		ExecutionState executionState =
			makeEntryState(stack, entryFrame, frame, object, dt, multiplex, m_vStaticSections.Data(), state);
		return callGeneratedCode(executionState, true, [&] { return entry(&executionState); });
	}

	bool Interpreter::StartRun(CodeEntry entry, void* object, float dt, Stack& stack, YieldState* state)
	{
		stack.Push<std::uint64_t>(0);
		char* const frame = stack.GetPosition();
		return Run(entry, object, dt, frame, frame, nullptr, stack, state);
	}

	void Interpreter::CallTriggerHandlers(const CodeEntry* entries, std::uint32_t count, sys::WStringView declaration, float argument)
	{
		std::uint32_t index = 0;
		CallTriggerOnEach([&]() noexcept { return index < count ? TriggerRun{entries[index++], nullptr} : TriggerRun{}; }, 0.0f,
			declaration, argument);
	}

	void Interpreter::RethrowRunError(ExecutionState& state)
	{
		// The handled error takes the way of any other run's.
		callGeneratedCode(state, true, []() -> bool { throw; });
		__builtin_unreachable();
	}

	void Interpreter::ReleasePendingError(ExecutionState& state) noexcept
	{
		delete state.pException;
		state.pException = nullptr;
	}

	void Interpreter::CallCtor(CodeEntry entry, void* object)
	{
		StartRun(entry, object, 0.0f, *m_pCtorStack, nullptr);
	}

	void Interpreter::CallEntry(CodeEntry entry, void* object, const ExecutionState& state)
	{
		try
		{
			StartRun(entry, object, state.dt, *state.pStack, nullptr);
		}
		catch (const RuntimeException& error)
		{
			LogEntryException(object, error, EntryType::Invoking);
		}
	}

	void Interpreter::CallDelegate(const DelegateSlot& set, const ExecutionState& state)
	{
		// An entry may change this very delegate: call the entries as they
		// stood before the first call.
		DelegateEntry entries[255];
		const std::uint8_t count = set.Size();
		if (count)
			std::memcpy(entries, set.begin(), sizeof(DelegateEntry) * count);
		for (std::uint8_t i = 0; i < count; i++)
			CallEntry(entries[i].pEntry, entries[i].pObject, state);
	}

	void Interpreter::CallGeneric(CodeEntry entry, float dt, void* object, Stack& stack)
	{
		stack.Push<std::uint64_t>(0);
		try
		{
			StartRun(entry, object, dt, stack, nullptr);
		}
		catch (...)
		{
			stack.Drop<8>();
			throw;
		}
		stack.Drop<8>();
	}

	void Interpreter::CallGenericYielding(CodeEntry entry, float dt, void* object, YieldState& state)
	{
		if (!CallGenericYieldingHeld(entry, dt, object, state))
			HandoverYieldStack(state.stack);
	}

	bool Interpreter::CallGenericYieldingHeld(CodeEntry entry, float dt, void* object, YieldState& state)
	{
		try
		{
			state.stack.Push<std::uint64_t>(0);
			return StartRun(entry, object, dt, state.stack, &state);
		}
		catch (...)
		{
			HandoverYieldStack(state.stack);
			throw;
		}
	}

	// A generic entry pushes no frame word of its own: its entry frame lies
	// one word below the top, so that the run ends with the top where it was.
	void Interpreter::CallGenericJIT(GenericCodeEntry entry, float dt, void* object, const void* const* arguments, const void* userData)
	{
		char* const frame = m_primaryStack.GetPosition();
		ExecutionState state = makeEntryState(m_primaryStack, frame - 8, frame, object, dt, nullptr, m_vStaticSections.Data(), nullptr);
		state.pUserData = userData;
		try
		{
			callGeneratedCode(state, false, [&] { return entry(&state, arguments); });
		}
		catch (...)
		{
			m_primaryStack.SetPosition(frame);
			throw;
		}
	}

	bool Interpreter::CallGenericEntryJIT(GenericCodeEntry entry, float dt, void* object, const void* const* arguments)
	{
		char* const frame = m_primaryStack.GetPosition();
		ExecutionState state = makeEntryState(m_primaryStack, frame - 8, frame, object, dt, nullptr, m_vStaticSections.Data(), nullptr);
		try
		{
			return callGeneratedCode(state, false, [&] { return entry(&state, arguments); });
		}
		catch (...)
		{
			m_primaryStack.SetPosition(frame);
			throw;
		}
	}

	void Interpreter::CallGenericYieldingJIT(GenericCodeEntry entry, float dt, void* object, YieldState& yieldState, const void* const* arguments,
		const void* userData)
	{
		yieldState.stack = AquireYieldStack();
		char* const frame = yieldState.stack.GetPosition();
		ExecutionState state = makeEntryState(yieldState.stack, frame - 8, frame, object, dt, nullptr, m_vStaticSections.Data(), &yieldState);
		state.pUserData = userData;
		bool suspended;
		try
		{
			suspended = callGeneratedCode(state, false, [&] { return entry(&state, arguments); });
		}
		catch (...)
		{
			HandoverYieldStack(yieldState.stack);
			throw;
		}
		if (!suspended)
			HandoverYieldStack(yieldState.stack);
	}

	void Interpreter::Resume(YieldState& state, float dt)
	{
		if (!ResumeHeld(state, dt))
			HandoverYieldStack(state.stack);
	}

	bool Interpreter::ResumeHeld(YieldState& state, float dt)
	{
		bool suspended;
		try
		{
			suspended = Run(state.pResume, state.pThis, dt, state.pEntryFrame, state.pFrame, state.pMultiplexState, state.stack, &state);
		}
		catch (const RuntimeException& error)
		{
			LogEntryException(state.pThis, error, EntryType::Resuming);
			HandoverYieldStack(state.stack);
			state.pResume = nullptr;
			throw;
		}
		if (!suspended)
			state.pResume = nullptr;
		return suspended;
	}

	void Interpreter::ResumeGeneric(YieldState& yieldState, float dt, const void* userData)
	{
		ExecutionState state = makeEntryState(yieldState.stack, yieldState.pEntryFrame, yieldState.pFrame, yieldState.pThis, dt,
			yieldState.pMultiplexState, m_vStaticSections.Data(), &yieldState);
		state.pUserData = userData;
		bool suspended;
		try
		{
			suspended = callGeneratedCode(state, false, [&] { return yieldState.pResume(&state); });
		}
		catch (...)
		{
			HandoverYieldStack(yieldState.stack);
			yieldState.pResume = nullptr;
			throw;
		}
		if (!suspended)
		{
			HandoverYieldStack(yieldState.stack);
			yieldState.pResume = nullptr;
		}
	}

	void Interpreter::Interrupt(YieldState& state) noexcept
	{
		try
		{
			Run(GetStoredInterruptAddress(state.pResume), state.pThis, 0.0f, state.pEntryFrame, state.pFrame, state.pMultiplexState, state.stack,
				nullptr);
		}
		catch (const RuntimeException& error)
		{
			LogEntryException(state.pThis, error, EntryType::Interrupting);
		}
		catch (const std::exception& error)
		{
			// Generated code lets nothing else out; this must not leave a destructor.
			Log::Error(nullptr, "Exception while interrupting entry for object '<UNKNOWN>': {}<UNKNOWN TRACE>", error.what());
		}
		state.pResume = nullptr;
		HandoverYieldStack(state.stack);
	}

	CodeEntry Interpreter::GetStoredInterruptAddress(CodeEntry resume) noexcept
	{
		CodeEntry routine;
		std::memcpy(&routine, reinterpret_cast<const char*>(resume) - 16, sizeof(routine));
		return routine;
	}

	Stack Interpreter::AquireYieldStack()
	{
		if (m_vYieldStacks.IsEmpty())
			return Stack(YIELD_STACK_SIZE);
		Stack stack = std::move(m_vYieldStacks.Back());
		m_vYieldStacks.PopBack();
		return stack;
	}

	void Interpreter::HandoverYieldStack(Stack& stack)
	{
		if (!stack)
			return;
		stack.Clear();
		m_vYieldStacks.EmplaceBack(std::move(stack));
	}

	void Interpreter::SetStaticSection(StaticSectionObject& section) noexcept
	{
		m_vStaticSections[section.GetDefinition().GetID().GetIndex()] = &section;
	}

	LargeYieldStateStorage& Interpreter::GetStaticFrameStorage(std::uint32_t index) noexcept
	{
		return m_vStaticSections[index]->GetFrameStorage();
	}

	void Interpreter::ResizeStaticSections(std::uint32_t count)
	{
		m_vStaticSections.Reserve(count);
		m_vStaticSections.Resize(count, nullptr);
	}

	void Interpreter::SetInformation(const StackTraceInformation& stackTrace, const CleanupHandlerInformation& exceptionHandlers,
		const CleanupHandlerInformation& interruptHandlers) noexcept
	{
		m_pStackTraceInformation = &stackTrace;
		m_pExceptionHandlers = &exceptionHandlers;
		m_pInterruptHandlers = &interruptHandlers;
	}

	const void* Interpreter::GetExceptionHandlerAddress(const void* address) const noexcept
	{
		return m_pExceptionHandlers ? m_pExceptionHandlers->FindHandler(address) : nullptr;
	}

	template <class Text>
	const StackTraceLine* Interpreter::AppendScriptFrames(Text& text) const
	{
		// Frames of generated code carry the description their resolver gave;
		// no other frame is named.
		const StackTraceLine* line = nullptr;
		bool first = true;
		sys::enumGeneratedStack(
			[&](const sys::StackEntry& entry)
			{
				if (entry.description.empty())
					return true;
				if (first && m_pStackTraceInformation)
					line = m_pStackTraceInformation->FindLine(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(entry.address)));
				first = false;
				sys::appendStackEntry(text, entry);
				return true;
			},
			1);
		return line;
	}

	const StackTraceLine* Interpreter::AppendFullStackTrace(std::string& text) const
	{
		return AppendScriptFrames(text);
	}

	const StackTraceLine* Interpreter::AppendFullStackTrace(std::u16string& text) const
	{
		return AppendScriptFrames(text);
	}

	sys::Generator<const StackTraceLine*> Interpreter::WalkStack() const
	{
		if (!m_pCurrentState || !m_pStackTraceInformation)
			co_return;
		// The interpreting loop that would register the state also knows its code position.
		for (const StackTraceLine* line : WalkFrames(*m_pStackTraceInformation, *m_pCurrentState, nullptr))
			co_yield line;
	}

	sys::Generator<const StackTraceLine*> Interpreter::WalkFrames(const StackTraceInformation& information, const ExecutionState& state,
		const void* position)
	{
		if (position)
			co_yield information.FindLineUnchecked(position);
		const char* frame = state.pFrame;
		while (frame)
		{
			std::uintptr_t word;
			std::memcpy(&word, frame, sizeof(word));
			if (word == 0)
				co_return;
			const char* const target = reinterpret_cast<const char*>(word);
			if (state.pStack->IsInStack(target))
			{
				frame = target;
				continue;
			}
			// A continuation address; the caller's frame base lies above it.
			co_yield information.FindLineUnchecked(target);
			std::memcpy(&frame, frame + 8, sizeof(frame));
		}
	}

	void Interpreter::LogEntryException(const void*, const RuntimeException& error, EntryType type) const
	{
		std::string message = sys::format("Exception while {} entry for object '{}': {}", entryTypeWord(type), "<UNKNOWN>", error.what());
		if (type == EntryType::Invoking)
			AppendFullStackTrace(message);
		else
			message += "<UNKNOWN TRACE>";
		Log::Error(nullptr, "{}", message);
	}

	void Interpreter::LogTriggerError(const RuntimeException& error, sys::WStringView declaration)
	{
		Log::Error(nullptr, "Exception while executing trigger '{}':\n\n{}", sys::toUtf8(declaration), error.what());
	}

	namespace
	{
		// Moves the entry's frame (`length` bytes on the stack) onto a stack
		// of its own, kept in the storage's slot, unless that slot is busy.
		template <class Storage, class Slot>
		bool beginYieldFrameIn(ExecutionState& state, Storage& storage, Slot slot, std::uint32_t length)
		{
			if (storage.IsActive(slot))
			{
				state.pStack->Drop<8>();
				return false;
			}
			Stack stack = g_interpreter.AquireYieldStack();
			stack.AddSpace(length);
			std::memcpy(stack.GetPosition(), state.pStack->GetPosition(), length);
			state.pFrame = state.pEntryFrame = stack.GetPosition();
			state.pStack->Drop<8>();
			YieldState& yieldState = storage.StoreNewFrame(slot, std::move(stack));
			state.pStack = &yieldState.stack;
			state.pYieldState = &yieldState;
			state.pFrameStorage = &storage;
			return true;
		}
	}

	bool Interpreter::BeginYieldFrame(const ExecutionState& constState, YieldStateStorage& storage, std::uint8_t slot, std::uint32_t length)
	{
		return beginYieldFrameIn(const_cast<ExecutionState&>(constState), storage, slot, length);
	}

	bool Interpreter::BeginStaticYieldFrame(const ExecutionState& constState, LargeYieldStateStorage& storage, std::uint32_t slot,
		std::uint32_t length)
	{
		return beginYieldFrameIn(const_cast<ExecutionState&>(constState), storage, slot, length);
	}

	void Interpreter::ReleaseYieldFrame(const ExecutionState& state) noexcept
	{
		if (!state.pFrameStorage)
			return;
		g_interpreter.HandoverYieldStack(state.pYieldState->stack);
		static_cast<YieldStateStorage*>(state.pFrameStorage)->RemoveNewFrame(*state.pYieldState);
	}

	void Interpreter::ReleaseStaticYieldFrame(const ExecutionState& state) noexcept
	{
		if (!state.pFrameStorage)
			return;
		g_interpreter.HandoverYieldStack(state.pYieldState->stack);
		static_cast<LargeYieldStateStorage*>(state.pFrameStorage)->RemoveNewFrame(*state.pYieldState);
	}
}
