#pragma once
// The bodies of ArrayIntrinsicLibrary<T>. Include this only where the
// library is instantiated for an element type (ArrayNatives.cpp for the base
// types, a package for its own types).
//
// An array value is a sys::Vector<T, std::uint32_t>; the routines change it
// in place through the address they pop. Growing by one element goes to the
// next power of two (the vector's own rule); reserving, resizing and building
// an array allocate exactly the count asked for.

#include "engine/Event/Bytecode/ArrayBytecodeOperations.h"
#include "engine/Event/Bytecode/InstructionComposites.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "engine/Event/Nodes/ArrayFunctors.h"
#include "engine/Event/Nodes/ArrayIntrinsicLibrary.h"
#include "engine/Event/Nodes/ArrayResultTargets.h"
#include "engine/Event/Runtime/ExecutionState.h"
#include "engine/Event/Runtime/Stack.h"
#include "sdk/System/Errors.h"
#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"
#include "sdk/System/SharedPtr.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>
#include <utility>

namespace vl::event
{
	namespace impl
	{
		// How an element argument lies in its stack slot. By default as the
		// address of the value (strings, counted objects, large structs).
		template <class T>
		struct ArrayElementStack
		{
			static constexpr bool ByAddress = true;
			static constexpr std::uint32_t Size = 8;
			static const T& Read(const char* slot) noexcept
			{
				const T* element;
				std::memcpy(&element, slot, sizeof(element));
				return *element;
			}
		};

		template <class T>
		struct ArrayElementStackValue
		{
			static constexpr bool ByAddress = false;
			static constexpr std::uint32_t Size = Stack::SlotSize<T>();
			static T Read(const char* slot) noexcept
			{
				T element;
				std::memcpy(&element, slot, sizeof(T));
				return element;
			}
		};

		template <>
		struct ArrayElementStack<std::int32_t> : ArrayElementStackValue<std::int32_t>
		{
		};
		template <>
		struct ArrayElementStack<float> : ArrayElementStackValue<float>
		{
		};
		template <>
		struct ArrayElementStack<std::uint64_t> : ArrayElementStackValue<std::uint64_t>
		{
		};
		template <>
		struct ArrayElementStack<void*> : ArrayElementStackValue<void*>
		{
		};
		template <>
		struct ArrayElementStack<uint128_t> : ArrayElementStackValue<uint128_t>
		{
		};

		// Counted objects lie on the stack as their address, borrowed from the
		// pusher; the element read from it holds a reference of its own.
		template <class T>
		struct ArrayElementStack<sys::SharedPtr<T>>
		{
			static constexpr bool ByAddress = false;
			static constexpr std::uint32_t Size = 8;
			static sys::SharedPtr<T> Read(const char* slot) noexcept { return sys::SharedPtr<T>(ArrayElementStackValue<T*>::Read(slot)); }
		};

		// Any non-zero word is true.
		template <>
		struct ArrayElementStack<bool>
		{
			static constexpr bool ByAddress = false;
			static constexpr std::uint32_t Size = 4;
			static bool Read(const char* slot) noexcept { return ArrayElementStackValue<std::uint32_t>::Read(slot) != 0; }
		};

		// The low byte of the word.
		template <>
		struct ArrayElementStack<std::uint8_t>
		{
			static constexpr bool ByAddress = false;
			static constexpr std::uint32_t Size = 4;
			static std::uint8_t Read(const char* slot) noexcept { return static_cast<std::uint8_t>(ArrayElementStackValue<std::uint32_t>::Read(slot)); }
		};

		template <class T>
		decltype(auto) popArrayElement(Stack& stack) noexcept
		{
			decltype(auto) element = ArrayElementStack<T>::Read(stack.GetPosition());
			stack.RemoveSpace(ArrayElementStack<T>::Size);
			return element;
		}

