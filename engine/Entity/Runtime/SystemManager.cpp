#include "engine/Entity/Runtime/SystemManager.h"

#include "engine/Entity/Data/DataRegistry.h"
#include "engine/Entity/Data/EntityAction.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityManager.h"
#include "engine/Entity/Runtime/EntityWorld.h"
#include "engine/Entity/Runtime/MessageManager.h"

namespace vl::ecs
{
	namespace
	{
		// Handlers may move records, so replays walk handles taken up front.
		sys::Vector<EntityHandle, std::uint32_t> replayHandles(World& world)
		{
			EntityManager& entities = world.GetEntities();
			sys::Vector<EntityHandle, std::uint32_t> handles;
			handles.Reserve(entities.AllEntities().Size());
			for (const Entity& entity : entities.AllEntities())
				handles.PushBack(entities.GetHandle(entity));
			return handles;
		}
	}

	// ---- world view ----

	WorldView::WorldView(Groups groups, MessageManager& messages, MessageExecutionContext& context) noexcept
		: m_vGroups(std::move(groups)), m_pMessages(&messages), m_pContext(&context)
	{
	}

	WorldView::~WorldView()
	{
		m_pMessages->RemoveContext(*m_pContext);
		while (!m_vGroups.IsEmpty())
		{
			Group& group = m_vGroups.Back();
			while (!group.IsEmpty())
				group.PopBack();
			m_vGroups.PopBack();
		}
	}

	template <class Call>
	void WorldView::ForEach(Call call)
	{
		for (Group& group : m_vGroups)
			for (sys::Pointer<BaseRenderSystem>& system : group)
				call(*system);
	}

	void WorldView::PrepareFrame(double alpha, const gfx::Camera& camera)
	{
		ForEach([&](BaseRenderSystem& system) { system.PrepareFrame(alpha, camera); });
	}

	void WorldView::Refresh()
	{
		ForEach([](BaseRenderSystem& system) { system.Refresh(); });
	}

	void WorldView::Update(float timeStep)
	{
		ForEach([timeStep](BaseRenderSystem& system) { system.Update(timeStep); });
	}

	void WorldView::OnResizeView(math::Vector2<int> size)
	{
		ForEach([size](BaseRenderSystem& system) { system.OnResizeView(size); });
	}

	void WorldView::SetPassStage(std::uint8_t dataType, std::uint8_t pass, render::Stage* stage)
	{
		for (sys::Pointer<BaseRenderSystem>& system : m_vGroups[dataType])
			system->SetPassStage(pass, stage);
	}

	// ---- system manager ----

	SystemManager::SystemManager() noexcept = default;

	SystemManager::SystemManager(const game::SceneContext& context, EntityManager& entities)
		: m_vDataSystems(DataRegistry::CreateSystems(context))
	{
		for (sys::Pointer<BaseDataSystem>& system : m_vDataSystems)
			system->SetPool(entities.GetState().GetPool());
		m_vSystems = m_systemFactory.CreateAll(context);
	}

	SystemManager::~SystemManager()
	{
		Clear();
	}

	void SystemManager::Clear()
	{
		while (!m_vDataSystems.IsEmpty())
			m_vDataSystems.PopBack();
		while (!m_vSystems.IsEmpty())
			m_vSystems.PopBack();
	}

	void SystemManager::InitSystems(World& world, const game::SceneContext& context)
	{
		for (sys::Pointer<BaseSystem>& system : m_vSystems)
			system->Init(world.GetEntities(), context);
	}

	void SystemManager::PreStart(World& world, const game::SceneContext&)
	{
		m_pContext = &world.GetMessages().AddContext();
		MessageRegistrationContext registration(*m_pContext);
		for (sys::Pointer<BaseDataSystem>& system : m_vDataSystems)
			system->RegisterMessages(registration);
		for (sys::Pointer<BaseSystem>& system : m_vSystems)
			system->RegisterMessages(registration);
		for (const EntityHandle& handle : replayHandles(world))
			EntityAction<PreCreateEntityAction>::SendVolatile(*m_pContext, handle, 0);
	}

	void SystemManager::PrepareStart(World& world)
	{
		for (const EntityHandle& handle : replayHandles(world))
			EntityAction<CreateEntityAction>::SendVolatile(*m_pContext, handle);
	}

