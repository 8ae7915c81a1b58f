#include "engine/Entity/Data/EntityScriptAccess.h"

#include "engine/Core/Object.h"
#include "engine/Core/ObjectRegistry.h"
#include "engine/Entity/Data/BaseComposite.h"
#include "engine/Entity/Data/ComponentRegistry.h"
#include "engine/Entity/Data/CompositeReference.h"
#include "engine/Entity/Data/DataRegistry.h"
#include "engine/Entity/Data/EntityAccessor.h"
#include "engine/Entity/Data/Reference.h"
#include "engine/Entity/Log.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityReference.h"
#include "engine/Entity/Runtime/EntityString.h"
#include "engine/Entity/Runtime/ParentData.h"
#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Bytecode/Location.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "engine/Event/Compile/ObjectAccessContext.h"
#include "engine/Event/Model/DynamicDeclaration.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Runtime/ExecutionState.h"
#include "engine/Event/Runtime/NullRefException.h"
#include "engine/Event/Runtime/Stack.h"
#include "sdk/System/Format.h"

#include <cstring>
#include <string>

namespace vl::ecs
{
	namespace
	{
		// Every native here takes one reference and leaves one pointer.
		constexpr std::uint32_t ScriptAccessSlot = 8;

		sys::StringView registerAccessNative(std::string&& name, event::NativeCallFunction function)
		{
			const sys::StringView stored = event::SymbolRegistry::RegisterNativeCall(std::move(name), function);
			event::SymbolRegistry::SetNativeCallStackEffect(stored, ScriptAccessSlot, ScriptAccessSlot);
			return stored;
		}

		sys::StringView registerAccessNative(std::string&& name, event::NativeCallFunctionNoExcept function)
		{
			const sys::StringView stored = event::SymbolRegistry::RegisterNativeCall(std::move(name), function);
			event::SymbolRegistry::SetNativeCallStackEffect(stored, ScriptAccessSlot, ScriptAccessSlot);
			return stored;
		}

		void accessCompositeOwner(const event::ExecutionState& state) noexcept
		{
			const auto* reference = state.pStack->Pop<const CompositeReference*>();
			const EntityReference* owner = reference && reference->IsValid() ? reference->GetEntity() : nullptr;
			state.pStack->Push(owner);
		}

		// Generated only where the composite is known to exist; a reference
		// that names none is still refused rather than read.
		void accessCompositeOwnerThrow(const event::ExecutionState& state)
		{
			const auto* reference = state.pStack->Pop<const CompositeReference*>();
			if (!reference || !reference->IsValid() || !reference->GetEntity())
				throw event::NullRefException("Composite was destroyed.");
			state.pStack->Push(reference->GetEntity());
		}

		const EntityReference* parentReferenceOf(Entity& entity)
		{
			const Entity* parent = ParentData::Get(entity).GetParent();
			return parent ? parent->TryGetReference() : nullptr;
		}

		void accessEntityParent(const event::ExecutionState& state)
		{
			Entity& entity = event::impl::popEntityFromStack(*state.pStack);
			state.pStack->Push(parentReferenceOf(entity));
		}

		void accessEntityParentThrow(const event::ExecutionState& state)
		{
			Entity& entity = event::impl::popEntityFromStack(*state.pStack);
			const EntityReference* parent = parentReferenceOf(entity);
			if (!parent)
				throw event::NullRefException(sys::format("Parent of entity '{}' was null.", entityToString(entity)));
			state.pStack->Push(parent);
		}

		// Where generated code finds the owner of the code that runs, then the native that reads it.
		void generateOwnerAccess(const event::ObjectAccessContext& context, sys::StringView native)
		{
			event::BytecodeGenerator& generator = context.Generator();
			event::writeLoadThisOwner(generator);
			generator.WriteCallNative(native);
		}

		// An accessible object's identity (a reference of the object's kind
		// that names nothing) under the owner kind. The entity accessor keeps
		// it as a named object, so that the script compiler asks the object's
		// supplier for it; the accessor, like the registries, stays for the process.
		const EntityReference* addEntityAccessibleObject(EntityAccessor& accessor, std::uint8_t ownerType, sys::WStringView name, bool isCast)
		{
			const std::uint8_t entityType = core::ObjectHelper<EntityReference>::GetStaticType();
			EntityReference* identity = &accessor.GetNamedObject(name);
			core::ObjectRegistry::RegisterAccessibleObject(ownerType, core::Object(identity, core::SpecificType(entityType, EntityReference::NO_SUBTYPE)),
				name, {}, isCast);
			return identity;
		}

		// What the cast forms keep: the registry's accessors go when it is
		// cleared, its suppliers stay for the process.
		const EntityInstanceObjectAccessor& processEntityInstanceAccessor()
		{
			static const EntityInstanceObjectAccessor s_accessor;
			return s_accessor;
		}

