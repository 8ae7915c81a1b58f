#include "engine/Event/Jit/JitRoutinesCalls.h"

#include "engine/Core/String.h"
#include "engine/Event/Runtime/ExecutionState.h"
#include "engine/Event/Runtime/Interpreter.h"
#include "engine/Event/Runtime/NullRefException.h"
#include "engine/Event/Runtime/RuntimeInstanceObject.h"
#include "engine/Event/Runtime/Stack.h"
#include "engine/Event/Runtime/StaticSectionObject.h"
#include "sdk/System/Format.h"

#include <pthread.h>

#include <cstring>
#include <limits>
#include <stdexcept>

namespace vl::event::impl
{
	namespace
	{
		// The frame words go below the top only when both fit: an overflow
		// leaves the stack and the frame base as they were.
		void pushFrameWords(ExecutionState& state, const void* link)
		{
			Stack& stack = *state.pStack;
			try
			{
				stack.AddSpace(16);
			}
			catch (const StackOverflowException&)
			{
				stack.RemoveSpace(16);
				throw;
			}
			char* const frame = stack.GetPosition();
			std::memcpy(frame + 8, &state.pFrame, 8);
			std::memcpy(frame, &link, 8);
			state.pFrame = frame;
		}

		// Calls that return natively nest native frames as deep as the script
		// frames go: the native stack must end the recursion with a script
		// error before it runs out. This much of it stays for the routines and
		// the unwinding that the error runs.
		constexpr std::size_t kNativeStackReserve = 512 * 1024;

		const char* nativeStackLimit() noexcept
		{
			thread_local const char* const limit = []() -> const char*
			{
				pthread_attr_t attributes;
				if (pthread_getattr_np(pthread_self(), &attributes) != 0)
					return nullptr;
				void* base = nullptr;
				std::size_t size = 0;
				const bool known = pthread_attr_getstack(&attributes, &base, &size) == 0;
				pthread_attr_destroy(&attributes);
				return known && size > 2 * kNativeStackReserve ? static_cast<const char*>(base) + kNativeStackReserve : nullptr;
			}();
			return limit;
		}

		// A delegate value lies on the stack as {code address, object}; a target is {object, code address}.
		DelegateEntry targetOf(const void* value) noexcept
		{
			DelegateEntry entry;
			std::memcpy(&entry.pEntry, value, 8);
			std::memcpy(&entry.pObject, static_cast<const char*>(value) + 8, 8);
			return entry;
		}

		YieldStateStorage& framesOf(void* object)
		{
			if (!object)
				throw NullRefException("NullRefException: The entry slots of a null object were used.");
			return static_cast<RuntimeInstanceObject*>(object)->GetFrameStorage();
		}
	}

	void pushCallFrame(ExecutionState& state, const void* returnAddress)
	{
		pushFrameWords(state, returnAddress);
	}

	void pushCallFrameNoReturn(ExecutionState& state)
	{
		const char* const limit = nativeStackLimit();
		if (limit && static_cast<const char*>(__builtin_frame_address(0)) < limit)
			throw StackOverflowException();
		pushFrameWords(state, reinterpret_cast<const void*>(std::numeric_limits<std::uintptr_t>::max()));
	}

	void invokeEntry(ExecutionState& state, JitCodeEntry entry, void* object)
	{
		g_interpreter.CallEntry(entry, object, state);
	}

	void invokeEntryOnObject(ExecutionState& state, JitCodeEntry entry, void* object)
	{
		if (!object)
			throw NullRefException("NullRefException: An entry was invoked on a null object.");
		g_interpreter.CallEntry(entry, object, state);
	}

	void invokeDelegateValue(ExecutionState& state, const void* value)
	{
		const DelegateEntry target = targetOf(value);
		if (!target.pEntry)
			throw NullRefException("NullRefException: A delegate value without code was invoked.");
		g_interpreter.CallEntry(target.pEntry, target.pObject, state);
	}

	void callDelegate(ExecutionState& state, const DelegateSlot* set)
	{
		g_interpreter.CallDelegate(*set, state);
	}

	void addDelegateTarget(DelegateSlot* set, const void* value)
	{
		const DelegateEntry target = targetOf(value);
		// An empty delegate value (that of a null-checked object that was null) binds nothing.
		if (!target.pEntry || set->Contains(target))
			return;
		// The count is one byte: a 256th target would wrap it and lose every target.
		if (set->Size() == std::numeric_limits<std::uint8_t>::max())
			throw VLRuntimeError(sys::format("A delegate holds at most {} targets.", std::numeric_limits<std::uint8_t>::max()));
		set->Insert(target);
	}

	void removeDelegateTarget(DelegateSlot* set, const void* value) noexcept
	{
		set->Erase(targetOf(value));
	}

	bool isObjectEntryActive(void* object, std::uint32_t slot)
	{
		return framesOf(object).IsActive(static_cast<std::uint8_t>(slot));
	}

	void interruptObjectEntry(void* object, std::uint32_t slot)
	{
		framesOf(object).Interrupt(static_cast<std::uint8_t>(slot));
	}

	bool isStaticEntryActive(StaticSectionObject* section, std::uint32_t slot) noexcept
	{
		return section->GetFrameStorage().IsActive(slot);
	}

	void interruptStaticEntry(StaticSectionObject* section, std::uint32_t slot) noexcept
	{
		section->GetFrameStorage().Interrupt(slot);
	}

	void throwNullVirtualCall()
	{
		throw NullRefException("NullRefException: A virtual method was called on a null object.");
	}

	void throwArrayIndexOutOfRange(std::uint32_t index, std::uint32_t count)
	{
		throw std::out_of_range(sys::format("Element at index {} was out of range ({}).", index, count));
	}

	void throwEmptyArrayMaxIndex()
	{
		throw std::out_of_range("MaxIndex called on an empty array.");
	}

	void assignArrayString(core::String* element, const core::String* value)
	{
		*element = *value;
	}

	std::uint32_t searchStringTable(const core::String* table, std::uint32_t count, const core::String* text) noexcept
	{
		for (std::uint32_t index = 0; index < count; ++index)
			if (table[index] == *text)
				return index;
		return count;
	}
}