		// Sizes and capacities come from script Ints; a negative one would be
		// read as 2^31 or more elements and really allocated for a Byte array.
		inline std::uint32_t checkedArrayCount(std::uint32_t count, const char* operation, const char* what)
		{
			if (count > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
				throw VLRuntimeError(sys::format("{} called with negative {} {}.", operation, what, static_cast<std::int32_t>(count)));
			return count;
		}

		// Moves a result into its target: constructs it in empty storage or
		// assigns it to the live value there; without a target it is dropped.
		template <class Target, bool Init, class V>
		void storeArrayResult(const Target& target, const ExecutionState& state, V&& value)
		{
			using Value = std::remove_cvref_t<V>;
			if constexpr (!std::is_same_v<Target, ArrayNoTarget>)
			{
				char* address = target.Address(state);
				if constexpr (std::is_trivially_copyable_v<Value>)
					std::memcpy(address, &value, sizeof(Value));
				else if constexpr (Init)
					std::construct_at(reinterpret_cast<Value*>(address), std::forward<V>(value));
				else
					*reinterpret_cast<Value*>(address) = std::forward<V>(value);
			}
		}

		// The first position of an equal element, or the count when there is none.
		template <class T, class A>
		std::uint32_t findArrayElement(const sys::Vector<T, std::uint32_t>& array, const A& element) noexcept
		{
			const T* data = array.Data();
			const std::uint32_t count = array.Size();
			std::uint32_t index = 0;
			while (index < count && !(data[index] == element))
				++index;
			return index;
		}

		// Whether an element argument given by address lies in the array's own storage.
		template <class T>
		bool isInsideArray(const sys::Vector<T, std::uint32_t>& array, const T* element) noexcept
		{
			const auto address = reinterpret_cast<std::uintptr_t>(element);
			return address >= reinterpret_cast<std::uintptr_t>(array.Data()) && address < reinterpret_cast<std::uintptr_t>(array.Data() + array.Size());
		}

		// Fisher-Yates from the end; the elements are relocatable, so an
		// exchange swaps their bytes.
		template <class T>
		void shuffleArrayElements(sys::Vector<T, std::uint32_t>& array) noexcept
		{
			T* data = array.Data();
			for (std::uint32_t index = array.Size(); index > 1; --index)
			{
				const std::uint32_t last = index - 1;
				const std::uint32_t other = randomIntInclusive(0, last);
				if (other == last)
					continue;
				alignas(T) unsigned char bytes[sizeof(T)];
				std::memcpy(bytes, static_cast<void*>(data + last), sizeof(T));
				std::memcpy(static_cast<void*>(data + last), static_cast<const void*>(data + other), sizeof(T));
				std::memcpy(static_cast<void*>(data + other), bytes, sizeof(T));
			}
		}

		template <class T>
		sys::Vector<T, std::uint32_t>& popArray(const ExecutionState& state) noexcept
		{
			return *state.pStack->Pop<sys::Vector<T, std::uint32_t>*>();
		}
	}

	template <class T>
	void ArrayIntrinsicLibrary<T>::ClearArray(const ExecutionState& state)
	{
		impl::popArray<T>(state).Clear();
	}

	template <class T>
	void ArrayIntrinsicLibrary<T>::ResizeArray(const ExecutionState& state)
	{
		using Element = impl::ArrayElementStack<T>;
		decltype(auto) fill = impl::popArrayElement<T>(*state.pStack);
		const std::uint32_t size = state.pStack->Pop<std::uint32_t>();
		auto& array = impl::popArray<T>(state);
		impl::checkedArrayCount(size, "ResizeArray", "size");
		if constexpr (Element::ByAddress)
		{
			// The new storage would leave a fill value taken from the array itself behind.
			if (impl::isInsideArray(array, &fill) && size > array.Capacity())
			{
				const T copy(fill);
				array.Resize(size, copy);
				return;
			}
		}
		array.Resize(size, fill);
	}

	template <class T>
	void ArrayIntrinsicLibrary<T>::ReserveArray(const ExecutionState& state)
	{
		const std::uint32_t capacity = state.pStack->Pop<std::uint32_t>();
		auto& array = impl::popArray<T>(state);
		array.Reserve(impl::checkedArrayCount(capacity, "ReserveArray", "capacity"));
	}

	template <class T>
	void ArrayIntrinsicLibrary<T>::AppendElement(const ExecutionState& state)
	{
		decltype(auto) element = impl::popArrayElement<T>(*state.pStack);
		impl::popArray<T>(state).EmplaceBack(element);
	}

	template <class T>
	void ArrayIntrinsicLibrary<T>::RemoveFirstElement(const ExecutionState& state)
	{
		decltype(auto) element = impl::popArrayElement<T>(*state.pStack);
		auto& array = impl::popArray<T>(state);
		const std::uint32_t index = impl::findArrayElement(array, element);
		if (index < array.Size())
			array.Erase(index);
	}

