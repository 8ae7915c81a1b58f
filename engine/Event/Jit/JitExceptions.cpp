#include "engine/Event/Jit/JitExceptions.h"

#include "engine/Event/Jit/JitBuffer.h"
#include "engine/Event/Jit/JitUnwind.h"
#include "engine/Event/Log.h"
#include "engine/Event/Runtime/ExecutionState.h"
#include "engine/Event/Runtime/Interpreter.h"
#include "engine/Event/Runtime/RuntimeException.h"
#include "engine/Event/Runtime/Stack.h"
#include "engine/Event/Runtime/StackOverflowException.h"

#include <cxxabi.h>
#include <unwind.h>

#include <cstddef>
#include <cstring>
#include <exception>
#include <typeinfo>

namespace vl::event::impl
{
	namespace
	{
		constexpr std::uint64_t kCxxException = 0x474E5543432B2B00; // "GNUCC++\0"
		constexpr std::uint64_t kCxxDependentException = 0x474E5543432B2B01; // "GNUCC++\1", from std::rethrow_exception

		// The C++ ABI's header in front of every thrown object; only the
		// thrown type is read, the header ends with the unwinder's record.
		struct CxxExceptionHeader
		{
			std::type_info* exceptionType;
			void (*exceptionDestructor)(void*);
			void (*unexpectedHandler)();
			void (*terminateHandler)();
			void* nextException;
			int handlerCount;
			int handlerSwitchValue;
			const unsigned char* actionRecord;
			const unsigned char* languageSpecificData;
			std::uintptr_t catchTemp;
			void* adjustedPtr;
			_Unwind_Exception unwindHeader;
		};

		const CxxExceptionHeader* headerOf(const _Unwind_Exception* exception) noexcept
		{
			return reinterpret_cast<const CxxExceptionHeader*>(reinterpret_cast<const char*>(exception) -
															   offsetof(CxxExceptionHeader, unwindHeader));
		}

		const std::type_info* thrownType(const _Unwind_Exception* exception) noexcept
		{
			const CxxExceptionHeader* header = headerOf(exception);
			if (exception->exception_class == kCxxDependentException)
			{
				// The dependent header holds the primary object where the type stands.
				const auto* primary = static_cast<const _Unwind_Exception*>(static_cast<const void*>(header->exceptionType)) - 1;
				header = headerOf(primary);
			}
			return header->exceptionType;
		}

		// The thrown object follows its header; a dependent header (made by
		// std::rethrow_exception) points at the primary object instead.
		const void* thrownObject(const _Unwind_Exception* exception) noexcept
		{
			if (exception->exception_class == kCxxDependentException)
				return headerOf(exception)->exceptionType;
			return exception + 1;
		}

		bool isLeavingRun(const _Unwind_Exception* exception) noexcept
		{
			const std::type_info* type = thrownType(exception);
			return type && *type == typeid(PendingRuntimeError);
		}

		const JitUnwindRecord* recordOf(_Unwind_Context* context) noexcept
		{
			return static_cast<const JitUnwindRecord*>(reinterpret_cast<const void*>(_Unwind_GetLanguageSpecificData(context)));
		}

		// The failing code address: a return address minus one, so that a call
		// that ends an instruction's code is looked up in that instruction.
		std::uintptr_t codeAddressOf(_Unwind_Context* context) noexcept
		{
			int beforeInstruction = 0;
			const std::uintptr_t ip = _Unwind_GetIPInfo(context, &beforeInstruction);
			return beforeInstruction ? ip : ip - 1;
		}

		void logMasked(const RuntimeException& pending)
		{
			Log::Warning(nullptr, "Exception was masked by rethrow inside exception-handler. Original: {}", pending.what());
		}

		// The outermost frame of a run: the stack goes back to where the run
		// began, a yield frame this run began is given back, and the pending
		// error leaves the run.
		template <bool Large>
		[[noreturn]] void leaveRun(ExecutionState& state)
		{
			state.pStack->SetPosition(state.pEntryFrame + 8);
			if (Large)
				Interpreter::ReleaseStaticYieldFrame(state);
			else
				Interpreter::ReleaseYieldFrame(state);
			rethrowPendingException(state);
		}

		// Pops the script frame at the frame base; its resume address is 0 at
		// the outermost frame, which ends the run instead.
		template <bool Large>
		const void* popFrame(ExecutionState& state)
		{
			char* const frame = state.pFrame;
			const void* resume;
			std::memcpy(&resume, frame, sizeof(resume));
			if (!resume)
				leaveRun<Large>(state);
			if (!Large)
				std::memcpy(&state.pThis, frame + 16, sizeof(state.pThis));
			std::memcpy(&state.pFrame, frame + 8, sizeof(state.pFrame));
			state.pStack->SetPosition(frame + 16);
			return resume;
		}

		template <bool Large>
		bool unwindAndHandle(ExecutionState& state)
		{
			const void* resume = popFrame<Large>(state);
			if (resume == reinterpret_cast<const void*>(~std::uintptr_t(0)))
				return false;
			if (auto handler = reinterpret_cast<JitExceptionHandler>(const_cast<void*>(g_interpreter.GetExceptionHandlerAddress(resume))))
				handler(&state);
			return false;
		}

		// The pending error keeps the thrown object it was made from alive, so
		// that no later exception takes that object's address while the error
		// is pending: the address is what recognises a rethrow of the same object.
		class OriginKeepingRuntimeException final : public RuntimeException
		{
		public:
			OriginKeepingRuntimeException(const StackTraceLine* line, const std::string& text, const void* origin, std::exception_ptr kept)
				: RuntimeException(line, text, origin), m_kept(std::move(kept))
			{
			}

		private:
			std::exception_ptr m_kept;
		};
	}

