#pragma once
// The process-wide catalogue of what script graphs may name: every node type
// filed under a scope and its declaration's name, how scopes inherit from
// one another (a class scope from its base class's scope, a method scope
// from its class scope), the tree of script blocks that decides which scopes
// a graph can see, the type conversions, the yield records of triggers, the
// owner-type accessors, the accessible-object suppliers and the method
// decorators. Every package and plug-in fills it while registering its
// script functions (mostly in the global scope: the root block's "Global").
//
// A name resolves in its scope, then along the scope's parents; only a scope
// name that is not registered in a block falls back to the enclosing block
// (a scene block's "Global" resolves in "Game", then in the root).
//
// Not locked: the main thread registers and reads. The lazy sequences must
// be consumed before the tables change.

#include "engine/Core/Signal.h"
#include "engine/Core/TypeId.h"
#include "engine/Event/Model/FullScope.h"
#include "engine/Event/Model/ObjectAccess.h"
#include "engine/Event/Model/RegistryEntry.h"
#include "engine/Math/Vector2.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/FunctionRef.h"
#include "sdk/System/Generator.h"
#include "sdk/System/Optional.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/SharedPtr.h"
#include "sdk/System/StringView.h"

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <string>

namespace vl::core
{
	class Object;
}

namespace vl::event
{
	class Command;
	class ExecutionUnit;
	class Instance;
	class UnitContext;

	class Registry
	{
	public:
		enum class CommandFailReason : std::uint8_t
		{
			// No entry of that name resolves.
			NotFound = 0,
			// The entry refuses to be added in that unit.
			CannotAdd = 1,
		};

		static inline core::Signal<> onRuntimeDataCreated;
		static inline core::Signal<Instance&> onInstanceRegistered;
		static inline core::Signal<const Instance&> onInstanceUnregistered;

		// Scopes. Registering a scope again keeps its entries; the stored scope is returned.
		static FullScope RegisterScope(const FullScope& scope);
		// A parent equal to the scope, or one whose parents lead back to it,
		// is logged and not recorded; a recorded parent stays.
		static FullScope RegisterScope(const FullScope& scope, const FullScope& parent);
		// Releases the scope's entries without telling them; the scope must be registered.
		static void UnregisterScope(const FullScope& scope, bool removeRelation);
		static bool IsScopeRegistered(const FullScope& scope) noexcept;
		// Whether `candidate` is on the chain of recorded parents of `scope` (not `scope` itself).
		static bool IsParentScopeOf(const FullScope& scope, const FullScope& candidate) noexcept;
		static FullScope GetParentScope(const FullScope& scope) noexcept;
		// Re-files the entries whose names changed; an unregistered scope throws std::out_of_range.
		static void RefreshScope(const FullScope& scope);
		// Moves the scope's entries and parent to the new scope (as RekeyScope) and tells the entries.
		static void RefreshScope(const FullScope& oldScope, const FullScope& newScope);
		// Moves the scope's entries and parent under the new (stored) scope.
		// Tables are never merged: an element whose new key is filed already
		// is dropped and the filed one stays; for the entries that is logged.
		static void RekeyScope(const FullScope& oldScope, const FullScope& newScope);

		// Blocks. The names are views whose text the caller keeps alive.
		// A parent that is not registered throws std::out_of_range; a parent
		// below the block itself is logged and not recorded.
		static void RegisterBlock(sys::WStringView block, sys::WStringView parent);
		static void UnregisterBlock(sys::WStringView block);
		static bool IsBlockRegistered(sys::WStringView block) noexcept;
		static sys::ArrayView<const sys::WStringView, std::uint32_t> GetChildBlocks(sys::WStringView block);
		static bool IsParentBlockOf(sys::WStringView parent, sys::WStringView block);
		static bool IsScopeVisibleFromBlock(const FullScope& scope, sys::WStringView block);
		// The block, then its children depth first, parents before children.
		static sys::Generator<sys::WStringView> EnumAllChildBlocks(sys::WStringView block);
		// The block, its parent, ... and last the root (the empty name).
		static sys::Generator<sys::WStringView> EnumAllVisibleBlocks(sys::WStringView block);

