#pragma once
// How each parameter of a bound function reaches it: the call's code pushes
// it (an attribute pin's value, or something the engine supplies) and the
// binding's wrapper takes it off the script stack again, last parameter
// first. One supplier per parameter type:
//
// - script values: the attribute pin's value; primitives, enums (dynamic
//   ones too) and object pointers travel as values (4 bytes at least),
//   strings, arrays, structs and parameters written through (non-const
//   references) as the 8-byte address of the value;
// - DeltaTimeStep: the tick's delta time; LastOutputSlot: the slot of the
//   node's last execution output; SceneContext and BaseContext: the context
//   of the running script object.

#include "engine/Core/DynamicEnum.h"
#include "engine/Core/String.h"
#include "engine/Event/Binding/NativeCallWriting.h"
#include "engine/Event/DeltaTimeStep.h"
#include "engine/Event/Runtime/Stack.h"
#include "engine/Game/SceneContext.h"
#include "sdk/System/StringView.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace vl::core
{
	class BaseContext;
}

namespace vl::event
{
	// The slot of the calling node's last execution output (255 for a node without outputs).
	struct LastOutputSlot
	{
		std::uint32_t slot = 0;
	};

	namespace impl
	{
		// Values that travel on the script stack themselves.
		template <class T>
		inline constexpr bool isStackValue = std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_pointer_v<T> || core::isDynamicEnum<T>;

		// The 4-, 8- or 16-byte slot a stack value takes.
		template <class T>
		inline constexpr std::uint32_t stackSlotSize = sizeof(T) <= 4 ? 4 : sizeof(T) <= 8 ? 8 : 16;

		template <class T>
		T popStackValue(Stack& stack) noexcept
		{
			if constexpr (std::is_enum_v<T>)
				return static_cast<T>(popStackValue<std::underlying_type_t<T>>(stack));
			else if constexpr (core::isDynamicEnum<T>)
				return T(static_cast<std::uint8_t>(stack.Pop<std::uint32_t>()));
			else if constexpr (std::is_same_v<T, bool>)
				return stack.Pop<std::uint32_t>() != 0;
			else if constexpr (sizeof(T) < 4)
				return static_cast<T>(stack.Pop<std::uint32_t>());
			else
				return stack.Pop<T>();
		}

		template <class T>
		void pushStackValue(Stack& stack, T value)
		{
			if constexpr (std::is_enum_v<T>)
				pushStackValue(stack, static_cast<std::underlying_type_t<T>>(value));
			else if constexpr (core::isDynamicEnum<T>)
				stack.Push(static_cast<std::uint32_t>(value.GetValue()));
			else if constexpr (std::is_same_v<T, bool>)
				stack.Push(std::uint32_t(value ? 1 : 0));
			else if constexpr (sizeof(T) < 4)
				stack.Push(static_cast<std::uint32_t>(value));
			else
				stack.Push(value);
		}

		// The context the running object was created in; a missing one is an error of the call.
		inline const game::SceneContext& popSceneContext(Stack& stack)
		{
			const auto* context = stack.Pop<const game::SceneContext*>();
			if (!context)
				throwNoGameSystem();
			return *context;
		}
	}

	// A script value of an attribute pin.
	template <class T>
	struct BytecodeAttributeSupplier
	{
		using Value = std::remove_cvref_t<T>;
		static constexpr bool TakesAttribute = true;
		static constexpr bool WrittenThrough = std::is_lvalue_reference_v<T> && !std::is_const_v<std::remove_reference_t<T>>;
		static constexpr bool ByAddress = WrittenThrough || !impl::isStackValue<Value>;
		static constexpr std::uint32_t StackSize = ByAddress ? 8 : impl::stackSlotSize<Value>;
		static constexpr bool CanThrow = false;
		// What the wrapper keeps between taking the argument and the call.
		using Held = std::conditional_t<ByAddress, std::conditional_t<std::is_same_v<Value, sys::WStringView>, const core::String*, Value*>, Value>;

		static void CompileAccessAttribute(BaseCompilationCallContext& context, std::uint8_t& index)
		{
			impl::compileAccessAttributeImpl(context, index);
			++index;
		}

		static Held PopAttribute(Stack& stack) noexcept
		{
			if constexpr (ByAddress)
				return stack.Pop<Held>();
			else
				return impl::popStackValue<Value>(stack);
		}

		static decltype(auto) Pass(Held& held) noexcept
		{
			if constexpr (std::is_same_v<Value, sys::WStringView>)
				return held->ToView();
			else if constexpr (ByAddress)
				return static_cast<T>(*held);
			else
				return static_cast<T>(held);
		}
	};

	template <>
	struct BytecodeAttributeSupplier<DeltaTimeStep>
	{
		static constexpr bool TakesAttribute = false;
		static constexpr std::uint32_t StackSize = 4;
		static constexpr bool CanThrow = false;
		using Held = DeltaTimeStep;

		static void CompileAccessAttribute(BaseCompilationCallContext& context, std::uint8_t&) { impl::writeLoadDt(context); }
		static Held PopAttribute(Stack& stack) noexcept { return DeltaTimeStep{stack.Pop<float>()}; }
		static DeltaTimeStep Pass(Held& held) noexcept { return held; }
	};

	template <>
	struct BytecodeAttributeSupplier<LastOutputSlot>
	{
		static constexpr bool TakesAttribute = false;
		static constexpr std::uint32_t StackSize = 4;
		static constexpr bool CanThrow = false;
		using Held = LastOutputSlot;

		static void CompileAccessAttribute(BaseCompilationCallContext& context, std::uint8_t&) { impl::writePushLastOutputSlot(context); }
		// The byte was pushed widened to a 4-byte slot.
		static Held PopAttribute(Stack& stack) noexcept { return LastOutputSlot{stack.Pop<std::uint32_t>()}; }
		static LastOutputSlot Pass(Held& held) noexcept { return held; }
	};

	template <>
	struct BytecodeAttributeSupplier<const game::SceneContext&>
	{
		static constexpr bool TakesAttribute = false;
		static constexpr std::uint32_t StackSize = 8;
		static constexpr bool CanThrow = true;
		using Held = const game::SceneContext*;

		static void CompileAccessAttribute(BaseCompilationCallContext& context, std::uint8_t&) { impl::writeLoadContext(context); }
		static Held PopAttribute(Stack& stack) { return &impl::popSceneContext(stack); }
		static const game::SceneContext& Pass(Held& held) noexcept { return *held; }
	};

	template <>
	struct BytecodeAttributeSupplier<const core::BaseContext&>
	{
		static constexpr bool TakesAttribute = false;
		static constexpr std::uint32_t StackSize = 8;
		static constexpr bool CanThrow = true;
		using Held = const core::BaseContext*;

		static void CompileAccessAttribute(BaseCompilationCallContext& context, std::uint8_t&) { impl::writeLoadContext(context); }
		static Held PopAttribute(Stack& stack)
		{
			const core::BaseContext* base = impl::popSceneContext(stack).GetBaseContext();
			if (!base)
				impl::throwNoGameSystem();
			return base;
		}
		static const core::BaseContext& Pass(Held& held) noexcept { return *held; }
	};
}
