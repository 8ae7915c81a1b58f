#include "engine/Entity/Package.h"

#include "engine/Asset2/Context.h"
#include "engine/Asset2/Registry.h"
#include "engine/Core/DynamicEnum.h"
#include "engine/Core/EnumRegistry.h"
#include "engine/Entity/Runtime/Serialization.h"

#include "engine/Core/ObjectRegistry.h"
#include "engine/Entity/Data/CompositeAccessor.h"
#include "engine/Entity/Data/CompositeClass.h"
#include "engine/Entity/Data/CompositeData.h"
#include "engine/Entity/Data/CompositeReference.h"
#include "engine/Entity/Data/DataRegistry.h"
#include "engine/Entity/Data/EntityScriptAccess.h"
#include "engine/Entity/Data/EntityAccessor.h"
#include "engine/Entity/Prefab/RespawnSet.h"
#include "engine/Entity/Runtime/EntityDiff.h"
#include "engine/Entity/Runtime/EntityReference.h"
#include "engine/Entity/Runtime/EntityScriptValues.h"
#include "engine/Entity/Prefab/EntityPrefabComponent.h"
#include "engine/Entity/Prefab/PrefabAssetIO.h"
#include "engine/Entity/Runtime/ParentData.h"
#include "engine/Entity/Runtime/PrefabRegistry.h"
#include "engine/Entity/Runtime/RespawnAccessor.h"
#include "engine/Entity/Runtime/SceneExtention.h"
#include "engine/Entity/Runtime/SceneLayerExtention.h"
#include "engine/Entity/Runtime/SceneSystem.h"
#include "engine/Entity/Runtime/Serializer.h"
#include "engine/Entity/Prefab/RespawnGameSystem.h"
#include "engine/Entity/Runtime/World.h"
#include "engine/Event/Context.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Model/Variable.h"

namespace vl::ecs
{
	Package::Package() noexcept
	{
		EntityDiff::SetRegistry(&m_compositeRegistry);
		impl::setCompositeRegistry(&m_context.compositeRegistry);
	}

	// A diff must not reach a registry that is gone.
	Package::~Package()
	{
		if (EntityDiff::GetRegistry() == &m_compositeRegistry)
			EntityDiff::SetRegistry(nullptr);
		if (impl::getCompositeRegistry() == &m_context.compositeRegistry)
			impl::setCompositeRegistry(nullptr);
		if (EntityAccessor* accessor = impl::getRegisteredEntityAccessor(); accessor && m_pSceneStorage && accessor->GetStorage() == m_pSceneStorage)
			accessor->SetStorage(nullptr);
		if (m_pAssetStorage)
			event::Registry::onRuntimeDataCreated.Unbind(core::Action<>::Bind<&storeCompositeClassRuntimes>(m_pAssetStorage));
	}

	void Package::OnRegisterTypes(const core::BaseContext& context)
	{
		if (!DataRegistry::GetDeclaration(u"Parent"))
			ParentData::Register(u"Engine\\Entity");
		if (!DataRegistry::GetDeclaration(u"Composites"))
			CompositeData::RegisterWithSystem<CompositeDataSystem>(u"Engine\\Entity");
		static const bool serializationRegistered = []
		{
			core::EnumRegistry::RegisterEnum<Serialization>(u"Serialization", {
				{u"None", Serialization::None},
				{u"CurrentScene", Serialization::CurrentScene},
				{u"Global", Serialization::Global},
			});
			return true;
		}();
		(void)serializationRegistered;
		// The component types name their values as they register.
		core::DynamicEnum<BaseComponent>::Register(u"ComponentType");
		if (PrefabRegistry::GetIONames().find(sys::WStringView(u"Entity")) == PrefabRegistry::GetIONames().end())
			PrefabRegistry::RegisterComponentIO<EntityPrefabComponent, EntityPrefabComponentIO>(u"Entity");
		EntityReference::RegisterObjectType();
		CompositeReference::RegisterObjectType();
		registerEntityScriptValues();
		// The registry keeps the accessors of the first registration; a kept
		// entity accessor resolves in this engine's scenes from now on.
		m_pSceneStorage = context.game ? &context.game->sceneStorage : nullptr;
		m_pScriptIO = context.event ? context.event->io : nullptr;
		if (m_pScriptIO && !m_pAssetStorage && context.asset2 && context.asset2->storage)
		{
			m_pAssetStorage = context.asset2->storage;
			event::Registry::onRuntimeDataCreated.Bind(core::Action<>::Bind<&storeCompositeClassRuntimes>(m_pAssetStorage));
		}
		// Script code names the type (saved code stores the name, instructions find their routines by it).
		core::ObjectRegistry::RegisterType<EntityReference>(ENTITY_SCRIPT_NAME, false, {}, sys::makePointer<EntityAccessor>(m_pSceneStorage));
		if (EntityAccessor* accessor = impl::getRegisteredEntityAccessor(); accessor && m_pSceneStorage)
			accessor->SetStorage(m_pSceneStorage);
		core::ObjectRegistry::RegisterType<CompositeReference>({}, false, {}, sys::makePointer<CompositeAccessor>());
		core::ObjectRegistry::RegisterType<RespawnSet>({}, false, {}, sys::makePointer<RespawnAccessor>());
		registerEntityAccessibleObjects();
		// Script variables holding an entity reference are always volatile.
		event::setEntityReferenceObjectType(core::ObjectHelper<EntityReference>::GetStaticType());
	}

	void Package::OnAddExtentions(const core::BaseContext& context)
	{
		SceneExtention::Register(context);
		SceneLayerExtention::Register(context);
		SceneSystem::Register(context, u"Engine\\Entity");
		Serializer::Register(context, u"Engine\\Entity");
		RespawnGameSystem::Register(context, u"Engine\\Entity");
	}

	void Package::OnRegisterAssets2(asset2::Registry& registry)
	{
		static constexpr sys::WStringLiteral prefabExtensions[] = {sys::WStringLiteral(u"prefab")};
		registry.RegisterAsset<Prefab, PrefabAssetIO>(u"Engine\\Entity", prefabExtensions);
		// Composite classes are read and written by the script package's IO.
		static constexpr sys::WStringLiteral compositeExtensions[] = {sys::WStringLiteral(u"composite")};
		if (m_pScriptIO)
			registry.RegisterAsset<CompositeClass, CompositeClassAssetIO>(u"Engine\\Entity", compositeExtensions, m_compositeRegistry, *m_pScriptIO);
	}
}
