#pragma once
// The script side of component types: when a type registers, its nodes
// (attach, prefab defaults, a getter and a setter per attribute) join the
// script registry under the module's category, its attributes the symbol
// registry under the context "Component_{name}", and its name the
// enumeration of component types. Four functor symbols shared by all types
// ("AccessComponent", "AccessComponent_Checked", "AttachComponent",
// "AccessPrefabComponent") are what the compiled nodes call; compiled code
// names the component type by its name, resolved when the code is loaded.

#include "sdk/System/StringView.h"

namespace vl::ecs
{
	class ComponentDeclaration;

	// Called once per type by the component registration.
	void registerComponentEvents(const ComponentDeclaration& declaration, sys::WStringView category);

	namespace impl
	{
		// The four functor symbols, registered on the first call only.
		void initComponentCalls();
	}
}
