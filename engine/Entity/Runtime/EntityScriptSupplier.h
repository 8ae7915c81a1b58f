#pragma once
// How scripts see entities: as their scene's shared entity references
// (CustomObjectSupplier<Entity>), and how a bound native function takes an
// entity handle argument (the reference's handle in the calling script's
// scene).

#include "engine/Core/TypeId.h"
#include "engine/Entity/Runtime/EntityHandle.h"
#include "engine/Event/BytecodeAttributeSupplier.h"
#include "engine/Event/BytecodeBindEntry.h"
#include "sdk/System/StringView.h"

#include <cstdint>

namespace vl::ecs
{
	class Entity;
	class EntityReference;
}

namespace vl::event
{
	// A native type as scripts see it: the script object that stands for it.
	template <class T>
	struct CustomObjectSupplier;

	template <>
	struct CustomObjectSupplier<ecs::Entity>
	{
		// The live entity of the reference; null once it left the world.
		static ecs::Entity* FromUnderlying(const ecs::EntityReference& reference) noexcept;
		// The entity's own reference; no count is added.
		static ecs::EntityReference& ToUnderlying(const ecs::Entity& entity) noexcept;
		// Object, the entity reference's object type, no sub-type.
		static core::TypeId GenerateTypeId() noexcept;
		static sys::WStringView GetFullTypeName() noexcept { return u"EntityObject"; }
		// "Entity with UID {} does not exist anymore.", logged under "ENTITY"
		// and thrown as the script's null-reference error.
		[[noreturn]] static void Throw(const ecs::EntityReference& reference);

		// The live entity, or Throw.
		static ecs::Entity& FromUnderlyingChecked(const ecs::EntityReference& reference);
		// A null reference where the call needs an entity.
		[[noreturn]] static void ThrowNull();
	};

	// An entity handle argument: the script passes the entity reference, the
	// call adds the running object's context to resolve it in its scene.
	template <>
	struct BytecodeAttributeSupplier<ecs::EntityHandle>
	{
		static constexpr bool TakesAttribute = true;
		static constexpr std::uint32_t StackSize = 16;
		static constexpr bool CanThrow = true;
		using Held = ecs::EntityHandle;

		static void CompileAccessAttribute(BaseCompilationCallContext& context, std::uint8_t& index);
		// Pops the context, then the reference; a null reference gives an empty handle.
		static Held PopAttribute(Stack& stack);
		static ecs::EntityHandle Pass(Held& held) noexcept { return held; }
	};

	namespace impl
	{
		template <>
		struct ScriptValue<ecs::EntityHandle>
		{
			using Type = ecs::EntityReference*;
		};
	}
}
