#pragma once
// Type names and type identifiers, both ways. Files and scripts store type
// names; every named type is registered here, its array form under the name
// followed by "|Array".

#include "engine/Core/TypeId.h"
#include "sdk/System/StringView.h"

#include <string>

namespace vl::core
{
	class BaseTypeRegistry
	{
	public:
		// Registers the array form under name + "|Array", then the type under
		// the name. A name keeps its first identifier; an identifier its first name.
		static void RegisterType(std::u16string name, TypeId type);
		// Removes the type and its array form, both ways.
		static void UnregisterType(TypeId type);
		// Names are not unregistered: the types they name are removed by identifier.
		static void UnregisterType(sys::WStringView) noexcept {}

		// The empty identifier for an unknown name.
		static TypeId TypeIdFromString(sys::WStringView name);
		// "<UNKNOWN_TYPE>" for an unknown identifier.
		static sys::WStringView TypeIdToString(TypeId type);

	private:
		static void AddTypeId(TypeId type, std::u16string name);
		static void RemoveTypeId(TypeId type);
		static void RemoveTypeId(sys::WStringView name);
	};
}