		// Entries. Sets the entry's filter and stored scope and files it under
		// its name; a name filed before keeps its first entry. A scope that is
		// not registered yet is registered first.
		static void Register(const FullScope& scope, sys::SharedPtr<RegistryEntry>&& entry, sys::WStringView filter);
		// Tells the entry it is removed and releases it; the scope must be
		// registered (else std::out_of_range) and the name filed there.
		static void Unregister(const FullScope& scope, sys::WStringView name);
		// Takes this very entry out of its stored scope (telling it), whatever
		// name it is filed under; nothing when it is not filed there.
		static void UnregisterEntry(const RegistryEntry& entry);
		// The entry a name resolves to from the scope, else null.
		static const RegistryEntry* GetEntry(const FullScope& scope, sys::WStringView name);
		// The name must resolve (else vl::VLRuntimeError).
		static const Declaration& GetDeclaration(const FullScope& scope, sys::WStringView name);
		static const Declaration* GetDeclarationSafe(const FullScope& scope, sys::WStringView name);
		// Every filed entry that may be shown, scope by scope.
		static sys::Generator<const RegistryEntry*> GetRegistered();
		// Calls the visitor with every entry filed in the scope itself (none for an unknown scope).
		static void ForEachEntry(const FullScope& scope, sys::FunctionRef<void(const RegistryEntry&)> visitor);

		// The shown entries of every scope visible from the unit's class block that accept the unit.
		static sys::Generator<const RegistryEntry*> GetRegisteredCanAdd(const UnitContext& unit);
		// Error NotFound when the name does not resolve, CannotAdd when its entry refuses the unit.
		static sys::Expected<sys::Pointer<Command>, CommandFailReason> TryCreateCommand(const FullScope& scope, sys::WStringView name,
			const UnitContext& unit);
		// A new node of the resolved entry with the entry's data; the name must resolve (else vl::VLRuntimeError).
		static sys::Pointer<Command> CreateCommand(const FullScope& scope, sys::WStringView name);
		// Null when the name does not resolve.
		static sys::Pointer<Command> TryCreateCommandAlways(const FullScope& scope, sys::WStringView name);
		// A new node set to its defaults with the unit's next UID and the position, owned by the unit.
		static Command& CreateDefaultCommand(const FullScope& scope, sys::WStringView name, ExecutionUnit& unit, math::Vector2<int> position);

		// Emits onRuntimeDataCreated, then tells every filed entry.
		static void OnRuntimeDataCreated();
		// Empties entries, scope relations, conversions and accessors; the
		// block tree, interned names, yield records, suppliers and decorators stay.
		static void Clear() noexcept;

		// Conversions: a second entry filed for a pair replaces the first.
		static void SetAsConversion(const RegistryEntry& entry, core::TypeId from, core::TypeId to);
		// Falls back to the wildcard source type with from's array flag.
		static const RegistryEntry* TryGetConversionCommand(core::TypeId from, core::TypeId to) noexcept;
		static bool HasConversion(core::TypeId from, core::TypeId to) noexcept;

		// Triggers: the first record of a pair stays; an unrecorded pair throws std::out_of_range.
		static void RegisterTriggerCanYield(std::uint8_t ownerType, std::uint8_t triggerType, bool canYield);
		static bool CanTriggerYield(std::uint8_t ownerType, std::uint8_t triggerType);