	void SystemManager::Start(World& world, const game::SceneContext& context)
	{
		const sys::Vector<EntityHandle, std::uint32_t> handles = replayHandles(world);
		for (const EntityHandle& handle : handles)
		{
			Entity* entity = handle.Get();
			if (!entity)
				continue;
			if (entity->IsPendingRemoval())
			{
				EntityAction<PostCreateEntityAction>::SendVolatile(*m_pContext, handle);
				EntityAction<RequestRemoveEntityAction>::SendVolatile(*m_pContext, handle, false);
			}
			else
			{
				entity->MarkStarted();
				EntityAction<PostCreateEntityAction>::SendVolatile(*m_pContext, handle);
			}
		}
		for (const EntityHandle& handle : handles)
			EntityAction<InitializedEntityAction>::SendVolatile(*m_pContext, handle);
		for (sys::Pointer<BaseSystem>& system : m_vSystems)
			system->Start(context);
	}

	void SystemManager::End()
	{
		for (sys::Pointer<BaseSystem>& system : m_vSystems)
			system->End();
		m_pContext = nullptr;
	}

	void SystemManager::PrepareUpdateSystems(EntityView, float timeStep)
	{
		for (sys::Pointer<BaseSystem>& system : m_vSystems)
			system->PrepareUpdate(timeStep);
	}

	void SystemManager::PreUpdateSystems(EntityView entities, float timeStep)
	{
		for (sys::Pointer<BaseDataSystem>& system : m_vDataSystems)
			system->PreUpdate(entities, timeStep);
		for (sys::Pointer<BaseSystem>& system : m_vSystems)
			system->PreUpdate(timeStep);
	}

	void SystemManager::UpdateSystems(EntityView entities, float timeStep)
	{
		for (sys::Pointer<BaseDataSystem>& system : m_vDataSystems)
			system->Update(entities, timeStep);
		for (sys::Pointer<BaseSystem>& system : m_vSystems)
			system->Update(timeStep);
	}

	void SystemManager::PostUpdateSystems(EntityView entities, float timeStep)
	{
		for (sys::Pointer<BaseDataSystem>& system : m_vDataSystems)
			system->PostUpdate(entities, timeStep);
		for (sys::Pointer<BaseSystem>& system : m_vSystems)
			system->PostUpdate(timeStep);
	}

	void SystemManager::UpdateParent(const ParentPair& pair)
	{
		for (sys::Pointer<BaseDataSystem>& system : m_vDataSystems)
			system->UpdateParent(pair);
	}

	void SystemManager::UpdateParents(ParentView pairs, bool loading)
	{
		for (sys::Pointer<BaseDataSystem>& system : m_vDataSystems)
			system->UpdateParents(pairs, loading);
	}

	void SystemManager::Spawn(Entity& entity, const Entity& source) const
	{
		for (const sys::Pointer<BaseDataSystem>& system : m_vDataSystems)
			system->Spawn(entity, source);
	}

	void SystemManager::RespawnPool(Entity& entity, std::uint8_t flags) const
	{
		for (const sys::Pointer<BaseDataSystem>& system : m_vDataSystems)
			system->RespawnPool(entity, flags);
	}

	sys::Pointer<WorldView> SystemManager::CreateView(const game::SceneContext& context, World& world)
	{
		WorldView::Groups groups;
		groups.Reserve(m_vRenderSystemFactories.Size());
		for (const RenderSystemFactory& factory : m_vRenderSystemFactories)
		{
			WorldView::Group& group = groups.EmplaceBack(factory.CreateAll(context));
			for (sys::Pointer<BaseRenderSystem>& system : group)
				system->Init(world.GetEntities());
		}

		MessageManager& messages = world.GetMessages();
		MessageExecutionContext& viewContext = messages.AddContext();
		MessageRegistrationContext registration(viewContext);
		// Loading a save changes activity without the usual messages; the view
		// hears it as the enable or disable its systems understand.
		const MessageExecutionContext* target = &viewContext;
		registration.Register<EntityAction<LoadEntityActiveStateChanged>>([target](const Entity& entity)
		{
			if (entity.IsActive())
				EntityAction<EnableEntityAction>::Send(*target, entity);
			else
				EntityAction<DisableEntityAction>::Send(*target, entity);
		});
		for (WorldView::Group& group : groups)
			for (sys::Pointer<BaseRenderSystem>& system : group)
				system->RegisterMessages(registration);

		const sys::Vector<EntityHandle, std::uint32_t> handles = replayHandles(world);
		for (const EntityHandle& handle : handles)
			EntityAction<PreCreateEntityAction>::SendVolatile(viewContext, handle, 0);
		for (const EntityHandle& handle : handles)
			EntityAction<CreateEntityAction>::SendVolatile(viewContext, handle);
		for (const EntityHandle& handle : handles)
			EntityAction<PostCreateEntityAction>::SendVolatile(viewContext, handle);
		for (const EntityHandle& handle : handles)
			EntityAction<InitializedEntityAction>::SendVolatile(viewContext, handle);

		return sys::makePointer<WorldView>(std::move(groups), messages, viewContext);
	}
}
