#pragma once
// Where an array functor body stores its result, in the resolved form that
// a compiled call carries as inline data: a frame slot, a field of the
// current object, a field behind an address taken from the script stack, a
// place in a static section, or nowhere (the node's output is unused).
//
// The call records below are that inline data: the target first and one
// byte of node body for the result-optional operations (1, 8 or 12 bytes),
// the element count, padding and the target for MakeArray (8 or 12 bytes),
// the result slot alone for GetSubArray and ShuffleArray. Invoking a record
// runs its body with the running execution state.

#include "engine/Event/Jit/JitRoutines.h"
#include "engine/Event/Nodes/ArrayIntrinsicLibrary.h"
#include "engine/Event/Runtime/ExecutionState.h"
#include "engine/Event/Runtime/Stack.h"

#include <cstdint>

namespace vl::event
{
	struct ArrayLocalTarget
	{
		// Bytes below the frame base.
		std::int32_t offset = 0;
		char* Address(const ExecutionState& state) const noexcept { return state.pFrame - offset; }
	};

	struct ArrayThisTarget
	{
		std::uint32_t offset = 0;
		char* Address(const ExecutionState& state) const noexcept { return static_cast<char*>(state.pThis) + offset; }
	};

	// Takes its object's address from the script stack when asked for the address.
	struct ArrayIndirectTarget
	{
		std::uint32_t offset = 0;
		char* Address(const ExecutionState& state) const noexcept { return state.pStack->Pop<char*>() + offset; }
	};

	// The offset counts from the section's own address, as static variables do.
	struct ArrayStaticTarget
	{
		std::uint32_t section = 0;
		std::uint32_t offset = 0;
		char* Address(const ExecutionState& state) const
		{
			StaticSectionObject* object = state.ppStaticSections[section];
			if (!object)
				impl::throwEmptyStaticSection(section);
			return reinterpret_cast<char*>(object) + offset;
		}
	};

	struct ArrayNoTarget
	{
	};

	enum class ArrayResultOperation : std::uint8_t
	{
		AppendElementUnique,
		PopElement,
		RemoveIndex,
	};

	template <class T, ArrayResultOperation Operation, class Target, bool Init>
	struct ArrayResultCall
	{
		[[no_unique_address]] Target target;
		std::uint8_t body = 0;

		void operator()(const ExecutionState& state) const
		{
			using Library = ArrayIntrinsicLibrary<T>;
			if constexpr (Operation == ArrayResultOperation::AppendElementUnique)
				Library::template AppendElementUnique<Target, Init>(target, state);
			else if constexpr (Operation == ArrayResultOperation::PopElement)
				Library::template PopElement<Target, Init>(target, state);
			else
				Library::template RemoveIndex<Target, Init>(target, state);
		}
	};

	template <class T, class Target, bool Init>
	struct ArrayMakeCall
	{
		std::uint8_t count = 0;
		Target target;

		void operator()(const ExecutionState& state) const { ArrayIntrinsicLibrary<T>::template MakeArray<Target, Init>(count, target, state); }
	};

	// GetSubArray (Shuffled false) or ShuffleArray.
	template <class T, bool Shuffled>
	struct ArrayLocalCall
	{
		ArrayLocalTarget target;

		void operator()(const ExecutionState& state) const
		{
			if constexpr (Shuffled)
				ArrayIntrinsicLibrary<T>::ShuffleArray(target, state);
			else
				ArrayIntrinsicLibrary<T>::GetSubArray(target, state);
		}
	};
}
