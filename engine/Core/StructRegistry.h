#pragma once
// Declarations and sizes of the registered struct types, by struct index.

#include "engine/Core/Struct.h"
#include "engine/Core/StructHelper.h"
#include "engine/Core/VariableContainer.h"
#include "sdk/System/StringView.h"

#include <cstdint>
#include <type_traits>

namespace vl::core
{
	class StructRegistry
	{
	public:
		// Registers T: its name in the struct name table and the base type
		// registry, its method table entry, its declaration and size here, and
		// its entry in the script struct registry. Existing entries stay.
		template <class T>
		static void Register()
		{
			const std::uint8_t index = StructHelper<T>::GetStaticType();
			const StructDeclaration& declaration = StructHelper<T>::GetStaticDeclaration();
			StructHelper<T>::Register();
			RegisterImplementation(index, declaration, sizeof(T), !std::is_trivially_destructible_v<T>);
		}

		// These raise the out-of-range error ("invalid unordered_map<K, T> key")
		// for an index that was never registered.
		static const StructDeclaration& GetStructDeclaration(std::uint8_t index);
		static std::uint64_t GetStructSize(std::uint8_t index);
		static sys::WStringView GetName(std::uint8_t index);

	private:
		static void RegisterImplementation(std::uint8_t index, const StructDeclaration& declaration, std::uint64_t size, bool requiresDestruction);
	};

	// A variable holding a copy of the struct type's default value, with a
	// Struct that refers to the variable's storage.
	VariableContainer<Struct> createStructVariable(std::uint8_t index);
}