	PendingRuntimeError makeRuntimeException(std::string text, const void* origin, std::exception_ptr kept)
	{
		const StackTraceLine* line = g_interpreter.AppendFullStackTrace(text);
		return PendingRuntimeError(new OriginKeepingRuntimeException(line, text, origin, std::move(kept)));
	}

	void rethrowPendingException(ExecutionState& state)
	{
		PendingRuntimeError pending(state.pException);
		state.pException = nullptr;
		throw pending;
	}

	const void* handleJitLandingPad(ExecutionState* state, _Unwind_Exception* exception, const void* codeAddress)
	{
		// Take the exception as a catch clause would; the exception pointer keeps the object.
		const void* const thrown = thrownObject(exception);
		__cxxabiv1::__cxa_begin_catch(exception);
		std::exception_ptr current = std::current_exception();
		__cxxabiv1::__cxa_end_catch();

		std::string text;
		bool forwarded = false;
		try
		{
			std::rethrow_exception(current);
		}
		catch (const JitForwardedError&)
		{
			forwarded = true;
		}
		catch (const StackOverflowException&)
		{
			text = "Stackoverflow during execution of:\n";
		}
		catch (const std::exception& error)
		{
			text = error.what();
			text += '\n';
		}
		catch (...)
		{
			text = "Unknown exception\n";
		}

		if (!forwarded || !state->pException)
		{
			if (state->pException && state->pException->pOrigin != thrown)
			{
				logMasked(*state->pException);
				delete state->pException;
				state->pException = nullptr;
			}
			if (!state->pException)
				state->pException = makeRuntimeException(std::move(text), thrown, std::move(current)).Extract();
		}
		current = nullptr;

		const void* resume = nullptr;
		if (auto handler = reinterpret_cast<JitExceptionHandler>(const_cast<void*>(g_interpreter.GetExceptionHandlerAddress(codeAddress))))
			resume = handler(state);
		if (!resume)
			throw JitForwardedError();
		return resume;
	}

	bool unwindScriptFrameAndHandle(ExecutionState& state)
	{
		return unwindAndHandle<false>(state);
	}

	bool unwindScriptFrameAndHandleLarge(ExecutionState& state)
	{
		return unwindAndHandle<true>(state);
	}

	const void* unwindScriptFrame(ExecutionState& state)
	{
		return popFrame<false>(state);
	}

	const void* unwindScriptFrameLarge(ExecutionState& state)
	{
		return popFrame<true>(state);
	}

	const void* defaultExceptionHandler(ExecutionState* state)
	{
		unwindAndHandle<false>(*state);
		return nullptr;
	}

	const void* defaultExceptionHandlerLarge(ExecutionState* state)
	{
		unwindAndHandle<true>(*state);
		return nullptr;
	}

	const void* selectUnwindScriptFrameAndHandle(bool flagB) noexcept
	{
		return flagB ? reinterpret_cast<const void*>(&unwindScriptFrameAndHandleLarge) : reinterpret_cast<const void*>(&unwindScriptFrameAndHandle);
	}

	const void* selectUnwindScriptFrame(bool flagB) noexcept
	{
		return flagB ? reinterpret_cast<const void*>(&unwindScriptFrameLarge) : reinterpret_cast<const void*>(&unwindScriptFrame);
	}

	const void* selectDefaultExceptionHandler(bool flagB) noexcept
	{
		return flagB ? reinterpret_cast<const void*>(&defaultExceptionHandlerLarge) : reinterpret_cast<const void*>(&defaultExceptionHandler);
	}

	void logGuardedException(ExecutionState& state)
	{
		PendingRuntimeError pending(state.pException);
		state.pException = nullptr;
		if (pending)
			Log::Warning(nullptr, "Guarded against exception: {}", pending->what());
	}

	// Search phase: a generated frame with a landing pad takes every C++
	// exception but the pending error leaving its run, unless the frame is
	// already in its pad (the pad's routine forwards or its handler throws).
	// Cleanup phase at that frame: the pad runs with the exception in RAX and
	// the failing code address in RDX; the unwinder has restored RBX, the
	// execution state.
	int jitPersonality(int version, int actions, std::uint64_t exceptionClass, _Unwind_Exception* exception, _Unwind_Context* context)
	{
		if (version != 1)
			return _URC_FATAL_PHASE1_ERROR;
		if ((actions & _UA_FORCE_UNWIND) || (exceptionClass != kCxxException && exceptionClass != kCxxDependentException))
			return _URC_CONTINUE_UNWIND;
		const JitUnwindRecord* record = recordOf(context);
		if (!record || !record->landingPad)
			return _URC_CONTINUE_UNWIND;
		const std::uintptr_t address = codeAddressOf(context);
		if (actions & _UA_SEARCH_PHASE)
		{
			if (address >= record->landingPad && address < record->landingPad + record->landingPadSize)
				return _URC_CONTINUE_UNWIND;
			if (isLeavingRun(exception))
				return _URC_CONTINUE_UNWIND;
			if (_Unwind_GetGR(context, 3) == 0)
			{
				Log::Error(nullptr, "Failed to retrieve execution-state for exception handling; by having RBX=0.");
				return _URC_CONTINUE_UNWIND;
			}
			return _URC_HANDLER_FOUND;
		}
		if (!(actions & _UA_HANDLER_FRAME))
			return _URC_CONTINUE_UNWIND;
		_Unwind_SetGR(context, __builtin_eh_return_data_regno(0), reinterpret_cast<_Unwind_Word>(exception));
		_Unwind_SetGR(context, __builtin_eh_return_data_regno(1), address);
		_Unwind_SetIP(context, record->landingPad);
		return _URC_INSTALL_CONTEXT;
	}
}
