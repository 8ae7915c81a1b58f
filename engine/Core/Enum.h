#pragma once
// The generic value of any registered enumeration: an integer tagged with the
// enumeration's type index. Where an enum value is stored it takes the
// enumeration's own width (1, 2 or 4 bytes), recorded in the enum method table.

#include "engine/Core/MethodHelper.h"
#include "engine/Core/TypeId.h"
#include "engine/Core/TypeSupplier.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace vl::core
{
	class VariableView;
	class ConstVariableView;

	struct EnumMethods
	{
		// Bytes one value of the enumeration occupies where it is stored.
		std::uint8_t m_size = 0;
	};

	template <class E>
	class EnumHelper;

	using EnumMethodTable = MethodHelper<EnumMethods, EnumHelper>;

	namespace impl
	{
		// A stored enum value of `size` bytes (little-endian, zero-extended).
		inline std::int32_t readEnumValue(const void* data, std::uint8_t size) noexcept
		{
			std::uint32_t value = 0;
			std::memcpy(&value, data, size < 4 ? size : 4);
			return static_cast<std::int32_t>(value);
		}

		// Stores the low-order `size` bytes of the value (little-endian); bytes
		// beyond the fourth are zero.
		inline void writeEnumValue(void* data, std::int32_t value, std::uint8_t size) noexcept
		{
			std::memcpy(data, &value, size < 4 ? size : 4);
			if (size > 4)
				std::memset(static_cast<unsigned char*>(data) + 4, 0, size - 4u);
		}
	}

	class Enum
	{
	public:
		// Unset; must be assigned before use.
		Enum() noexcept = default;
		Enum(std::int32_t value, std::uint8_t type) noexcept : m_value(value), m_type(type), m_size(EnumMethodTable::GetMethods(type).m_size) {}

		// Type and value; the size is not compared.
		friend bool operator==(const Enum& a, const Enum& b) noexcept { return a.m_type == b.m_type && a.m_value == b.m_value; }

		void ApplyToVariable(const VariableView& view) const;
		void CopyToPointer(void* destination) const noexcept { impl::writeEnumValue(destination, m_value, m_size); }

		SpecificType GetSpecificType() const noexcept { return SpecificType(m_type); }
		std::uint8_t GetType() const noexcept { return m_type; }
		std::uint8_t SizeOf() const noexcept { return m_size; }
		std::int32_t ToInt() const noexcept { return m_value; }
		void SetEnum(std::int32_t value) noexcept { m_value = value; }
		bool IsDefault() const noexcept { return m_value == 0; }

		// A view of this object's value typed (Enum, type); valid while it lives.
		ConstVariableView ToView() const noexcept;

	private:
		std::int32_t m_value;
		std::uint8_t m_type;
		std::uint8_t m_size;
	};

	// The static side of a compiled-in enumeration E.
	template <class E>
	class EnumHelper
	{
	public:
		static_assert(std::is_enum_v<E>);
		static_assert(sizeof(E) == 1 || sizeof(E) == 2 || sizeof(E) == 4, "enum values are stored in 1, 2 or 4 bytes");

		// E's enum index, taken on first use and fixed for the process.
		static std::uint8_t GetStaticType() noexcept
		{
			static const std::uint8_t type = TypeSupplier<Enum, std::uint8_t>::GenerateNextTypeId();
			return type;
		}

		static TypeId GetTypeId() noexcept { return TypeId(VariableType::Enum, GetStaticType()); }
	};
}
