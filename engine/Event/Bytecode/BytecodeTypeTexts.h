#pragma once
// Text functors: calls that pop one value from the script stack and
// construct its text as a string in a local of the frame, which holds no
// string before the call. The local travels in the call's inline word
// (its frame offset first, then one byte of the call's own: the enum or
// struct type); a call that needs more (an object accessor) takes a second word.

#include "engine/Core/String.h"
#include "engine/Event/Binding/FunctorCDataType.h"
#include "engine/Event/Runtime/ExecutionState.h"
#include "engine/Event/Runtime/Stack.h"
#include "sdk/System/Format.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vl::event
{
	// The enum and struct type of a text functor call, by name in saved code.
	using EnumParamTypeWrapper = EnumTypeReference;
	using StructParamTypeWrapper = StructTypeReference;

	namespace impl
	{
		// A result local packed into one word: the frame offset, one byte of
		// the call's own, then what the location's fix-up needs.
		struct TextResultLocal
		{
			std::int32_t offset = LocalLocation::NO_OFFSET;
			std::uint8_t extra = 0;
			std::uint8_t segment = 0;
			std::uint16_t identity = 0;

			static TextResultLocal From(const LocalLocation& local, std::uint8_t extra) noexcept
			{
				return TextResultLocal{local.GetOffsetRaw(), extra, local.GetSegment(), local.GetIdentity()};
			}
			void Fixup(LocationFixups fixups) noexcept
			{
				LocalLocation local(offset, identity, segment);
				local.Fixup(fixups);
				*this = From(local, extra);
			}
			void Construct(const ExecutionState& state, std::u16string&& text) const
			{
				std::construct_at(reinterpret_cast<core::String*>(state.pFrame - offset), text);
			}
		};
		static_assert(sizeof(TextResultLocal) == 8);

		// Pops a value of type Value and makes its text with Routine.
		template <class Value, std::u16string (*Routine)(Value)>
		struct ValueTextCall
		{
			TextResultLocal local;

			void operator()(const ExecutionState& state) const { local.Construct(state, Routine(state.pStack->template Pop<Value>())); }
			void Fixup(LocationFixups fixups) noexcept { local.Fixup(fixups); }
		};

		// As above, with the call's own byte.
		template <class Value, std::u16string (*Routine)(Value, std::uint8_t)>
		struct TypedTextCall
		{
			TextResultLocal local;

			void operator()(const ExecutionState& state) const
			{
				local.Construct(state, Routine(state.pStack->template Pop<Value>(), local.extra));
			}
			void Fixup(LocationFixups fixups) noexcept { local.Fixup(fixups); }
		};

		// "{}ToString" or "{}ToDisplayString" with the type name.
		inline std::string textFunctorName(sys::StringView typeName, bool display)
		{
			return sys::format(display ? "{}ToDisplayString" : "{}ToString", typeName);
		}

		// Bytes a popped value of the type takes from the script stack.
		template <class Value>
		constexpr std::uint32_t textValueSlot() noexcept
		{
			return sizeof(Value) < 4 ? 4 : static_cast<std::uint32_t>(sizeof(Value));
		}

		// Registers the text functor of a value type: one parameter, the
		// result local. Returns the name the symbol registry keeps.
		template <class Value, std::u16string (*Routine)(Value)>
		sys::StringView registerCallToString(sys::StringView typeName, bool display)
		{
			return registerFunctor<LocalLocation>(
					   textFunctorName(typeName, display),
					   [](const LocalLocation& local) { return ValueTextCall<Value, Routine>{TextResultLocal::From(local, 0)}; },
					   FunctorStackEffect{textValueSlot<Value>(), 0})
				.GetName();
		}

		// The second form: one more parameter after the local, from which
		// `make(local, param)` builds the call.
		template <class Param, class Make>
		sys::StringView registerCallToString(sys::StringView typeName, bool display, Make make, std::uint32_t popped)
		{
			return registerFunctor<LocalLocation, Param>(textFunctorName(typeName, display), make, FunctorStackEffect{popped, 0}).GetName();
		}

		// The storage texts of the plain kinds, the same the core's value texts give.
		std::u16string byteText(std::uint8_t value);
		std::u16string intText(std::int32_t value);
		std::u16string floatText(float value);
		std::u16string boolText(bool value);
		std::u16string boolDisplayText(bool value);

		template <class T>
		struct DefaultTextOf;
		template <>
		struct DefaultTextOf<unsigned char>
		{
			static constexpr const char* Name = "Byte";
			static std::u16string Text(unsigned char value) { return byteText(value); }
		};
		template <>
		struct DefaultTextOf<int>
		{
			static constexpr const char* Name = "Int";
			static std::u16string Text(int value) { return intText(value); }
		};
		template <>
		struct DefaultTextOf<float>
		{
			static constexpr const char* Name = "Float";
			static std::u16string Text(float value) { return floatText(value); }
		};
		template <>
		struct DefaultTextOf<bool>
		{
			static constexpr const char* Name = "Bool";
			static std::u16string Text(bool value) { return boolText(value); }
		};

		// "{Type}ToString" with the default text of the type: Byte, Int, Float or Bool.
		template <class T>
		sys::StringView registerCallToStringDefault()
		{
			return registerCallToString<T, &DefaultTextOf<T>::Text>(DefaultTextOf<T>::Name, false);
		}
	}
}
