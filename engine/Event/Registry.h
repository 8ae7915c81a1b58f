#pragma once
// The process-wide catalogue of the node types scripts may name: every entry
// filed under a scope and its declaration's name. Every package and plug-in
// fills it while registering its script functions (mostly in the global
// scope). The registry shares ownership of its entries.
//
// This form files and finds entries; parent scopes, blocks, script classes,
// conversions and the rest of the catalogue join it with the script object
// model. Not locked: the main thread registers and reads.

#include "engine/Event/FullScope.h"
#include "engine/Event/RegistryEntry.h"
#include "sdk/System/FunctionRef.h"
#include "sdk/System/SharedPtr.h"
#include "sdk/System/StringView.h"

namespace vl::event
{
	class Registry
	{
	public:
		// Sets the entry's filter to the path, tells it the stored scope and
		// files it under its name in that scope (the scope is created on first
		// use). A name already filed in the scope keeps its first entry.
		static void Register(const FullScope& scope, sys::SharedPtr<RegistryEntry>&& entry, sys::WStringView filter);

		// The entry filed under the name in the scope, else null.
		static const RegistryEntry* GetEntry(const FullScope& scope, sys::WStringView name) noexcept;
		// Calls the visitor with every entry of the scope (none for an unknown scope).
		static void ForEachEntry(const FullScope& scope, sys::FunctionRef<void(const RegistryEntry&)> visitor);
		// Releases every entry and scope; the engine calls it when it is destroyed.
		static void Clear() noexcept;
	};

	// Takes the entry over and registers it.
	void registerEntry(const FullScope& scope, sys::SharedPtr<RegistryEntry>&& entry, sys::WStringView filter);
}