		// "{name} (Cast)" first, then the name; the cast form reaches the
		// entity's script instance through the entity owner's instance accessor.
		template <class Supplier>
		void registerEntityAccessibleObject(EntityAccessor& accessor, std::uint8_t ownerType, sys::WStringView name)
		{
			const std::u16string castName = sys::format(u"{} (Cast)", name);
			const EntityReference* cast = addEntityAccessibleObject(accessor, ownerType, castName, true);
			const EntityReference* plain = addEntityAccessibleObject(accessor, ownerType, name, false);
			sys::Pointer<event::BaseAccessibleObjectSupplier> supplier = sys::makePointer<Supplier>();
			const event::BaseAccessibleObjectSupplier& kept = *supplier;
			event::Registry::RegisterAccessibleObjectSupplier(cast,
				sys::makePointer<event::CastableAccessibleObjectSupplierWrapper>(kept, processEntityInstanceAccessor()));
			event::Registry::RegisterAccessibleObjectSupplier(plain, std::move(supplier));
		}

		void compileInstanceAccess(const event::ObjectAccessContext& context, bool canBeNull, bool throwIfNull)
		{
			event::impl::InstanceObjectOffsetHelper<BaseReference::OBJECT_OFFSET>::Compile(context.Generator(), canBeNull, throwIfNull);
		}
	}

	CompositeOwnerSupplier::CompositeOwnerSupplier() : BaseAccessibleObjectSupplier(false, true)
	{
		registerAccessNative("AccessCompositeOwner", &accessCompositeOwner);
		registerAccessNative("AccessCompositeOwnerThrow", &accessCompositeOwnerThrow);
	}

	bool CompositeOwnerSupplier::CheckAccessibility(std::uint8_t context) const
	{
		return context == core::ObjectHelper<CompositeReference>::GetStaticType();
	}

	void CompositeOwnerSupplier::OnGenerateAccess(const event::ObjectAccessContext& context, core::SpecificType, bool throwIfNull) const
	{
		generateOwnerAccess(context, throwIfNull ? "AccessCompositeOwnerThrow" : "AccessCompositeOwner");
	}

	EntityParentSupplier::EntityParentSupplier() : BaseAccessibleObjectSupplier(false, true)
	{
		registerAccessNative("AccessEntityParent", &accessEntityParent);
		registerAccessNative("AccessEntityParentThrow", &accessEntityParentThrow);
	}

	bool EntityParentSupplier::CheckAccessibility(std::uint8_t context) const
	{
		return context == core::ObjectHelper<EntityReference>::GetStaticType();
	}

	void EntityParentSupplier::OnGenerateAccess(const event::ObjectAccessContext& context, core::SpecificType, bool throwIfNull) const
	{
		generateOwnerAccess(context, throwIfNull ? "AccessEntityParentThrow" : "AccessEntityParent");
	}

	EntityInstanceObjectAccessor::EntityInstanceObjectAccessor() : BaseInstanceObjectAccessor(true)
	{
		event::impl::InstanceObjectOffsetHelper<BaseReference::OBJECT_OFFSET>::Register();
	}

	void EntityInstanceObjectAccessor::GenerateAccess(const event::ObjectAccessContext& context, bool canBeNull, bool throwIfNull) const
	{
		compileInstanceAccess(context, canBeNull, throwIfNull);
	}

	CompositeInstanceObjectAccessor::CompositeInstanceObjectAccessor() : BaseInstanceObjectAccessor(true)
	{
		event::impl::InstanceObjectOffsetHelper<BaseReference::OBJECT_OFFSET>::Register();
	}

	void CompositeInstanceObjectAccessor::GenerateAccess(const event::ObjectAccessContext& context, bool canBeNull, bool throwIfNull) const
	{
		compileInstanceAccess(context, canBeNull, throwIfNull);
	}

	void registerEntityAccessibleObjects()
	{
		// The registry keeps the first accessor of an owner type.
		const std::uint8_t entityType = core::ObjectHelper<EntityReference>::GetStaticType();
		const std::uint8_t compositeType = core::ObjectHelper<CompositeReference>::GetStaticType();
		event::Registry::RegisterEventOwner(entityType, sys::makePointer<EntityInstanceObjectAccessor>());
		event::Registry::RegisterEventOwner(compositeType, sys::makePointer<CompositeInstanceObjectAccessor>());
		// The object registry and the script registry live as long as the process.
		static bool registered = false;
		EntityAccessor* accessor = impl::getRegisteredEntityAccessor();
		if (registered || !accessor)
			return;
		registered = true;
		registerEntityAccessibleObject<CompositeOwnerSupplier>(*accessor, compositeType, u"OWNER");
		registerEntityAccessibleObject<EntityParentSupplier>(*accessor, entityType, u"PARENT");
	}

