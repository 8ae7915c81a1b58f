#include "engine/Event/Jit/JitRoutines.h"

#include "engine/Core/String.h"
#include "engine/Event/Jit/JitExceptions.h"
#include "engine/Event/Jit/JitRoutinesYield.h"
#include "engine/Event/Runtime/DivisionByZeroException.h"
#include "engine/Event/Runtime/ExecutionState.h"
#include "engine/Event/Runtime/Interpreter.h"
#include "engine/Event/Runtime/NullRefException.h"
#include "engine/Event/Runtime/RuntimeInstance.h"
#include "engine/Event/Runtime/RuntimeInstanceObject.h"
#include "engine/Event/Runtime/Stack.h"
#include "engine/Event/Runtime/TypeCastException.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace vl::event::impl
{
	namespace
	{
		template <class T>
		T readWord(const char* address) noexcept
		{
			T value;
			std::memcpy(&value, address, sizeof(T));
			return value;
		}

		// The routine a resume record in front of a code address names; it
		// hands on RAX:RDX, so that an early exit from a group of parallel
		// branches gets its continuation back.
		using ResumeRoutine = JitRoutineResult (*)(ExecutionState*);
		ResumeRoutine routineInFrontOf(const void* address) noexcept
		{
			return readWord<ResumeRoutine>(static_cast<const char*>(address) - 16);
		}

		template <bool RestoreObject>
		JitRoutineResult leaveFrame(ExecutionState& state)
		{
			if (state.pMultiplexState)
				return leaveMultiplexBranch(state);
			Stack& stack = *state.pStack;
			char* const frame = state.pFrame;
			const auto* returnAddress = readWord<const char*>(frame);
			if (!returnAddress)
			{
				stack.SetPosition(state.pEntryFrame + 8);
				if (state.pException)
					rethrowPendingException(state);
				return {0, nullptr};
			}
			state.pFrame = readWord<char*>(frame + 8);
			std::uint32_t slots = 16;
			if constexpr (RestoreObject)
			{
				state.pThis = readWord<void*>(frame + 16);
				slots = 24;
			}
			if (state.bInterruptStop)
			{
				state.bInterruptStop = false;
				stack.SetPosition(frame + slots);
				return {0, returnAddress};
			}
			stack.SetPosition(frame + slots);
			return routineInFrontOf(returnAddress)(&state);
		}
	}

	void raiseStackOverflow()
	{
		throw StackOverflowException();
	}

	void readStackByte(Stack& stack)
	{
		const auto* address = stack.Pop<const std::uint8_t*>();
		stack.Push(*address);
	}

	void readStackWord(Stack& stack)
	{
		const char* address = stack.Pop<const char*>();
		stack.Push(readWord<std::uint32_t>(address));
	}

	void readStackQword(Stack& stack)
	{
		struct Qword
		{
			std::uint64_t low, high;
		};
		const char* address = stack.Pop<const char*>();
		stack.Push(readWord<Qword>(address));
	}

	bool inspectNotZero(Stack& stack) noexcept
	{
		if (stack.Peek<std::uint32_t>() != 0)
			return true;
		stack.Drop<4>();
		return false;
	}

	bool inspectZero(Stack& stack) noexcept
	{
		if (stack.Peek<std::uint32_t>() == 0)
			return true;
		stack.Drop<4>();
		return false;
	}

	void raiseDivisionError(std::int32_t dividend, std::int32_t divisor, std::uint32_t remainder)
	{
		if (divisor == 0)
			throw DivisionByZeroException(sys::format(remainder ? "Trying to modulo {} by 0." : "Trying to divide {} by 0.", dividend));
		throw DivisionByZeroException(sys::format(remainder ? "Integer overflow: {} cannot be taken modulo {}."
															: "Integer overflow: {} cannot be divided by {}.",
												  dividend, divisor));
	}

	void throwNullArgument(std::uint32_t argument)
	{
		throw NullRefException(sys::format("NullRefException: Argument {} was null.", argument & 0xff));
	}

	void throwTableIndexOutOfRange(std::int32_t index, std::uint32_t bound)
	{
		throw std::out_of_range(sys::format("Index {} was out of range for table of size {}", index, bound));
	}

	void throwEmptyStaticSection(std::uint32_t index)
	{
		throw VLRuntimeError(sys::format("Static section {} is not loaded.", index));
	}

	void throwIncompatibleType(const RuntimeInstanceObject* object)
	{
		if (!object)
			throw TypeCastException("Object was null.");
		// Both texts keep the low byte of each character.
		throw TypeCastException(sys::format("Object '{}' has an incompatible type (was: '{}').", sys::narrowString(object->GetOwnerView().ToDisplayString()),
											sys::narrowString(object->GetDefinition().GetName())));
	}

	float floatRemainder(float left, float right) noexcept
	{
		return std::fmod(left, right);
	}

	bool equalStrings(const core::String* right, const core::String* left) noexcept
	{
		return *right == *left;
	}

	bool isObjectChildOf(const RuntimeInstanceObject* object, const std::uint8_t* classPath) noexcept
	{
		return object->IsChildOf(classPath);
	}

	void popYieldStack(ExecutionState& state) noexcept
	{
		Stack& stack = *state.pStack;
		if (stack.Pop<std::uint64_t>() != 0)
			state.pFrame = stack.Pop<char*>();
	}

	const void* popReturnAddress(ExecutionState& state) noexcept
	{
		Stack& stack = *state.pStack;
		const void* address = stack.Pop<const void*>();
		state.pFrame = stack.Pop<char*>();
		return address;
	}

	void finishYieldingEntry(ExecutionState& state) noexcept
	{
		state.pStack->Drop<8>();
		Interpreter::ReleaseYieldFrame(state);
	}

	void finishLargeYieldingEntry(ExecutionState& state) noexcept
	{
		state.pStack->Drop<8>();
		Interpreter::ReleaseStaticYieldFrame(state);
	}

	void duplicateStackTop(Stack& stack, std::uint32_t size)
	{
		const char* from = stack.GetPosition();
		try
		{
			stack.AddSpace(size);
		}
		catch (const StackOverflowException&)
		{
			stack.RemoveSpace(size);
			throw;
		}
		std::memmove(stack.GetPosition(), from, size);
	}

	JitRoutineResult leaveScriptFrame(ExecutionState& state)
	{
		return leaveFrame<false>(state);
	}

	JitRoutineResult leaveScriptFrameRestoring(ExecutionState& state)
	{
		return leaveFrame<true>(state);
	}
}
