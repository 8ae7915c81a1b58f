#pragma once
// Scene systems: the per-scene parts of a running scene (its entities, its
// layers, its scripts ...). A scene runtime holds one instance of every
// registered type and calls them phase by phase; the typed template in
// SceneSystem.h gives each type its index, declaration and lookup.

#include "engine/Core/AttributeDeclaration.h"
#include "engine/Core/AttributeReferenceEntry.h"
#include "sdk/System/ArrayView.h"

#include <cstdint>
#include <utility>

namespace vl::game
{
	class ISaveStateIO;
	class SceneContext;
	class SceneLayer;
	class SceneRuntime;

	class BaseSceneSystem
	{
	public:
		using Declaration = core::BaseReferenceDeclaration<core::ReferenceAttributeEntry<BaseSceneSystem>>;
		// An active layer and whether a script switched it on since the last apply.
		using LayerChange = std::pair<const SceneLayer*, bool>;
		using LayerChanges = sys::ArrayView<const LayerChange, std::uint8_t>;

		virtual const Declaration& GetDeclaration() const = 0;
		virtual ~BaseSceneSystem() = default;

		virtual void OnLayersChanged(LayerChanges layers);
		// The system's save-state side, or null when it keeps nothing in save games.
		virtual ISaveStateIO* GetIO() = 0;
		// Once, after every system of the runtime was created; the context
		// outlives the runtime, so systems may keep it.
		virtual void Init(const SceneContext& context) = 0;
		virtual void PreStart();
		virtual void PrepareStart();
		virtual void Start() = 0;
		virtual void Uninit();
		virtual void End();
		virtual void FinishEnd();
		virtual void PostEnd();
		// True when the runtime starts or ends, false when it is suspended below
		// another scene or resumed from there.
		virtual void OnEnable(bool starting);
		virtual void OnDisable(bool ending);
		// The four passes of a fixed tick; the time step in seconds.
		virtual void PrepareUpdate(float timeStep);
		virtual void PreUpdate(float timeStep);
		virtual void Update(float timeStep);
		virtual void PostUpdate(float timeStep);

		void SetScene(const SceneRuntime& runtime) noexcept { m_pRuntime = &runtime; }

	protected:
		BaseSceneSystem() noexcept = default;
		BaseSceneSystem(const BaseSceneSystem&) noexcept = default;
		BaseSceneSystem& operator=(const BaseSceneSystem&) noexcept = default;

		// The runtime the system belongs to; only once set.
		const SceneRuntime& GetScene() const noexcept { return *m_pRuntime; }

	private:
		const SceneRuntime* m_pRuntime = nullptr;
	};

	namespace impl
	{
		// Throws VLRuntimeError: no scene runs that could hold the system.
		[[noreturn]] void onSceneSystemMissing(const BaseSceneSystem::Declaration& declaration);
	}
}