	namespace impl
	{
		Entity& getEntityForEvent(const EntityReference& reference)
		{
			if (Entity* entity = reference.GetOwnedObject())
				return *entity;
			const std::string message = sys::format("Entity {} doesn't exist.", reference.ToKey());
			Log::Error(nullptr, "{}", message);
			throw event::NullRefException(message);
		}

		void throwMissingEntity(const EntityReference* reference)
		{
			if (!reference)
				throw event::NullRefException("Entity reference was null.");
			const std::string message = sys::format("Entity with UID {} does not exist anymore.", reference->GetUID());
			Log::Error(nullptr, "{}", message);
			throw event::NullRefException(message);
		}

		void replaceReturnSubType(event::DynamicDeclaration& declaration, std::uint8_t index, std::uint16_t subType)
		{
			declaration.ReplaceReturnSubType(index, subType);
		}
	}
}

namespace vl::event
{
	std::u16string formatComponentTypeName(std::uint8_t type)
	{
		return sys::format(u"Entity.Component<{}>", ecs::ComponentRegistry::GetComponentName(type));
	}

	std::u16string formatDataTypeName(std::uint8_t type)
	{
		return sys::format(u"Entity.Data<{}>", ecs::DataRegistry::GetName(type));
	}

	template <>
	std::uint8_t TriggerBase<ecs::CompositeReference>::GetOwnerType() noexcept
	{
		static const std::uint8_t type = core::ObjectHelper<ecs::CompositeReference>::GetStaticType();
		return type;
	}

	namespace impl
	{
		ecs::Entity& popEntityFromStack(Stack& stack)
		{
			const auto* reference = stack.Pop<const ecs::EntityReference*>();
			ecs::Entity* entity = reference ? reference->GetOwnedObject() : nullptr;
			if (!entity)
				ecs::impl::throwMissingEntity(reference);
			return *entity;
		}

		namespace
		{
			template <std::size_t Offset>
			const void* instanceObjectAt(const void* reference) noexcept
			{
				const void* object;
				std::memcpy(&object, static_cast<const char*>(reference) + Offset, sizeof(object));
				return object;
			}

			template <std::size_t Offset>
			void accessInstanceThrow(const ExecutionState& state)
			{
				const void* object = instanceObjectAt<Offset>(state.pStack->Pop<const void*>());
				if (!object)
					throw NullRefException("Instance was destroyed.");
				state.pStack->Push(object);
			}

			template <std::size_t Offset>
			void accessInstanceChecked(const ExecutionState& state) noexcept
			{
				const void* reference = state.pStack->Pop<const void*>();
				state.pStack->Push(reference ? instanceObjectAt<Offset>(reference) : nullptr);
			}

			template <std::size_t Offset>
			void accessInstanceCheckedThrow(const ExecutionState& state)
			{
				const void* reference = state.pStack->Pop<const void*>();
				if (!reference)
					throw NullRefException("Owner was null.");
				const void* object = instanceObjectAt<Offset>(reference);
				if (!object)
					throw NullRefException("Instance was destroyed.");
				state.pStack->Push(object);
			}
		}

		template <std::size_t Offset>
		void InstanceObjectOffsetHelper<Offset>::Register()
		{
			if (!s_strAccessThrow.IsEmpty())
				return;
			s_strAccessThrow = ecs::registerAccessNative(sys::format("AccessInstanceObjectOffset{}_Throw", Offset), &accessInstanceThrow<Offset>);
			s_strAccessChecked = ecs::registerAccessNative(sys::format("AccessInstanceObjectOffset{}_Checked", Offset), &accessInstanceChecked<Offset>);
			s_strAccessCheckedThrow =
				ecs::registerAccessNative(sys::format("AccessInstanceObjectOffset{}_CheckedThrow", Offset), &accessInstanceCheckedThrow<Offset>);
		}

		template <std::size_t Offset>
		void InstanceObjectOffsetHelper<Offset>::Compile(BytecodeGenerator& generator, bool checked, bool throwing)
		{
			const sys::StringView name = checked ? (throwing ? s_strAccessCheckedThrow : s_strAccessChecked) : (throwing ? s_strAccessThrow : sys::StringView());
			if (name.IsEmpty())
				writeLoadPointer(generator, TargetLocation(IndirectLocation{static_cast<std::uint32_t>(Offset)}));
			else
				generator.WriteCallNative(name);
		}

		static_assert(ecs::BaseReference::OBJECT_OFFSET == 0);
		template class InstanceObjectOffsetHelper<0>;
	}
}