	template <class T>
	void ArrayIntrinsicLibrary<T>::ContainsFull(const ExecutionState& state)
	{
		decltype(auto) element = impl::popArrayElement<T>(*state.pStack);
		const auto& array = impl::popArray<T>(state);
		const std::uint32_t index = impl::findArrayElement(array, element);
		const bool found = index < array.Size();
		state.pStack->Push<std::uint32_t>(found ? 1u : 0u);
		state.pStack->Push<std::int32_t>(found ? static_cast<std::int32_t>(index) : -1);
	}

	template <class T>
	void ArrayIntrinsicLibrary<T>::ContainsFullReverse(const ExecutionState& state)
	{
		decltype(auto) element = impl::popArrayElement<T>(*state.pStack);
		const auto& array = impl::popArray<T>(state);
		const std::uint32_t index = impl::findArrayElement(array, element);
		const bool found = index < array.Size();
		state.pStack->Push<std::int32_t>(found ? static_cast<std::int32_t>(index) : -1);
		state.pStack->Push<std::uint32_t>(found ? 1u : 0u);
	}

	template <class T>
	void ArrayIntrinsicLibrary<T>::ContainsValid(const ExecutionState& state)
	{
		decltype(auto) element = impl::popArrayElement<T>(*state.pStack);
		const auto& array = impl::popArray<T>(state);
		state.pStack->Push<std::uint32_t>(impl::findArrayElement(array, element) < array.Size() ? 1u : 0u);
	}

	template <class T>
	void ArrayIntrinsicLibrary<T>::ContainsIndex(const ExecutionState& state)
	{
		decltype(auto) element = impl::popArrayElement<T>(*state.pStack);
		const auto& array = impl::popArray<T>(state);
		const std::uint32_t index = impl::findArrayElement(array, element);
		state.pStack->Push<std::int32_t>(index < array.Size() ? static_cast<std::int32_t>(index) : -1);
	}

	template <class T>
	void ArrayIntrinsicLibrary<T>::ShuffleArrayInplace(const ExecutionState& state)
	{
		impl::shuffleArrayElements(impl::popArray<T>(state));
	}

	template <class T>
	template <class Target, bool Init>
	void ArrayIntrinsicLibrary<T>::MakeArray(std::uint8_t count, const Target& target, const ExecutionState& state)
	{
		using Element = impl::ArrayElementStack<T>;
		using Array = sys::Vector<T, std::uint32_t>;
		Array* array = reinterpret_cast<Array*>(target.Address(state));
		if constexpr (Init)
			std::construct_at(array);
		Stack& stack = *state.pStack;
		// The elements lie on the stack, the last on top; they are read in
		// input order and dropped together afterwards.
		char* const top = stack.GetPosition();
		const auto readElement = [&](std::uint32_t index) -> decltype(auto) { return Element::Read(top + (count - 1u - index) * Element::Size); };
		if constexpr (Element::ByAddress && !Init)
		{
			// Emptying the target first would destroy an argument taken from it.
			for (std::uint32_t index = 0; index < count; ++index)
				if (impl::isInsideArray(*array, &readElement(index)))
				{
					Array built;
					built.Reserve(count);
					for (std::uint32_t element = 0; element < count; ++element)
						built.EmplaceBack(readElement(element));
					*array = std::move(built);
					stack.RemoveSpace(count * Element::Size);
					return;
				}
		}
		array->Clear();
		array->Reserve(count);
		for (std::uint32_t index = 0; index < count; ++index)
			array->EmplaceBack(readElement(index));
		stack.RemoveSpace(count * Element::Size);
	}

	template <class T>
	template <class Target, bool Init>
	void ArrayIntrinsicLibrary<T>::AppendElementUnique(const Target& target, const ExecutionState& state)
	{
		decltype(auto) element = impl::popArrayElement<T>(*state.pStack);
		auto& array = impl::popArray<T>(state);
		const bool inserted = impl::findArrayElement(array, element) == array.Size();
		if (inserted)
			array.EmplaceBack(element);
		impl::storeArrayResult<Target, Init>(target, state, inserted);
	}

	template <class T>
	template <class Target, bool Init>
	void ArrayIntrinsicLibrary<T>::PopElement(const Target& target, const ExecutionState& state)
	{
		auto& array = impl::popArray<T>(state);
		if (array.IsEmpty())
			throw VLRuntimeError("Array is empty.");
		T element(std::move(array.Back()));
		array.PopBack();
		impl::storeArrayResult<Target, Init>(target, state, std::move(element));
	}

