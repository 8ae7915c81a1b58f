#pragma once
// The reflected TypeId of native C++ types, for code that builds or reads
// values directly: bool, unsigned char, int, float, String, pointers to
// object classes, registered enums and structs, and vl::sys::Vector of any of
// these with a 32-bit count (the array record).

#include "engine/Core/Enum.h"
#include "engine/Core/Object.h"
#include "engine/Core/String.h"
#include "engine/Core/Struct.h"
#include "engine/Core/TypeId.h"
#include "sdk/System/Relocatable.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <type_traits>

namespace vl::core
{
	// Specialised below for every native type that has a reflected form.
	template <class T>
	struct NativeType;

	// A struct type declares its members with
	//     static StructDeclaration GenerateStructDeclaration();
	template <class T>
	concept ReflectedStruct = std::is_class_v<T> && requires { T::GenerateStructDeclaration(); };

	template <>
	struct NativeType<bool>
	{
		static constexpr TypeId GetTypeId() noexcept { return TypeId(VariableType::Bool); }
	};
	template <>
	struct NativeType<std::uint8_t>
	{
		static constexpr TypeId GetTypeId() noexcept { return TypeId(VariableType::Byte); }
	};
	template <>
	struct NativeType<std::int32_t>
	{
		static constexpr TypeId GetTypeId() noexcept { return TypeId(VariableType::Int); }
	};
	template <>
	struct NativeType<float>
	{
		static constexpr TypeId GetTypeId() noexcept { return TypeId(VariableType::Float); }
	};
	template <>
	struct NativeType<String>
	{
		static constexpr TypeId GetTypeId() noexcept { return TypeId(VariableType::String); }
	};

	template <class E>
		requires std::is_enum_v<E>
	struct NativeType<E>
	{
		static TypeId GetTypeId() noexcept { return EnumHelper<E>::GetTypeId(); }
	};

	template <ReflectedStruct T>
	struct NativeType<T>
	{
		static TypeId GetTypeId() noexcept { return TypeId(VariableType::Struct, StructHelper<T>::GetStaticType()); }
	};

	template <class T>
		requires std::is_class_v<T>
	struct NativeType<T*>
	{
		static TypeId GetTypeId() noexcept { return TypeId(VariableType::Object, ObjectHelper<T>::GetStaticType()); }
	};

	template <class E>
	struct NativeType<sys::Vector<E, std::uint32_t>>
	{
		// Arrays move their elements as raw bytes.
		static_assert(sys::isRelocatable<E>, "array elements must be relocatable");
		static TypeId GetTypeId() noexcept { return NativeType<E>::GetTypeId().AsArray(); }
	};

	template <class T>
	TypeId typeIdOf() noexcept
	{
		return NativeType<std::remove_cv_t<T>>::GetTypeId();
	}
}
