#include "engine/Entity/Data/CompositeGetter.h"

#include "engine/Core/Object.h"
#include "engine/Entity/Prefab/EntityPrefabComponent.h"
#include "engine/Entity/Prefab/Prefab.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityReference.h"
#include "engine/Entity/Runtime/ParentData.h"
#include "engine/Entity/Runtime/PrefabRegistry.h"
#include "engine/Event/Binding/ValidityContext.h"
#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "engine/Event/Compile/CompilationCallContext.h"
#include "engine/Event/Compile/CompilationContext.h"
#include "engine/Event/Integration/EventPrefabComponent.h"
#include "engine/Event/Model/Declaration.h"
#include "engine/Event/Model/Instance.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Model/UnitContext.h"
#include "engine/Event/Runtime/ExecutionState.h"
#include "engine/Event/Runtime/RuntimeInstanceObject.h"
#include "engine/Event/Runtime/Stack.h"
#include "sdk/System/Format.h"

namespace vl::ecs
{
	namespace
	{
		// Pops the index (one byte widened to a word), pushes the entity reference (null when none).
		void getEntityCompositeNative(const event::ExecutionState& state)
		{
			const std::uint32_t index = state.pStack->Pop<std::uint32_t>();
			EntityReference* reference = impl::getEntityComposite(*static_cast<const event::RuntimeInstanceObject*>(state.pThis), index);
			state.pStack->Push(reference);
		}

		// Registered once, by the first entry made.
		sys::StringView entityCompositeNative()
		{
			static const sys::StringView name = []
			{
				const sys::StringView stored = event::SymbolRegistry::RegisterOrAccessNativeCall("GetEntityComposite", &getEntityCompositeNative);
				event::SymbolRegistry::SetNativeCallStackEffect(stored, 4, 8);
				return stored;
			}();
			return name;
		}

		// Looked up by name: a process without the script package never gives the script component a type id.
		const event::EventPrefabComponent* compositeScriptComponentOf(const Prefab& prefab) noexcept
		{
			const PrefabRegistry::NameMap& names = PrefabRegistry::GetIONames();
			const auto found = names.find(sys::WStringView(u"Event"));
			return found == names.end() ? nullptr : static_cast<const event::EventPrefabComponent*>(prefab.TryGetComponent(found->second));
		}

		// The scope of the prefab's script class; null when the prefab has no class.
		const event::Instance* compositeClassOf(const Prefab& prefab) noexcept
		{
			const event::EventPrefabComponent* component = compositeScriptComponentOf(prefab);
			return component ? component->GetInstance() : nullptr;
		}

		void registerCompositeGetter(const Prefab& prefab, const EntityPrefabComponent& component, EntityHandle composite)
		{
			const event::Instance* instance = compositeClassOf(prefab);
			if (!instance || !composite.Get())
				return;
			event::Registry::Register(instance->GetFullScope(),
				sys::SharedPtr<event::RegistryEntry>(new CompositeGetterEntry(component, composite, prefab)), u"");
		}
	}

	CompositeGetterEntry::CompositeGetterEntry(const EntityPrefabComponent& component, EntityHandle composite, const Prefab& prefab)
		: RegistryEntry(event::TargetType::Const, NO_WATCHED_SLOT, false), m_pComponent(&component), m_composite(composite), m_pPrefab(&prefab)
	{
		MarkAsIntrinsic();
		(void)entityCompositeNative();
	}

	std::uint32_t CompositeGetterEntry::GetCompositeIndex() const noexcept { return m_pComponent->GetCompositeID(m_composite); }

	bool CompositeGetterEntry::CanAdd(const event::UnitContext& unit) const
	{
		const event::Instance* instance = compositeClassOf(*m_pPrefab);
		return instance && unit.CanAdd(true, false, *instance, event::Visibility::Public, false);
	}

	void CompositeGetterEntry::CheckIsValidAt(event::ValidityContext& context) const
	{
		if (m_pRuntime)
			context.CheckInstanceAccess(true, false, *m_pRuntime, event::Visibility::Public, false);
	}

	event::Declaration CompositeGetterEntry::GenerateDeclaration() const
	{
		const Entity* entity = m_composite.Get();
		event::Declaration::Returns returns;
		const std::u16string name = entity ? entity->GetName().ToString() : std::u16string();
		returns.EmplaceBack(name, core::TypeId(core::VariableType::Object, core::ObjectHelper<EntityReference>::GetStaticType(), false,
			entity ? entity->GetSubType() : core::NO_SUB_TYPE), false);
		return event::Declaration::CreateConst(entity ? makeCompositeGetterName(*entity) : std::u16string(), {}, std::move(returns));
	}

	void CompositeGetterEntry::OnRuntimeDataCreated()
	{
		const event::EventPrefabComponent* component = compositeScriptComponentOf(*m_pPrefab);
		m_pRuntime = component ? component->GetRuntimeInstance() : nullptr;
	}

	void CompositeGetterEntry::OnCompile(event::CompilationContext& context) const
	{
		event::CompilationCallContext call(context, context.BeginCall());
		event::BytecodeGenerator& generator = call.Generator();
		const std::optional<event::ReturnTarget> target = call.MakeReturnTarget(0, false);
		generator.WritePushIntConst(static_cast<std::int32_t>(GetCompositeIndex()));
		generator.WriteCallNative(entityCompositeNative());
		if (target)
			call.ReturnToTarget(0, *target, false);
		call.MarkTargetInitialized(target);
	}

	std::u16string makeCompositeGetterName(const Entity& entity) { return sys::format(u"Get{}Composite", entity.GetName()); }

	void registerCompositeEvents(const Prefab& prefab)
	{
		const EntityPrefabComponent* component = impl::getEntityPrefabComponent(&prefab);
		if (!component)
			return;
		for (const EntityPrefabComponent::CompositePair& pair : component->GetComposites())
			registerCompositeGetter(prefab, *component, pair.first);
	}

	void registerNewCompositeEvent(const Prefab& prefab, EntityHandle composite)
	{
		if (const EntityPrefabComponent* component = impl::getEntityPrefabComponent(&prefab))
			registerCompositeGetter(prefab, *component, composite);
	}

	void unregisterCompositeEvent(const Prefab& prefab, const Entity& entity)
	{
		if (const event::Instance* instance = compositeClassOf(prefab))
			event::Registry::Unregister(instance->GetFullScope(), makeCompositeGetterName(entity));
	}

	void unregisterCompositeEvents(const Prefab& prefab)
	{
		const EntityPrefabComponent* component = impl::getEntityPrefabComponent(&prefab);
		if (!component)
			return;
		for (const EntityPrefabComponent::CompositePair& pair : component->GetComposites())
			if (const Entity* entity = pair.first.Get())
				unregisterCompositeEvent(prefab, *entity);
	}

	void refreshCompositeEvents(const Prefab& prefab)
	{
		if (const event::Instance* instance = compositeClassOf(prefab))
			event::Registry::RefreshScope(instance->GetFullScope());
	}

	namespace impl
	{
		EntityReference* getEntityComposite(const event::RuntimeInstanceObject& object, std::uint32_t index)
		{
			const auto* owner = static_cast<const EntityReference*>(object.GetOwner());
			Entity* entity = owner ? owner->GetOwnedObject() : nullptr;
			if (!entity)
				return nullptr;
			Entity* composite = ParentData::Get(*entity).TryGetComposite(index).Get();
			return composite ? composite->TryGetReference() : nullptr;
		}
	}
}