	template <class T>
	template <class Target, bool Init>
	void ArrayIntrinsicLibrary<T>::RemoveIndex(const Target& target, const ExecutionState& state)
	{
		const std::uint32_t index = state.pStack->Pop<std::uint32_t>();
		auto& array = impl::popArray<T>(state);
		if (index >= array.Size())
			sys::throwOutOfRange(index, array.Size());
		T element(std::move(array[index]));
		array.Erase(index);
		impl::storeArrayResult<Target, Init>(target, state, std::move(element));
	}

	template <class T>
	void ArrayIntrinsicLibrary<T>::GetSubArray(const ArrayLocalTarget& target, const ExecutionState& state)
	{
		const std::uint32_t last = state.pStack->Pop<std::uint32_t>();
		const std::uint32_t first = state.pStack->Pop<std::uint32_t>();
		const auto& array = impl::popArray<T>(state);
		if (first >= array.Size())
			throw VLRuntimeError(sys::format("FirstIndex {} is not in range ({})", first, array.Size()));
		if (last - 1u >= array.Size())
			throw VLRuntimeError(sys::format("LastIndex {} is not in range ({})", last, array.Size()));
		auto* result = std::construct_at(reinterpret_cast<sys::Vector<T, std::uint32_t>*>(target.Address(state)));
		// Bounds in range but reversed give an empty array, as constant evaluation does.
		if (last <= first)
			return;
		result->Reserve(last - first);
		for (std::uint32_t index = first; index < last; ++index)
			result->EmplaceBack(array[index]);
	}

	template <class T>
	void ArrayIntrinsicLibrary<T>::ShuffleArray(const ArrayLocalTarget& target, const ExecutionState& state)
	{
		const auto& array = impl::popArray<T>(state);
		// The copy keeps the source's capacity.
		auto* result = std::construct_at(reinterpret_cast<sys::Vector<T, std::uint32_t>*>(target.Address(state)), array);
		impl::shuffleArrayElements(*result);
	}

	template <class T>
	void ArrayIntrinsicLibrary<T>::Register(core::TypeId key, std::string typeName)
	{
		s_typeName = std::move(typeName);
		BaseArrayInstrinsicLibrary::Functions functions;
		functions.makeArray = RegisterMakeArray();
		functions.clearArray = RegisterClearArray();
		functions.resizeArray = RegisterResizeArray();
		functions.reserveArray = RegisterReserveArray();
		functions.appendElement = RegisterAppendElement();
		functions.appendElementUnique = RegisterAppendElementUnique();
		functions.removeFirstElement = RegisterRemoveFirstElement();
		functions.popElement = RegisterPopElement();
		functions.removeIndex = RegisterRemoveIndex();
		RegisterArrayContains(functions);
		functions.getSubArray = RegisterGetSubArray();
		functions.shuffleArray = RegisterShuffleArray();
		functions.shuffleArrayInplace = RegisterShuffleArrayInplace();
		BaseArrayInstrinsicLibrary::InsertFunctions(key, functions);
	}

	namespace impl
	{
		// Registers a native under "{operation}<{type}>" with what one call does to the script stack.
		inline sys::StringView registerArrayNative(const char* operation, const std::string& typeName, NativeCallFunction function,
												   std::uint32_t popped, std::uint32_t pushed)
		{
			const sys::StringView name = SymbolRegistry::RegisterNativeCall(formatTemplateCall(operation, typeName), function);
			SymbolRegistry::SetNativeCallStackEffect(name, popped, pushed);
			return name;
		}
	}

	namespace impl
	{
		// Registers a functor symbol under "{operation}<{type}>".
		template <class Params>
		sys::StringView registerArrayFunctor(const char* operation, const std::string& typeName, typename ArrayFunctorSymbol<Params>::Maker maker,
			FunctorStackEffect effect)
		{
			return SymbolRegistry::RegisterFunctorImpl(formatTemplateCall(operation, typeName),
				sys::Pointer<BaseFunctorSymbolEntry>(new ArrayFunctorSymbol<Params>(maker, effect)));
		}
	}

