#pragma once
// How the function type of an intrinsic node (R(Args...)) becomes its pins:
// each parameter one attribute, the result kind the returns, whether the
// node is pure (no execution pins) or a command, how each return is stored
// and whether its value is always promoted. The type lists of a signature
// are built once and shared by every entry with that signature.
//
//     int(int, int)            a pure node with two Int attributes and one Int return
//     void(float&)             a command with a Float reference attribute
//     OutputSlot(bool)         a command whose action writes its own continuations
//     bool(RepeatAttributePlusOne<bool>)  a pure node with a repeated Bool attribute

#include "engine/Core/NativeType.h"
#include "engine/Core/TypeId.h"
#include "engine/Core/VariableView.h"
#include "engine/Event/BindDeclaration.h"
#include "engine/Event/Binding/NativeCallWriting.h"
#include "engine/Event/Model/Declaration.h"
#include "engine/Event/Model/RegistryEntry.h"
#include "sdk/System/StringView.h"

#include <array>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

namespace vl::event
{
	// A parameter whose attribute repeats (at least once more than declared).
	template <class T>
	struct RepeatAttributePlusOne
	{
		T value;
	};
	// The result of T, but the node stays pure / becomes a command.
	template <class T>
	struct ForceConst
	{
		T value;
	};
	template <class T>
	struct ForceNonConst
	{
		T value;
	};
	// A command whose action ends the flow itself: nothing continues after it.
	struct NoOutputSlot
	{
	};
	// A command whose action chooses the execution outputs.
	struct OutputSlot
	{
	};
	template <class T>
	struct OutputWithReturn
	{
		T value;
	};

	namespace impl
	{
		using ReturnStorageFunction = AttributeStorageType (*)(const AttributeStorageContext& context);

		template <AttributeStorageType S>
		AttributeStorageType fixedReturnStorage(const AttributeStorageContext&) noexcept
		{
			return S;
		}

		// How the node continues after its action (command forms).
		enum class IntrinsicFlow : std::uint8_t
		{
			// Releases the call's locals and continues with output 0.
			Continue = 0,
			// The action ends the flow.
			None = 1,
			// The action writes the continuations.
			Custom = 2,
		};

		// One parameter as an attribute pin.
		template <class T>
		struct IntrinsicParameter
		{
			using Value = T;
			static_assert(std::is_same_v<Value, bool> || std::is_same_v<Value, std::uint8_t> || std::is_same_v<Value, std::int32_t> ||
							  std::is_same_v<Value, float>,
				"an intrinsic parameter is a Bool, Byte, Int, Float, string view, variable view or repeated attribute");
			static BindTypeEntry Entry() noexcept { return BindTypeEntry{core::typeIdOf<Value>(), false, false, true}; }
		};
		// A const reference is read like a value; a plain reference is written through.
		template <class T>
		struct IntrinsicParameter<const T&> : IntrinsicParameter<T>
		{
		};
		template <class T>
		struct IntrinsicParameter<T&> : IntrinsicParameter<T>
		{
			static BindTypeEntry Entry() noexcept
			{
				BindTypeEntry entry = IntrinsicParameter<T>::Entry();
				entry.reference = true;
				return entry;
			}
		};
		template <>
		struct IntrinsicParameter<sys::WStringView>
		{
			static BindTypeEntry Entry() noexcept { return BindTypeEntry{core::TypeId(core::VariableType::String), false, false, true}; }
		};
		template <>
		struct IntrinsicParameter<core::ConstVariableView>
		{
			static BindTypeEntry Entry() noexcept { return BindTypeEntry{core::TypeId(), false, false, true}; }
		};
		template <>
		struct IntrinsicParameter<core::VariableView>
		{
			static BindTypeEntry Entry() noexcept { return BindTypeEntry{core::TypeId(), false, true, true}; }
		};
		template <class T>
		struct IntrinsicParameter<RepeatAttributePlusOne<T>>
		{
			static BindTypeEntry Entry() noexcept
			{
				BindTypeEntry entry = IntrinsicParameter<T>::Entry();
				entry.repeat = true;
				return entry;
			}
		};

		template <class T>
		inline constexpr bool isRepeatParameter = false;
		template <class T>
		inline constexpr bool isRepeatParameter<RepeatAttributePlusOne<T>> = true;

