#pragma once
// What scripts use to reach entities and composites through their reference
// objects: the natives that read a reference's script instance, the
// accessible objects "OWNER" (a composite's owner entity) and "PARENT" (an
// entity's parent), the resolution of an entity reference with its errors,
// the script type names of component and data types and the owner kind of
// triggers held by composites.
//
// Natives work on the script stack: references travel as pointers to the
// reference objects, one 8-byte slot each.

#include "engine/Event/Integration/Trigger.h"
#include "engine/Event/Model/ObjectAccess.h"
#include "sdk/System/StringView.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace vl::event
{
	class DynamicDeclaration;
}

namespace vl::ecs
{
	class CompositeReference;
	class Entity;
	class EntityReference;

	// "OWNER": the entity that owns the composite script code runs in.
	class CompositeOwnerSupplier final : public event::BaseAccessibleObjectSupplier
	{
	public:
		// Registers "AccessCompositeOwner" and "AccessCompositeOwnerThrow".
		CompositeOwnerSupplier();

	private:
		bool CheckAccessibility(std::uint8_t context) const override;
		void OnGenerateAccess(const event::ObjectAccessContext& context, core::SpecificType type, bool throwIfNull) const override;
	};

	// "PARENT": the parent of the entity script code runs in.
	class EntityParentSupplier final : public event::BaseAccessibleObjectSupplier
	{
	public:
		// Registers "AccessEntityParent" and "AccessEntityParentThrow".
		EntityParentSupplier();

	private:
		bool CheckAccessibility(std::uint8_t context) const override;
		void OnGenerateAccess(const event::ObjectAccessContext& context, core::SpecificType type, bool throwIfNull) const override;
	};

	// The script instance an entity reference or a composite reference
	// holds: script classes owned by entities and composites reach their
	// instance through these. Creating one registers the instance natives.
	class EntityInstanceObjectAccessor final : public event::BaseInstanceObjectAccessor
	{
	public:
		EntityInstanceObjectAccessor();
		void GenerateAccess(const event::ObjectAccessContext& context, bool canBeNull, bool throwIfNull) const override;
	};

	class CompositeInstanceObjectAccessor final : public event::BaseInstanceObjectAccessor
	{
	public:
		CompositeInstanceObjectAccessor();
		void GenerateAccess(const event::ObjectAccessContext& context, bool canBeNull, bool throwIfNull) const override;
	};

	// Files entities and composites as owners of script classes, then (once
	// per process) "OWNER (Cast)" and "OWNER" for composites and
	// "PARENT (Cast)" and "PARENT" for entities: the plain name gives the
	// entity, the cast form its script instance as the class the script asks for.
	// The four objects are named objects of the registered entity accessor;
	// without that accessor they are not registered.
	void registerEntityAccessibleObjects();

	namespace impl
	{
		// The live entity; a gone one is logged and thrown as
		// NullRefException "Entity {key} doesn't exist.".
		Entity& getEntityForEvent(const EntityReference& reference);
		// NullRefException "Entity with UID {} does not exist anymore.", logged
		// first; a null reference is refused as null.
		[[noreturn]] void throwMissingEntity(const EntityReference* reference);
		void replaceReturnSubType(event::DynamicDeclaration& declaration, std::uint8_t index, std::uint16_t subType);
	}
}

namespace vl::event
{
	class BytecodeGenerator;
	class Stack;

	// "Entity.Component<{name}>" and "Entity.Data<{name}>".
	std::u16string formatComponentTypeName(std::uint8_t type);
	std::u16string formatDataTypeName(std::uint8_t type);

	// The object type of composite references, read once.
	template <>
	std::uint8_t TriggerBase<ecs::CompositeReference>::GetOwnerType() noexcept;

	namespace impl
	{
		// Pops an entity reference and returns its live entity; a null or gone
		// reference raises the missing-entity error.
		ecs::Entity& popEntityFromStack(Stack& stack);

		// Reads the script instance a reference object keeps at Offset: three
		// natives (checked, throwing, both) and the code that calls them.
		template <std::size_t Offset>
		class InstanceObjectOffsetHelper
		{
		public:
			// Registers the three natives once.
			static void Register();
			// Checked: a null reference gives null (or, throwing, "Owner was
			// null."); throwing: a gone instance throws "Instance was
			// destroyed.". Neither (or before Register): a plain load.
			static void Compile(BytecodeGenerator& generator, bool checked, bool throwing);

			static sys::StringView GetThrowName() noexcept { return s_strAccessThrow; }
			static sys::StringView GetCheckedName() noexcept { return s_strAccessChecked; }
			static sys::StringView GetCheckedThrowName() noexcept { return s_strAccessCheckedThrow; }

		private:
			static inline sys::StringView s_strAccessThrow;
			static inline sys::StringView s_strAccessChecked;
			static inline sys::StringView s_strAccessCheckedThrow;
		};

		extern template class InstanceObjectOffsetHelper<0>;
	}
}