	// The stack effects count the array address and the inputs; an indirect
	// target's object address and MakeArray's elements vary per call.
	template <class T>
	sys::StringView ArrayIntrinsicLibrary<T>::RegisterMakeArray()
	{
		return impl::registerArrayFunctor<ArrayMakeParams>("MakeArray", s_typeName, &impl::makeArrayMakeFunctor<T>, FunctorStackEffect{0, 0});
	}
	template <class T>
	sys::StringView ArrayIntrinsicLibrary<T>::RegisterAppendElementUnique()
	{
		return impl::registerArrayFunctor<ArrayResultParams>("AppendArrayElementUnique", s_typeName,
			&impl::makeArrayResultFunctor<T, ArrayResultOperation::AppendElementUnique>,
			FunctorStackEffect{8 + impl::ArrayElementStack<T>::Size, 0});
	}
	template <class T>
	sys::StringView ArrayIntrinsicLibrary<T>::RegisterPopElement()
	{
		return impl::registerArrayFunctor<ArrayResultParams>("PopArrayElement", s_typeName,
			&impl::makeArrayResultFunctor<T, ArrayResultOperation::PopElement>, FunctorStackEffect{8, 0});
	}
	template <class T>
	sys::StringView ArrayIntrinsicLibrary<T>::RegisterRemoveIndex()
	{
		return impl::registerArrayFunctor<ArrayResultParams>("RemoveArrayIndex", s_typeName,
			&impl::makeArrayResultFunctor<T, ArrayResultOperation::RemoveIndex>, FunctorStackEffect{12, 0});
	}
	template <class T>
	sys::StringView ArrayIntrinsicLibrary<T>::RegisterGetSubArray()
	{
		return impl::registerArrayFunctor<LocalLocation>("GetSubArray", s_typeName, &impl::makeArrayLocalFunctor<T, false>, FunctorStackEffect{16, 0});
	}
	template <class T>
	sys::StringView ArrayIntrinsicLibrary<T>::RegisterShuffleArray()
	{
		return impl::registerArrayFunctor<LocalLocation>("ShuffleArray", s_typeName, &impl::makeArrayLocalFunctor<T, true>, FunctorStackEffect{8, 0});
	}

	template <class T>
	sys::StringView ArrayIntrinsicLibrary<T>::RegisterClearArray()
	{
		return impl::registerArrayNative("ClearArray", s_typeName, &ClearArray, 8, 0);
	}

	template <class T>
	sys::StringView ArrayIntrinsicLibrary<T>::RegisterResizeArray()
	{
		return impl::registerArrayNative("ResizeArray", s_typeName, &ResizeArray, 12 + impl::ArrayElementStack<T>::Size, 0);
	}

	template <class T>
	sys::StringView ArrayIntrinsicLibrary<T>::RegisterReserveArray()
	{
		return impl::registerArrayNative("ReserveArray", s_typeName, &ReserveArray, 12, 0);
	}

	template <class T>
	sys::StringView ArrayIntrinsicLibrary<T>::RegisterAppendElement()
	{
		return impl::registerArrayNative("AppendArrayElement", s_typeName, &AppendElement, 8 + impl::ArrayElementStack<T>::Size, 0);
	}

	template <class T>
	sys::StringView ArrayIntrinsicLibrary<T>::RegisterRemoveFirstElement()
	{
		return impl::registerArrayNative("RemoveFirstArrayElement", s_typeName, &RemoveFirstElement, 8 + impl::ArrayElementStack<T>::Size, 0);
	}

	template <class T>
	void ArrayIntrinsicLibrary<T>::RegisterArrayContains(BaseArrayInstrinsicLibrary::Functions& functions)
	{
		const std::uint32_t popped = 8 + impl::ArrayElementStack<T>::Size;
		functions.containsFull = impl::registerArrayNative("ArrayContainsFull", s_typeName, &ContainsFull, popped, 8);
		functions.containsFullReverse = impl::registerArrayNative("ArrayContainsFullReverse", s_typeName, &ContainsFullReverse, popped, 8);
		functions.containsValid = impl::registerArrayNative("ArrayContainsValid", s_typeName, &ContainsValid, popped, 4);
		functions.containsIndex = impl::registerArrayNative("ArrayContainsIndex", s_typeName, &ContainsIndex, popped, 4);
	}

	template <class T>
	sys::StringView ArrayIntrinsicLibrary<T>::RegisterShuffleArrayInplace()
	{
		return impl::registerArrayNative("ShuffleArrayInplace", s_typeName, &ShuffleArrayInplace, 8, 0);
	}

	extern template class ArrayIntrinsicLibrary<std::int32_t>;
	extern template class ArrayIntrinsicLibrary<float>;
	extern template class ArrayIntrinsicLibrary<std::uint8_t>;
	extern template class ArrayIntrinsicLibrary<bool>;
	extern template class ArrayIntrinsicLibrary<void*>;
	extern template class ArrayIntrinsicLibrary<std::uint64_t>;
	extern template class ArrayIntrinsicLibrary<uint128_t>;
}
