#pragma once
// An enumeration whose values are named at run time: one byte per value,
// over a tag type T that gives the enumeration its own enum type index.
// Whoever owns the enumeration registers its name once (Register); the
// modules that define the values add each with its name (RegisterValue).
//
//     DynamicEnum<ecs::BaseComponent>::Register(u"ComponentType");
//     DynamicEnum<ecs::BaseComponent>::RegisterValue(type, u"Health");

#include "engine/Core/Enum.h"
#include "engine/Core/EnumRegistry.h"
#include "engine/Core/TypeId.h"
#include "engine/Core/TypeSupplier.h"
#include "sdk/System/StringView.h"

#include <cstdint>

namespace vl::core
{
	template <class T>
	class DynamicEnum
	{
	public:
		constexpr DynamicEnum() noexcept = default;
		explicit constexpr DynamicEnum(std::uint8_t value) noexcept : m_value(value) {}

		constexpr std::uint8_t GetValue() const noexcept { return m_value; }
		friend constexpr bool operator==(DynamicEnum, DynamicEnum) noexcept = default;

		// T's enum index, taken on first use and fixed for the process.
		static std::uint8_t GetStaticType() noexcept
		{
			static const std::uint8_t type = TypeSupplier<Enum, std::uint8_t>::GenerateNextTypeId();
			return type;
		}
		static TypeId GetTypeId() noexcept { return TypeId(VariableType::Enum, GetStaticType()); }

		// Stored values take one byte.
		static void Register(sys::WStringView name) { EnumRegistry::RegisterEnumType(GetStaticType(), name, 1); }
		static void RegisterValue(std::uint8_t value, sys::WStringView name) { EnumRegistry::RegisterEnumValue(GetStaticType(), value, name); }

	private:
		std::uint8_t m_value = 0;
	};

	// Bound functions take and give a dynamic enum as a value of its enum type.
	template <class T>
	struct NativeType;
	template <class T>
	struct NativeType<DynamicEnum<T>>
	{
		static TypeId GetTypeId() noexcept { return DynamicEnum<T>::GetTypeId(); }
	};

	template <class T>
	inline constexpr bool isDynamicEnum = false;
	template <class T>
	inline constexpr bool isDynamicEnum<DynamicEnum<T>> = true;
}
