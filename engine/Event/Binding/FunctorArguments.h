#pragma once
// The compile-time parameters of functor calls and what the functor family
// does with each: its block-data form, its listing (in the instruction line
// and under the call's constant), its resolved form (a flag becomes a tag
// type, so that one functor builds a different callable per value), and the
// hash, equality and fix-up of the resolved value inside a call's constant.
//
// Type references travel by registered name, never by index: indices are
// handed out in registration order and differ between runs. A name that is
// not registered refuses the code.

#include "engine/Core/TypeId.h"
#include "engine/Event/Bytecode/ConstantData.h"
#include "engine/Event/Bytecode/Location.h"
#include "engine/Event/Bytecode/LocationInitParam.h"

#include <concepts>
#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>

namespace vl::core
{
	class Enum;
	class Object;
	class Struct;
}

namespace vl::event
{
	class BytecodeDeserializeStream;
	class BytecodeFormatStream;
	class BytecodeSerializeStream;

	// Set when the call initialises its target (which holds no value yet)
	// rather than assigning to it.
	struct FunctorInitParam
	{
		std::uint8_t init = 0;
		friend constexpr bool operator==(FunctorInitParam, FunctorInitParam) noexcept = default;
	};

	template <int Init>
	struct FunctorInitResolvedParam
	{
		static constexpr bool IsInit = Init != 0;
	};
	using ResolvedFunctorInitParam = std::variant<FunctorInitResolvedParam<0>, FunctorInitResolvedParam<1>>;

	// A one-byte enum, object or struct type index.
	template <class Kind>
	struct TypeReference
	{
		std::uint8_t index = core::NO_SPECIFIC_TYPE;
		friend constexpr bool operator==(TypeReference, TypeReference) noexcept = default;
	};
	using EnumTypeReference = TypeReference<core::Enum>;
	using ObjectTypeReference = TypeReference<core::Object>;
	using StructTypeReference = TypeReference<core::Struct>;

	template <>
	struct FunctorArgumentHelper<FunctorInitParam>
	{
		static constexpr const char* Name = "Init";
		static void Serialize(BytecodeSerializeStream& stream, FunctorInitParam flag);
		static FunctorInitParam Deserialize(BytecodeDeserializeStream& stream);
		// "[INIT]" at the end of the line when set; nothing otherwise.
		static void Format(BytecodeFormatStream& stream, FunctorInitParam flag);
		// "True" or "False".
		static std::string FormatValue(FunctorInitParam flag);
		static ResolvedFunctorInitParam Resolve(FunctorInitParam flag) noexcept;
	};

	template <>
	struct FunctorArgumentHelper<LocalLocation>
	{
		static constexpr const char* Name = "Local";
		static void Serialize(BytecodeSerializeStream& stream, const LocalLocation& location);
		static LocalLocation Deserialize(BytecodeDeserializeStream& stream);
		static void Format(BytecodeFormatStream& stream, const LocalLocation& location);
		static std::string FormatValue(const LocalLocation& location) { return location.Format(); }
	};

	template <>
	struct FunctorArgumentHelper<TargetLocationInitParam>
	{
		static constexpr const char* Name = "Target";
		static void Serialize(BytecodeSerializeStream& stream, const TargetLocationInitParam& target) { target.Serialize(stream); }
		static TargetLocationInitParam Deserialize(BytecodeDeserializeStream& stream);
		// The location, and "[INIT]" when the target is initialised.
		static void Format(BytecodeFormatStream& stream, const TargetLocationInitParam& target);
		// The location, directly followed by "[INIT]" when initialised.
		static std::string FormatValue(const TargetLocationInitParam& target);
		static ResolvedLocationInitParam Resolve(const TargetLocationInitParam& target) { return target.Resolve(); }
	};

	// A one-byte count (a case count, say), written and listed as a number.
	template <>
	struct FunctorArgumentHelper<unsigned char>
	{
		static constexpr const char* Name = "Count";
		static void Serialize(BytecodeSerializeStream& stream, unsigned char value);
		static unsigned char Deserialize(BytecodeDeserializeStream& stream);
		static void Format(BytecodeFormatStream& stream, unsigned char value);
		static std::string FormatValue(unsigned char value);
	};

	template <>
	struct FunctorArgumentHelper<core::TypeId>
	{
		static constexpr const char* Name = "Type";
		static void Serialize(BytecodeSerializeStream& stream, core::TypeId type);
		static core::TypeId Deserialize(BytecodeDeserializeStream& stream);
		static void Format(BytecodeFormatStream& stream, core::TypeId type);
		static std::string FormatValue(core::TypeId type);
	};

