// The hierarchy as scripts use it: attach and detach with their messages,
// the traversals as arrays of entity references, and the bound functions
// and "Visible" variable of the hierarchy record.

#include "engine/Entity/Runtime/ParentData.h"

#include "engine/Entity/Data/EntityAction.h"
#include "engine/Entity/Prefab/Prefab.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityDataBindEntry.h"
#include "engine/Entity/Runtime/EntityManager.h"
#include "engine/Entity/Runtime/EntityReference.h"
#include "engine/Entity/Runtime/EntityScriptSupplier.h"
#include "engine/Entity/Runtime/EntityString.h"
#include "engine/Entity/Runtime/EntityWorld.h"
#include "engine/Event/BytecodeBindEntry.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Runtime/NullRefException.h"
#include "engine/Game/SceneContext.h"
#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

namespace vl::ecs
{
	namespace
	{
		// Script arguments are references; null ones and gone entities are script errors.
		Entity& hierarchyArgument(const EntityReference* reference)
		{
			if (!reference)
				event::CustomObjectSupplier<Entity>::ThrowNull();
			return event::CustomObjectSupplier<Entity>::FromUnderlyingChecked(*reference);
		}

		const Prefab& hierarchyPrefab(const Prefab* prefab)
		{
			if (!prefab)
				throw event::NullRefException("The prefab given to an entity function was null.");
			return *prefab;
		}

		// The attach and detach of scripts report every entity whose activity changed.
		ParentData::Report activityReport(EntityManager& manager)
		{
			return [&manager](Entity& entity) { manager._OnEntityActiveChanged(entity); };
		}
	}

	namespace impl
	{
		std::u16string formatEntityDataName(sys::WStringView dataName) { return sys::format(u"Entity.Data<{}>", dataName); }
	}

	void ParentData::AttachEntity_Ev(World& world, Entity& parent, Entity& child, bool keepWorld)
	{
		ParentData& parentRecord = Get(parent);
		// Checked before any message: a handler must never see a cycle begin.
		if (&parent == &child || parentRecord.IsAnyChildOf(child))
			throw VLRuntimeError(sys::format("Cannot attach entity '{}' to entity '{}': the entity would become its own ancestor.",
				sys::toUtf8(entityToString(child)), sys::toUtf8(entityToString(parent))));
		const MessageManager& messages = world.GetMessages();
		EntityManager& manager = world.GetEntities();
		if (Get(child).HasParent())
			EntityAction<DetachEntityAction>::Send(messages, child);
		parentRecord.AddChild(manager.GetHandle(child), activityReport(manager));
		EntityAction<AttachEntityAction>::Send(messages, child, keepWorld);
	}

	void ParentData::DetachEntity_Ev(World& world, Entity& entity)
	{
		ParentData& record = Get(entity);
		if (!record.HasParent())
			return;
		EntityAction<DetachEntityAction>::Send(world.GetMessages(), entity);
		EntityManager& manager = world.GetEntities();
		record.RemoveFromParent(activityReport(manager));
	}

	Entity* ParentData::GetFirstChildWithPrefab(const Prefab* prefab) const
	{
		return GetFirstChildWithPrefab(hierarchyPrefab(prefab));
	}

	sys::Generator<EntityReference*> ParentData::GetAllChildren_Ev(const game::SceneContext& context) const
	{
		for (const EntityHandle& child : GetAllChildren())
			co_yield EntityReference::GetReference(child.Get(), context);
	}

	sys::SizedGenerator<EntityReference*, std::uint32_t> ParentData::GetChildren_Ev(const game::SceneContext& context) const
	{
		auto walk = [](const ParentData& record, const game::SceneContext& scene) -> sys::Generator<EntityReference*>
		{
			for (const EntityHandle& child : record.m_vChildren)
				co_yield EntityReference::GetReference(child.Get(), scene);
		};
		return {walk(*this, context), m_vChildren.Size()};
	}

	sys::Generator<EntityReference*> ParentData::GetChildrenWithPrefab_Ev(const game::SceneContext& context, const Prefab* prefab) const
	{
		const Prefab& wanted = hierarchyPrefab(prefab);
		for (const EntityHandle& child : m_vChildren)
		{
			const Entity* entity = child.Get();
			if (entity && entity->GetPrefab() && wanted.IsBaseOf(*entity->GetPrefab()))
				co_yield EntityReference::GetReference(entity, context);
		}
	}

	void ParentData::OnRegister(sys::WStringView path)
	{
		const auto bind = [path](sys::SharedPtr<event::RegistryEntry>&& entry) { event::registerEntry(event::GLOBAL_SCOPE, std::move(entry), path); };
		using FirstWithPrefab = Entity* (ParentData::*)(const Prefab*) const;

		bind(event::makeBindEntry<false>(
			[](const game::SceneContext& context, const EntityReference* parent, const EntityReference* child, bool keepWorld)
			{ AttachEntity_Ev(World::GetChecked(context), hierarchyArgument(parent), hierarchyArgument(child), keepWorld); },
			u"void AttachEntity(parent, child, keepWorld)"));
		bind(event::makeBindEntry<false>([](const game::SceneContext& context, const EntityReference* entity)
			{ DetachEntity_Ev(World::GetChecked(context), hierarchyArgument(entity)); }, u"void DetachEntity(entity)"));
		bind(makeEntityDataBindEntry<true>(&ParentData::GetChildrenWithPrefab_Ev, u"children GetEntityChildrenWithPrefab(prefab)"));
		bind(makeEntityDataBindEntry<true>(static_cast<FirstWithPrefab>(&ParentData::GetFirstChildWithPrefab),
			u"child GetFirstEntityChildWithPrefab(prefab)"));
		bind(makeEntityDataBindEntry<true>(&ParentData::GetParent, u"parent GetEntityParent"));
		bind(makeEntityDataBindEntry<true>(&ParentData::GetCompositeRoot, u"root GetEntityRoot"));
		bind(makeEntityDataBindEntry<true>(&ParentData::GetEntityParentRoot, u"root GetEntityRootParent"));
		bind(makeEntityDataBindEntry<true>(&ParentData::GetChildren_Ev, u"children GetEntityChildren"));
		bind(makeEntityDataBindEntry<true>(&ParentData::GetNumChildren_Ev, u"children GetNumEntityChildren"));
		bind(makeEntityDataBindEntry<true>(&ParentData::GetAllChildren_Ev, u"children GetAllEntityChildren"));
		bind(makeEntityDataBindEntry<true>(&ParentData::IsVisible, u"visible, IsEntityVisible"));

		// The "Visible" attribute as a variable of the entity: a getter of the
		// own flag and a setter that pushes the visibility down.
		const sys::StringView access = event::SymbolRegistry::RegisterOrAccessNativeCall("AccessMemberClass_ParentData", &impl::accessEntityData<ParentData>);
		event::SymbolRegistry::SetNativeCallStackEffect(access, 8, 8);
		event::SymbolRegistry::RegisterAttributeContext(u"BindVariable_ParentData");
		const sys::WStringView visible = GetBaseEntries()[0].GetName();
		bind(makeEntityDataBindEntry<true>(&ParentData::GetSelfVisible, sys::format(u"{} {}", visible, sys::format(u"IsEntitySelf{}", visible))));
		bind(makeEntityDataBindEntry<false>(&ParentData::SetSelfVisible, sys::format(u"{}({}=1)", sys::format(u"SetEntity{}", visible), visible)));
	}
}