		// Owner types, suppliers and decorators. A second accessor of a type is left with the caller.
		static void RegisterEventOwner(std::uint8_t ownerType, sys::Pointer<BaseInstanceObjectAccessor>&& accessor);
		static const BaseInstanceObjectAccessor* GetInstanceObjectAccessor(std::uint8_t ownerType) noexcept;
		static bool HasObjectAccessor(std::uint8_t ownerType) noexcept;
		static bool IsInheritable(std::uint8_t ownerType) noexcept;
		// Appended to the object's suppliers.
		static void RegisterAccessibleObjectSupplier(const void* object, sys::Pointer<BaseAccessibleObjectSupplier>&& supplier);
		// The first supplier accessible in the context (255: static code), or the error text.
		static sys::Expected<std::reference_wrapper<const BaseAccessibleObjectSupplier>, std::u16string> TryGetAccessibleObjectSupplier(
			const core::Object& object, std::uint8_t context);
		// The first decorator of a name stays; the name's text must outlive the registry.
		static void RegisterDecorator(sys::WStringView name, sys::Pointer<IMethodDecorator>&& decorator);
		// An unknown name throws std::out_of_range.
		static const IMethodDecorator& GetDecorator(sys::WStringView name);
		static const IMethodDecorator* TryGetDecorator(sys::WStringView name) noexcept;
		static void ForEachDecorator(sys::FunctionRef<void(sys::WStringView, const IMethodDecorator&)> visitor);

		// Script classes, filed by scope, owner type (unless its sub-index is
		// 0xFFFF), asset UID and base. A class whose scope another live class
		// holds (two assets of one name in one block) is logged and not filed
		// by scope; each class removes only the records it made.
		static void RegisterInstance(Instance& instance);
		static void UnregisterInstance(const Instance& instance);
		static void UpdateInstanceBase(Instance& instance);
		// Before the class takes its new name.
		static void UpdateInstanceName(const Instance& instance, sys::WStringView newName);
		// After the class took its new name.
		static void PostUpdateInstanceName(const Instance& instance);
		static void UpdateInstanceType(Instance& instance);
		static Instance* GetInstance(const FullScope& scope) noexcept;
		static bool IsInstanceRegistered(const FullScope& scope) noexcept;
		static const std::unordered_map<FullScope, Instance*, FullScopeHash>& GetKnownInstances() noexcept;
		// Unknown keys throw std::out_of_range.
		static const Instance& GetInstanceByAssetUID(std::uint64_t uid);
		static const Instance* TryGetInstanceByAssetUID(std::uint64_t uid) noexcept;
		static Instance& GetInstanceByType(core::SpecificType type);
		// Registration order; an unregistered class throws std::out_of_range.
		static sys::Generator<Instance*> EnumDirectChildInstances(const Instance& instance);
		// Depth first: each child, then its descendants.
		static sys::Generator<Instance*> EnumChildInstances(const Instance& instance);
		static sys::Generator<Instance*> EnumInstancesOfBlock(sys::WStringView block);
		// The block's classes, then those of its parent block and so on, the root's excluded.
		static sys::Generator<Instance*> EnumInstancesVisibleFromBlock(sys::WStringView block);
		// The block's classes, then for each child block what is visible from it.
		static sys::Generator<Instance*> EnumInstancesVisibleFromBlockDerived(sys::WStringView block);
		// Classes of "Game" with at least one configurable variable.
		static sys::Generator<Instance*> EnumConfigurableInstances();

	private:
		static FullScope MakeStoredScope(const FullScope& scope);
		// Re-keys each member's scope to "{class}::{member}" under the new
		// class scope and makes the class scope its parent (methods and macros alike).
		template <class Members>
		static void RescopeMembers(const FullScope& classScope, const Members& members);
		// Tells every entry of the scope where it is filed, then re-files renamed entries.
		static void ReannounceScope(const FullScope& scope);
		static void SetParentScope(const FullScope& scope, const FullScope& parent);
		static const RegistryEntry* GetParentEntry(const FullScope& scope, sys::WStringView name);
	};

	// "Global" stays "Global", "Self" becomes the unit's own scope name, any other name is kept.
	std::u16string calculateScope(sys::WStringView name, const UnitContext& unit);
	// The scope name to write for a node: "Global", "Self" or the node's scope name.
	sys::WStringView makeScopeReference(const Command& command, const UnitContext& unit);

	// Takes the entry over and registers it.
	void registerEntry(const FullScope& scope, sys::SharedPtr<RegistryEntry>&& entry, sys::WStringView filter);
}
