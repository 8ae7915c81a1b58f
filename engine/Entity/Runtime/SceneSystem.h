#pragma once
// The scene system ("Entitites") that gives every running scene its entity
// world. It copies the scene's saved world in at Init, runs the entity and
// data systems in the four passes with its list of active entities, keeps
// the scene's entity references pointing at the live records, feeds
// parent/child changes to the data systems, sends the removal messages when
// the scene ends, applies the entity differences of the active layers, and
// stores the running world in save states.
//
// Plug-ins reach it with SceneSystem::Get(sceneContext) and then use
// GetWorld, GetSystems, GetReference and m_onReferencesUpdated.

#include "engine/Core/DynamicEnum.h"
#include "engine/Core/Signal.h"
#include "engine/Entity/Prefab/ReferenceStore.h"
#include "engine/Entity/Runtime/EntityWorld.h"
#include "engine/Entity/Runtime/SystemManager.h"
#include "engine/Game/ISaveStateIO.h"
#include "engine/Game/SceneContext.h"
#include "engine/Game/SceneSystem.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/FunctionRef.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/SharedPtr.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <string>
#include <tuple>

namespace vl::ecs
{
	class BaseComponent;
	class CompositeReference;
	class EntityDiff;
	class EntityPool;
	class EntityReference;
	class EntityState;
	class RespawnGameSystem;
	class SceneExtention;
	class Serializer;

	class SceneSystem final : public game::SceneSystem<SceneSystem>, public game::ISaveStateIO
	{
	public:
		using ParentFunction = sys::FunctionRef<void(sys::ArrayView<const ParentPair, std::uint32_t>)>;

		// A layer difference applied to the running world: the applied one,
		// and the owned combination when it was combined from several layers.
		struct LayerDiff
		{
			int uid;
			const EntityDiff* applied;
			sys::Pointer<EntityDiff> combined;
		};
		// 32-bit count: a layer change may touch any number of entities.
		using LayerDiffs = sys::Vector<LayerDiff, std::uint32_t>;

		SceneSystem();
		~SceneSystem() override;

		// "Entitites", without attributes.
		static Declaration GenerateDeclaration();
		// Binds the scoped state commands and ForceUpdateEntityChildren in
		// the script registry under the path.
		static void OnRegister(sys::WStringView sourcePath);

		// What a scoped state keeps until its scope ends: the state before
		// and a counted share of the entity's reference, so that the end of
		// the scope finds the entity (or its absence) even when everything
		// else let go of the reference.
		using EntityStateScope = std::tuple<bool, sys::SharedPtr<EntityReference>>;
		using ComponentStateScope = std::tuple<bool, core::DynamicEnum<BaseComponent>, sys::SharedPtr<EntityReference>>;

		// Sets the state for a scope; the finalizer restores the one before.
		// A finalizer whose entity left the world throws the script's
		// null-reference error "Entity '{}' does not exist anymore." and
		// restores nothing.
		EntityStateScope DoEntityState(Entity& entity, bool isActive);
		void DoEntityStateFinalizer(const EntityStateScope& scope);
		ComponentStateScope DoComponentState(Entity& entity, core::DynamicEnum<BaseComponent> component, bool isActive);
		void DoComponentStateFinalizer(const ComponentStateScope& scope);

		// With true whenever the world's references were (re)bound to the
		// live records, with false when they were unbound at scene end.
		core::Signal<const SceneSystem&, bool> m_onReferencesUpdated;

		void OnLayersChanged(LayerChanges layers) override;
		void Init(const game::SceneContext& context) override;
		void PreStart() override;
		void PrepareStart() override;
		void Start() override;
		void End() override;
		void FinishEnd() override;
		void PostEnd() override;
		void PrepareUpdate(float timeStep) override;
		void PreUpdate(float timeStep) override;
		void Update(float timeStep) override;
		void PostUpdate(float timeStep) override;

		std::int8_t GetLoadPriority() const override { return -1; }
		void Load(const yaml::MapNode& map) override;
		void Save(yaml::MapNode& map) const override;
		// A world without "World" or "TempUID" cannot be loaded.
		std::string CheckLoad(const yaml::MapNode& map) const override;

		World& GetWorld() noexcept { return m_world; }
		const World& GetWorld() const noexcept { return m_world; }
		SystemManager& GetSystems() noexcept { return *m_pSystems; }
		const SystemManager& GetSystems() const noexcept { return *m_pSystems; }
		sys::ArrayView<Entity* const, std::uint32_t> GetActiveEntities() const noexcept { return m_vActiveEntities; }
		const LayerDiffs& GetLayerDiffs() const noexcept { return m_vLayerDiffs; }
		const game::SceneContext& GetContext() const noexcept { return m_context; }

		// The UID must have a reference.
		EntityReference& GetReference(int uid) const;
		EntityReference* GetTemporaryReferenceSafe(int uid) const noexcept;
		CompositeReference* GetCompositeReference(std::uint32_t compositeUid, int entityUid) const;

		sys::Pointer<WorldView> CreateView(const game::SceneContext& context);

		void UpdateActiveEntities();
		void UpdateParentData();
		void UpdateRuntimeState();

		static void ProcessParentData(EntityPool& pool, ParentFunction function);

		// The data systems read the parent links of the entity's descendants again.
		void ForceUpdateChildren(const Entity& entity);

	private:
		void StoreReferenceOwners();
		void ClearReferenceOwners();
		void BindNewEntities();
		void OnPreCreate(const Entity& entity);
		// The saved world's entity of the UID; null when the scene lacks it.
		const Entity* GetSavedEntity(int uid) const;

		static EntityManager& GetEntitiesFromScene(const game::SceneRuntime& runtime);
		static const EntityState& GetDefaultEntitiesFromScene(const game::SceneRuntime& runtime);

		World m_world;
		sys::Pointer<SystemManager> m_pSystems;
		LayerDiffs m_vLayerDiffs;
		game::SceneContext m_context;
		Serializer* m_pSerializer = nullptr;
		RespawnGameSystem* m_pRespawn = nullptr;
		SceneExtention* m_pExtention = nullptr;
		sys::Vector<Entity*, std::uint32_t> m_vActiveEntities;
		mutable ReferenceStore m_references;
	};

	namespace impl
	{
		// The entity scene system of the context's scene runtime; null when
		// the context has no runtime or the runtime has no entity scene system.
		SceneSystem* findSceneSystem(const game::SceneContext& context) noexcept;
	}

	template <class T>
	T& System<T>::Get(const SceneSystem& system)
	{
		return static_cast<T&>(system.GetSystems().GetSystem(GetStaticType()));
	}

	template <class T>
	T& System<T>::Get(const game::SceneRuntime& runtime)
	{
		return Get(SceneSystem::Get(runtime));
	}

	template <class T>
	T& System<T>::Get(const game::SceneContext& context)
	{
		return Get(*context.GetSceneRuntime());
	}

	template <class T>
	T* System<T>::GetSafe(const game::SceneContext& context)
	{
		return context.IsValid() ? &Get(context) : nullptr;
	}

	template <class T>
	T* System<T>::GetSafe(const game::SceneRuntime* runtime)
	{
		return runtime ? &Get(*runtime) : nullptr;
	}
}
