#pragma once
// The entity systems and data systems of one running scene: created from
// the static registries, run in a fixed order in every pass (data systems
// first, then entity systems, each list in creation order), given their own
// message context at scene start; and the world views with their render
// systems, one per render view that shows the scene.

#include "engine/Core/MultiFactory.h"
#include "engine/Entity/Data/DataSystem.h"
#include "engine/Entity/Runtime/RenderSystem.h"
#include "engine/Entity/Runtime/System.h"
#include "engine/Math/Vector2.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/Vector.h"

#include <cstdint>

namespace vl::game
{
	class SceneContext;
}

namespace vl::gfx
{
	class Camera;
}

namespace vl::render
{
	class Stage;
}

namespace vl::ecs
{
	class Entity;
	class EntityManager;
	class MessageExecutionContext;
	class MessageManager;
	class World;

	// The render systems of one view of a world, grouped by render data type.
	class WorldView
	{
	public:
		using Group = sys::Vector<sys::Pointer<BaseRenderSystem>, std::uint8_t>;
		using Groups = sys::Vector<Group, std::uint8_t>;

		WorldView(Groups groups, MessageManager& messages, MessageExecutionContext& context) noexcept;
		WorldView(const WorldView&) = delete;
		WorldView& operator=(const WorldView&) = delete;
		// Removes the view's context first: no message reaches a render
		// system that is being destroyed.
		~WorldView();

		void PrepareFrame(double alpha, const gfx::Camera& camera);
		void Refresh();
		void Update(float timeStep);
		void OnResizeView(math::Vector2<int> size);
		// Only the render systems of the data type.
		void SetPassStage(std::uint8_t dataType, std::uint8_t pass, render::Stage* stage);

		sys::ArrayView<const Group, std::uint8_t> GetGroups() const noexcept { return m_vGroups; }
		const MessageExecutionContext& GetContext() const noexcept { return *m_pContext; }

	private:
		template <class Call>
		void ForEach(Call call);

		Groups m_vGroups;
		MessageManager* m_pMessages;
		MessageExecutionContext* m_pContext;
	};

	class SystemManager
	{
	public:
		using EntityView = sys::ArrayView<Entity* const, std::uint32_t>;
		using ParentView = sys::ArrayView<const ParentPair, std::uint32_t>;
		using Systems = sys::Vector<sys::Pointer<BaseSystem>, std::uint8_t>;
		using DataSystems = sys::Vector<sys::Pointer<BaseDataSystem>, std::uint8_t>;
		using SystemFactory = core::MultiFactory<BaseSystem, std::uint8_t, const game::SceneContext&>;
		using RenderSystemFactory = core::MultiFactory<BaseRenderSystem, std::uint8_t, const game::SceneContext&>;

		SystemManager() noexcept;
		// Creates the data systems (each given the manager's entity pool),
		// then the entity systems; neither is initialised.
		SystemManager(const game::SceneContext& context, EntityManager& entities);
		SystemManager(const SystemManager&) = delete;
		SystemManager& operator=(const SystemManager&) = delete;
		~SystemManager();

		void InitSystems(World& world, const game::SceneContext& context);
		// The scene's own context: handlers registered, then the loaded
		// entities' creation replayed to it alone over the three calls.
		void PreStart(World& world, const game::SceneContext& context);
		void PrepareStart(World& world);
		void Start(World& world, const game::SceneContext& context);
		void End();
		void Clear();

		void PrepareUpdateSystems(EntityView entities, float timeStep);
		void PreUpdateSystems(EntityView entities, float timeStep);
		void UpdateSystems(EntityView entities, float timeStep);
		void PostUpdateSystems(EntityView entities, float timeStep);

		void UpdateParent(const ParentPair& pair);
		void UpdateParents(ParentView pairs, bool loading);
		void Spawn(Entity& entity, const Entity& source) const;
		void RespawnPool(Entity& entity, std::uint8_t flags) const;

		static sys::Pointer<WorldView> CreateView(const game::SceneContext& context, World& world);

		// Position = system type id.
		BaseSystem& GetSystem(std::uint8_t type) const noexcept { return *m_vSystems[type]; }
		sys::ArrayView<const sys::Pointer<BaseSystem>, std::uint8_t> GetSystems() const noexcept { return m_vSystems; }
		sys::ArrayView<const sys::Pointer<BaseDataSystem>, std::uint8_t> GetDataSystems() const noexcept { return m_vDataSystems; }
		const MessageExecutionContext* GetContext() const noexcept { return m_pContext; }

		static std::uint8_t GetNumSystemTypes() noexcept { return m_systemFactory.GetSize(); }
		static std::uint8_t GetNumRenderDataTypes() noexcept { return m_vRenderSystemFactories.Size(); }

	private:
		friend void impl::addSystemCreator(const std::type_info&, std::uint8_t, impl::SystemCreator);
		friend std::uint8_t impl::addRenderDataType(std::uint8_t);
		friend void impl::addRenderSystemCreator(std::uint8_t, impl::RenderSystemCreator);

		MessageExecutionContext* m_pContext = nullptr;
		Systems m_vSystems;
		DataSystems m_vDataSystems;

		static inline SystemFactory m_systemFactory;
		static inline sys::Vector<RenderSystemFactory, std::uint8_t> m_vRenderSystemFactories;
	};
}