		// One result kind as return pins. Other areas specialise it for their value types.
		template <class R>
		struct IntrinsicResult
		{
			static_assert(std::is_same_v<R, bool> || std::is_same_v<R, std::uint8_t> || std::is_same_v<R, std::int32_t> || std::is_same_v<R, float>,
				"no return pins are known for this result type");
			static constexpr int FORM = 1;
			static constexpr IntrinsicFlow FLOW = IntrinsicFlow::Continue;
			static constexpr bool ALWAYS_PROMOTE = false;
			static constexpr std::uint8_t COUNT = 1;
			static std::array<ReturnBindTypeEntry, 1> Returns() noexcept { return {ReturnBindTypeEntry{core::typeIdOf<R>(), false}}; }
			static constexpr std::array<ReturnStorageFunction, 1> STORAGE{&fixedReturnStorage<AttributeStorageType::Default>};
		};
		template <>
		struct IntrinsicResult<void>
		{
			static constexpr int FORM = 0;
			static constexpr IntrinsicFlow FLOW = IntrinsicFlow::Continue;
			static constexpr bool ALWAYS_PROMOTE = false;
			static constexpr std::uint8_t COUNT = 0;
			static std::array<ReturnBindTypeEntry, 0> Returns() noexcept { return {}; }
			static constexpr std::array<ReturnStorageFunction, 0> STORAGE{};
		};
		template <>
		struct IntrinsicResult<std::u16string>
		{
			static constexpr int FORM = 1;
			static constexpr IntrinsicFlow FLOW = IntrinsicFlow::Continue;
			static constexpr bool ALWAYS_PROMOTE = true;
			static constexpr std::uint8_t COUNT = 1;
			static std::array<ReturnBindTypeEntry, 1> Returns() noexcept
			{
				return {ReturnBindTypeEntry{core::TypeId(core::VariableType::String), false}};
			}
			static constexpr std::array<ReturnStorageFunction, 1> STORAGE{&fixedReturnStorage<AttributeStorageType::Value>};
		};
		template <>
		struct IntrinsicResult<core::ConstVariableView>
		{
			static constexpr int FORM = 1;
			static constexpr IntrinsicFlow FLOW = IntrinsicFlow::Continue;
			static constexpr bool ALWAYS_PROMOTE = true;
			static constexpr std::uint8_t COUNT = 1;
			static std::array<ReturnBindTypeEntry, 1> Returns() noexcept { return {ReturnBindTypeEntry{core::TypeId(), false}}; }
			// Stored as the node's resolved wildcard type asks.
			static constexpr std::array<ReturnStorageFunction, 1> STORAGE{&WildcardReturnStorageComposite::QueryDynamicReturnStorageType};
		};
		template <>
		struct IntrinsicResult<core::VariableView> : IntrinsicResult<core::ConstVariableView>
		{
			static std::array<ReturnBindTypeEntry, 1> Returns() noexcept { return {ReturnBindTypeEntry{core::TypeId(), true}}; }
			static constexpr std::array<ReturnStorageFunction, 1> STORAGE{&fixedReturnStorage<AttributeStorageType::Default>};
		};
		template <class A, class B>
		struct IntrinsicResult<std::pair<A, B>>
		{
			static constexpr int FORM = 1;
			static constexpr IntrinsicFlow FLOW = IntrinsicFlow::Continue;
			static constexpr bool ALWAYS_PROMOTE = false;
			static constexpr std::uint8_t COUNT = 2;
			static std::array<ReturnBindTypeEntry, 2> Returns() noexcept
			{
				return {IntrinsicResult<A>::Returns()[0], IntrinsicResult<B>::Returns()[0]};
			}
			static constexpr std::array<ReturnStorageFunction, 2> STORAGE{IntrinsicResult<A>::STORAGE[0], IntrinsicResult<B>::STORAGE[0]};
		};
		template <class T>
		struct IntrinsicResult<ForceConst<T>> : IntrinsicResult<T>
		{
			static constexpr int FORM = 1;
		};
		template <class T>
		struct IntrinsicResult<ForceNonConst<T>> : IntrinsicResult<T>
		{
			static constexpr int FORM = 0;
			static constexpr bool ALWAYS_PROMOTE = false;
		};
		template <>
		struct IntrinsicResult<NoOutputSlot> : IntrinsicResult<void>
		{
			static constexpr IntrinsicFlow FLOW = IntrinsicFlow::None;
		};
		template <>
		struct IntrinsicResult<OutputSlot> : IntrinsicResult<void>
		{
			static constexpr IntrinsicFlow FLOW = IntrinsicFlow::Custom;
		};
		template <class T>
		struct IntrinsicResult<OutputWithReturn<T>> : IntrinsicResult<T>
		{
			static constexpr int FORM = 0;
			static constexpr IntrinsicFlow FLOW = IntrinsicFlow::Custom;
			static constexpr bool ALWAYS_PROMOTE = false;
		};

		template <class Signature>
		struct IntrinsicSignature;

		template <class R, class... Args>
		struct IntrinsicSignature<R(Args...)>
		{
			using Result = IntrinsicResult<R>;
			static constexpr int FORM = Result::FORM;
			static constexpr bool IS_PURE = FORM == 1;
			static constexpr TargetType TARGET = IS_PURE ? TargetType::Const : TargetType::Default;
			static constexpr IntrinsicFlow FLOW = Result::FLOW;
			static constexpr bool ALWAYS_PROMOTE = IS_PURE && Result::ALWAYS_PROMOTE;
			static constexpr bool HAS_REPEAT = (isRepeatParameter<std::remove_cvref_t<Args>> || ...);
			static constexpr std::uint8_t NUM_ATTRIBUTES = static_cast<std::uint8_t>(sizeof...(Args));
			static constexpr std::uint8_t NUM_RETURNS = Result::COUNT;

			// Built on first use and shared by every entry of the signature.
			static sys::ArrayView<const BindTypeEntry, std::uint8_t> Parameters()
			{
				static const std::array<BindTypeEntry, sizeof...(Args)> s_entries{IntrinsicParameter<Args>::Entry()...};
				return {s_entries.data(), NUM_ATTRIBUTES};
			}
			static sys::ArrayView<const ReturnBindTypeEntry, std::uint8_t> Returns()
			{
				static const auto s_entries = Result::Returns();
				return {s_entries.data(), NUM_RETURNS};
			}

			static Declaration MakeDeclaration(sys::WStringView text, bool isConst)
			{
				return makeBindDeclaration(text, {}, Parameters(), Returns(), isConst);
			}
			static Declaration MakeDeclaration(sys::WStringView text) { return MakeDeclaration(text, IS_PURE); }

			// The slot must be below NUM_RETURNS.
			static AttributeStorageType ReturnStorage(const AttributeStorageContext& context)
			{
				if constexpr (NUM_RETURNS == 0)
					return AttributeStorageType::Default;
				else
					return Result::STORAGE[context.slot](context);
			}
		};
	}
}
