#pragma once
// A running scene: one instance of every registered scene system, created
// for one scene by the scene manager and driven by the scene game system.
// Starting and updating call the systems first to last, ending and
// disabling last to first:
//
//     Start          = StartPre (PreStart) + StartPost (PrepareStart, then Start)
//     Enable(b)      OnEnable(b)            Disable(b)   OnDisable(b), backward
//     tick passes    PrepareUpdate, PreUpdate, Update, PostUpdate (each forward)
//     destruction    Disable(true) if enabled, End + FinishEnd (backward) if
//                    started, PostEnd (backward) if pre-started; then Uninit
//                    (backward) always; then the systems last to first.
//
// Nothing is caught: a system's exception leaves the flags as they were
// before the call.

#include "engine/Game/BaseSceneSystem.h"
#include "engine/Game/SceneContext.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>

namespace vl::game
{
	class Scene;

	class SceneRuntime
	{
	public:
		// Position i holds the system of type index i.
		using Systems = sys::Vector<sys::Pointer<BaseSceneSystem>, std::uint8_t>;

		SceneRuntime(Scene& scene, bool primary) noexcept : m_pScene(&scene), m_primary(primary) {}
		SceneRuntime(const SceneRuntime&) = delete;
		SceneRuntime& operator=(const SceneRuntime&) = delete;
		~SceneRuntime();

		void SetSystems(Systems systems) noexcept;
		sys::ArrayView<const sys::Pointer<BaseSceneSystem>, std::uint8_t> GetSystems() const noexcept { return m_vSystems; }

		Scene& GetScene() const noexcept { return *m_pScene; }
		bool IsScene(const Scene& scene) const noexcept { return m_pScene == &scene; }
		std::uint64_t GetUID() const noexcept;
		sys::WStringView GetUIDString() const noexcept;
		bool IsPrimary() const noexcept { return m_primary; }
		// The context the systems are initialised with: the game context and
		// this runtime. It lives as long as the runtime, so systems may keep it.
		const SceneContext& GetContext() const noexcept { return m_context; }
		void SetGameContext(const GameContext& context) noexcept { m_context = SceneContext(context, this); }
		bool IsPreStarted() const noexcept { return m_preStarted; }
		bool IsStarted() const noexcept { return m_started; }
		bool IsEnabled() const noexcept { return m_enabled; }

		void StartPre();
		void StartPost();
		void Start();
		void Enable(bool starting);
		void Disable(bool ending);
		void OnLayersChanged(BaseSceneSystem::LayerChanges layers);
		void PrepareUpdate(float timeStep);
		void PreUpdate(float timeStep);
		void Update(float timeStep);
		void PostUpdate(float timeStep);

	private:
		void End();
		void Uninit();

		Systems m_vSystems;
		Scene* m_pScene;
		SceneContext m_context;
		bool m_preStarted = false;
		bool m_started = false;
		bool m_enabled = false;
		bool m_primary;
	};
}