	namespace impl
	{
		// The registered name of a type index (empty when none).
		sys::WStringView getTypeReferenceName(const EnumTypeReference& type);
		sys::WStringView getTypeReferenceName(const ObjectTypeReference& type);
		sys::WStringView getTypeReferenceName(const StructTypeReference& type);
		void serializeTypeReference(BytecodeSerializeStream& stream, const EnumTypeReference& type);
		void serializeTypeReference(BytecodeSerializeStream& stream, const ObjectTypeReference& type);
		void serializeTypeReference(BytecodeSerializeStream& stream, const StructTypeReference& type);
		// A name that is not registered refuses the code (BytecodeDeserializeStream::Refuse).
		void readTypeReference(BytecodeDeserializeStream& stream, EnumTypeReference& type);
		void readTypeReference(BytecodeDeserializeStream& stream, ObjectTypeReference& type);
		void readTypeReference(BytecodeDeserializeStream& stream, StructTypeReference& type);
		void formatTypeReferenceName(BytecodeFormatStream& stream, sys::WStringView name);
		std::string typeReferenceText(sys::WStringView name);

		// Adds the text as an operand of the listing line being written.
		void writeFormatData(BytecodeFormatStream& stream, sys::StringView text);
	}

	template <class Kind>
	struct FunctorArgumentHelper<TypeReference<Kind>>
	{
		static constexpr const char* Name = "Type";
		static void Serialize(BytecodeSerializeStream& stream, TypeReference<Kind> type) { impl::serializeTypeReference(stream, type); }
		static TypeReference<Kind> Deserialize(BytecodeDeserializeStream& stream)
		{
			TypeReference<Kind> type;
			impl::readTypeReference(stream, type);
			return type;
		}
		static void Format(BytecodeFormatStream& stream, TypeReference<Kind> type)
		{
			impl::formatTypeReferenceName(stream, impl::getTypeReferenceName(type));
		}
		static std::string FormatValue(TypeReference<Kind> type) { return impl::typeReferenceText(impl::getTypeReferenceName(type)); }
	};

	// What the functor family does with a parameter value of any supported type.
	namespace impl
	{
		template <class T>
		concept ResolvableFunctorArgument = requires(const T& value) { FunctorArgumentHelper<T>::Resolve(value); };

		template <class T>
		auto resolveFunctorArgument(const T& value)
		{
			if constexpr (ResolvableFunctorArgument<T>)
				return FunctorArgumentHelper<T>::Resolve(value);
			else
				return value;
		}

		template <class T>
		struct IsLocationInitResolved : std::false_type
		{
		};
		template <class Location, bool Init>
		struct IsLocationInitResolved<LocationInitResolvedParam<Location, Init>> : std::true_type
		{
		};

		std::uint64_t hashByte(std::uint8_t value) noexcept;
		std::uint64_t hashLocation(const TargetLocation& location) noexcept;

		// One hash per value; tags (empty types) hash as 0.
		template <class T>
		std::uint64_t hashFunctorValue(const T& value) noexcept
		{
			if constexpr (std::is_empty_v<T>)
				return 0;
			else if constexpr (IsLocationInitResolved<T>::value)
				return hashFunctorValue(value.location);
			else if constexpr (std::same_as<T, TargetLocation>)
				return hashLocation(value);
			else if constexpr (std::same_as<T, IndirectLocation> || std::same_as<T, ThisLocation>)
				return fnv1a(&value.offset, sizeof(value.offset));
			else if constexpr (requires { { value.Hash() } -> std::convertible_to<std::uint64_t>; })
				return value.Hash();
			else if constexpr (requires { value.index; } && sizeof(T) == 1)
				return hashByte(value.index);
			else if constexpr (std::same_as<T, FunctorInitParam>)
				return hashByte(value.init);
			else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
				return fnv1a(&value, sizeof(value));
			else
				static_assert(sizeof(T) == 0, "no hash for this functor parameter");
		}

		template <class T>
		bool equalFunctorValue(const T& a, const T& b) noexcept
		{
			if constexpr (std::is_empty_v<T>)
				return true;
			else if constexpr (IsLocationInitResolved<T>::value)
				return a.location == b.location;
			else
				return a == b;
		}

		template <class T>
		void fixupFunctorValue(T& value, LocationFixups fixups) noexcept
		{
			if constexpr (IsLocationInitResolved<T>::value)
				fixupFunctorValue(value.location, fixups);
			else if constexpr (requires { value.Fixup(fixups); })
				value.Fixup(fixups);
		}
	}
}
