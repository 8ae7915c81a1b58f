#pragma once
// The packed four-byte type of every reflected value.
//
//     byte 0: bit 0 array flag, bits 1-4 VariableType, bits 5-7 ignored
//     byte 1: specific type index (enum, struct or object kind; 0xFF none)
//     bytes 2-3: object sub-type (0xFFFF none)
//
// Identifiers are passed by value and compared millions of times, so every
// operation here is a plain bit operation; only SizeOf of enums and structs
// and the sub-type test of objects reach into the registries.

#include "engine/Core/Hash.h"
#include "sdk/System/StringView.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace vl::core
{
	enum class VariableType : std::uint8_t
	{
		Bool = 0,
		Float = 1,
		Int = 2,
		Byte = 3,
		String = 4,
		Object = 5,
		Enum = 6,
		Struct = 7,
		Empty = 8,
	};

	inline constexpr std::uint8_t NO_SPECIFIC_TYPE = 0xFF;
	inline constexpr std::uint16_t NO_SUB_TYPE = 0xFFFF;

	namespace impl
	{
		// ObjectRegistry::IsSubBaseOf, reachable without its header.
		bool isSubBaseOf(std::uint8_t index, std::uint16_t base, std::uint16_t sub);
	}

	// Whether a value of sub-type `actual` may stand where `required` is asked
	// for: 0xFFFF accepts anything; otherwise a value without sub-type never
	// fits, and the object registry decides by the sub-type tree.
	inline bool isCompatibleDueToSubtype(std::uint8_t index, std::uint16_t required, std::uint16_t actual)
	{
		if (required == NO_SUB_TYPE)
			return true;
		if (actual == NO_SUB_TYPE)
			return false;
		return impl::isSubBaseOf(index, required, actual);
	}

	class SpecificType
	{
	public:
		enum class CompatibilityResult : std::uint8_t
		{
			Compatible = 0,
			DifferentType = 1,
			IncompatibleSubType = 2,
		};

		constexpr SpecificType(std::uint8_t index) noexcept : m_id(index), m_subType(NO_SUB_TYPE) {}
		constexpr SpecificType(std::uint8_t index, std::uint16_t subIndex) noexcept : m_id(index), m_subType(subIndex) {}

		constexpr std::uint8_t GetId() const noexcept { return m_id; }
		constexpr std::uint16_t GetSubType() const noexcept { return m_subType; }
		constexpr bool HasSubType() const noexcept { return m_subType != NO_SUB_TYPE; }

		bool IsCompatibleWith(std::uint16_t actualSubIndex) const { return isCompatibleDueToSubtype(m_id, m_subType, actualSubIndex); }

		CompatibilityResult CheckCompatibility(SpecificType actual) const
		{
			if (m_id != actual.m_id)
				return CompatibilityResult::DifferentType;
			return isCompatibleDueToSubtype(m_id, m_subType, actual.m_subType) ? CompatibilityResult::Compatible
																			   : CompatibilityResult::IncompatibleSubType;
		}

		std::uint64_t Hash() const noexcept
		{
			const unsigned char subBytes[2] = {static_cast<unsigned char>(m_subType & 0xFF), static_cast<unsigned char>(m_subType >> 8)};
			const std::uint64_t h1 = hashBytes(&m_id, 1);
			const std::uint64_t h2 = hashBytes(subBytes, 2);
			std::uint64_t seed = h1 + 0x9E3779B9ull;
			sys::hashCombine(seed, h2);
			return seed;
		}

		friend constexpr bool operator==(SpecificType a, SpecificType b) noexcept = default;

	private:
		std::uint8_t m_id;
		std::uint16_t m_subType;
	};

	class TypeId
	{
	public:
		// The empty type: kind 8, no array, no index, no sub-type (0xFFFFFF10 as a word).
		constexpr TypeId() noexcept : TypeId(VariableType::Empty) {}
		constexpr TypeId(VariableType type, std::uint8_t index = NO_SPECIFIC_TYPE, bool isArray = false,
						 std::uint16_t subIndex = NO_SUB_TYPE) noexcept
			: m_flags(static_cast<std::uint8_t>((static_cast<std::uint8_t>(type) << 1) | (isArray ? 1 : 0))), m_id(index),
			  m_subType(subIndex)
		{
		}

		static constexpr TypeId Empty() noexcept { return TypeId(); }

		constexpr VariableType GetType() const noexcept { return static_cast<VariableType>((m_flags >> 1) & 0x0F); }
		constexpr bool IsArray() const noexcept { return (m_flags & 1) != 0; }
		constexpr std::uint8_t GetId() const noexcept { return m_id; }
		constexpr std::uint16_t GetSubType() const noexcept { return m_subType; }
		constexpr SpecificType GetSpecificType() const noexcept { return SpecificType(m_id, m_subType); }
		constexpr bool IsValid() const noexcept { return GetType() != VariableType::Empty; }
		constexpr bool HasSubtype() const noexcept { return m_subType != NO_SUB_TYPE; }

		// The array flag plus twice the kind: 0-15 for values, 16 for the empty type.
		constexpr std::uint8_t GetDispatchKey() const noexcept { return static_cast<std::uint8_t>(m_flags & 0x1F); }

		constexpr TypeId As(bool isArray) const noexcept
		{
			TypeId result = *this;
			result.m_flags = static_cast<std::uint8_t>((m_flags & ~1u) | (isArray ? 1u : 0u));
			return result;
		}
		constexpr TypeId AsArray() const noexcept { return As(true); }
		constexpr TypeId AsSingle() const noexcept { return As(false); }
		constexpr TypeId AsPlainType() const noexcept { return AsSubType(NO_SUB_TYPE); }
		constexpr TypeId AsSubType(std::uint16_t subIndex) const noexcept
		{
			TypeId result = *this;
			result.m_subType = subIndex;
			return result;
		}

		// Bits 0-4 the dispatch key, bits 5-12 the index, bits 16-31 the sub-type.
		constexpr std::uint32_t AsInt() const noexcept
		{
			return static_cast<std::uint32_t>(m_flags & 0x1F) | (static_cast<std::uint32_t>(m_id) << 5) |
				   (static_cast<std::uint32_t>(m_subType) << 16);
		}

		constexpr bool IsOfSingleType(VariableType type) const noexcept { return GetType() == type && !IsArray(); }

		// Whether a value of type `actual` is accepted where this type is required.
		bool IsCompatibleWith(TypeId actual) const
		{
			return IsCompatibleWithIgnoreSubtype(actual) && isCompatibleDueToSubtype(m_id, m_subType, actual.m_subType);
		}
		constexpr bool IsCompatibleWithIgnoreSubtype(TypeId actual) const noexcept
		{
			return GetDispatchKey() == actual.GetDispatchKey() && (m_id == NO_SPECIFIC_TYPE || m_id == actual.m_id);
		}

		// Bytes of one stored value: 1, 4, 8 (object pointer), 32 (String),
		// 16 (any array record), the registered size of an enum or struct, 0 empty.
		std::uint8_t SizeOf() const noexcept
		{
			switch (GetDispatchKey())
			{
			case 0:
			case 6:
				return 1;
			case 2:
			case 4:
				return 4;
			case 8:
				return 32;
			case 10:
				return 8;
			case 12:
			case 14:
				return registeredSize();
			case 16:
				return 0;
			default:
				// Odd keys are arrays; keys above 16 never occur.
				return (m_flags & 1) ? 16 : 0;
			}
		}

		// The registered name ("Int", "Int|Array", an enum's name ...), else "<UNKNOWN_TYPE>".
		sys::WStringView ToString() const;

		friend constexpr bool operator==(TypeId a, TypeId b) noexcept { return a.AsInt() == b.AsInt(); }
		friend constexpr bool operator<(TypeId a, TypeId b) noexcept { return a.AsInt() < b.AsInt(); }

		// FNV-1a of the four little-endian bytes of AsInt.
		std::uint64_t Hash() const noexcept
		{
			const std::uint32_t value = AsInt();
			const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
											static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
			return hashBytes(bytes, 4);
		}

	private:
		std::uint8_t registeredSize() const noexcept;

		std::uint8_t m_flags;
		std::uint8_t m_id;
		std::uint16_t m_subType;
	};

	static_assert(sizeof(TypeId) == 4, "a type identifier is four packed bytes");
	static_assert(TypeId().AsInt() == 0xFFFF1FF0u);
	static_assert(TypeId(VariableType::Int, NO_SPECIFIC_TYPE, true).AsInt() == 0xFFFF1FE5u);
}

template <>
struct std::hash<vl::core::TypeId>
{
	std::size_t operator()(vl::core::TypeId type) const noexcept { return static_cast<std::size_t>(type.Hash()); }
};

template <>
struct std::hash<vl::core::SpecificType>
{
	std::size_t operator()(vl::core::SpecificType type) const noexcept { return static_cast<std::size_t>(type.Hash()); }
};
