#pragma once
// The game system ("Scene") that decides which scene runs. It owns the
// runtime of the active scene and a stack of suspended runtimes (scenes that
// another scene was pushed over), keeps which scene layers and global layers
// are switched on, and stores all of it in save states.
//
// Requests (activate, reload, push, pop) wait for the start of the next
// PrepareUpdate pass, pop first, then push or activation; a runtime that
// became active in a tick gets none of that tick's four passes. Every
// activation asks the engine to run exactly one tick in its next frame. The
// immediate operations (ActivateSceneDirect, ActivateAndStart,
// ActivateStartScene, DeactivateScene) act at once.
//
// Layers: a scene's entry in the layer table lists its active layers in
// layer order, each with a flag that is set when a script switched it on
// while the scene ran. The running scene's systems receive the whole list
// (SceneRuntime::OnLayersChanged) when its runtime starts (from the layer
// scene system's PreStart) and in the next PrepareUpdate after a change; the
// flags are cleared by that. Layers attached to a global layer are switched
// only together with it.
//
// Save state (the map "Scene"):
//
//     ActiveScene:
//         Scene: 000000000000002A         UID text of the active scene
//         Systems: {...}                  the active runtime's scene systems
//     GlobalLayers: [3, 7]                active global layers, ascending
//     Layers:
//         Scenes:                         scenes with active layers, ascending UID
//             000000000000002A:
//                 Layers: ['Water']       in layer order, global ones left out

#include "engine/Core/Signal.h"
#include "engine/Event/Runtime/YieldConfig.h"
#include "engine/Event/YieldReturn.h"
#include "engine/Game/GameContext.h"
#include "engine/Game/GameSystem.h"
#include "engine/Game/ISaveStateIO.h"
#include "engine/Game/SceneRuntime.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/HashMap.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/SmallMap.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <string>
#include <utility>

namespace vl::game
{
	class GlobalLayer;
	class Scene;
	class SceneGameExtention;
	class SceneLayer;

	class SceneGameSystem final : public GameSystem<SceneGameSystem>, public ISaveStateIO
	{
	public:
		// A scene's active layers with their changed flags, in layer order.
		using ActiveLayers = sys::SmallMap<const SceneLayer*, bool, std::uint8_t>;
		using LayerView = BaseSceneSystem::LayerChanges;
		using Stack = sys::Vector<sys::Pointer<SceneRuntime>, std::uint8_t>;

		// The save check's texts (empty: saving is possible).
		static constexpr sys::WStringView STACK_SAVE_ERROR =
			u"Cannot save when scene is stored on stack, as proper persistence in that scenario is not implemented yet.";
		static constexpr sys::WStringView NO_SCENE_SAVE_ERROR = u"Cannot save when no scene is active.";

		SceneGameSystem() noexcept;

		// The scene script functions: activating, reloading, pushing and
		// popping scenes, switching and asking about layers.
		static void OnRegister(sys::WStringView sourcePath);

		// The script forms of the requests. The request is made at once; the
		// returned operation keeps a waiting script suspended while the
		// request is pending (PushScene: until the pushed scene is popped
		// again). ActivateScene and PushScene wait only when their node's
		// blocking option is on. ReloadActiveScene throws NullRefException
		// without an active scene; a null scene is refused the same way.
		event::YieldReturn ActivateScene_Ev(event::YieldConfigBlocking blocking, Scene* scene);
		event::YieldReturn ReloadActiveScene_Ev();
		event::YieldReturn PushScene_Ev(event::YieldConfigBlocking blocking, Scene* scene);
		event::YieldReturn PopScene_Ev();
		// The stacked runtimes from the top down, then the active one.
		~SceneGameSystem() override;

		// "Scene", without attributes.
		static Declaration GenerateDeclaration();

		// With the new active runtime, after every activation.
		core::Signal<const SceneRuntime&> onSceneActivated;
		// With null just before an active runtime is destroyed by a
		// deactivation with notification or a pop; with the new active
		// runtime after every activation and every pop.
		core::Signal<const SceneRuntime*> onRuntimeChanged;

		// Keeps the context and the game's scene settings, and gives the
		// save-state system the check that refuses saves while scenes are
		// stacked or no scene is active.
		void Init(const GameContext& context) override;
		void Start() override {}
		// Ends the active runtime and the top stacked one, without notification.
		void End() override;
		// The same with notification; then no layer is active any more.
		void Reset() override;
		// Carries the scene requests out, then the active runtime's pass
		// unless the active runtime changed in this tick.
		void PrepareUpdate(float timeStep) override;
		void PreUpdate(float timeStep) override;
		void Update(float timeStep) override;
		void PostUpdate(float timeStep) override;

		// Requests, carried out in the next PrepareUpdate.
		// Nothing when the active runtime runs that scene already.
		void ActivateScene(Scene& scene);
		// Also for the active scene, which is then reloaded.
		void ActivateOrReloadScene(Scene& scene);
		// The pending activation, whichever scene it ends with, suspends the
		// active runtime on the stack instead of ending it.
		void PushScene(Scene& scene);
		// Ends the active runtime and resumes the top stacked one; with an
		// empty stack the request is dropped with a warning.
		void PopScene() noexcept { m_popRequested = true; }
		// At the save-state system's next PreUpdate every game system is
		// reset and the start scene is activated and started.
		void ResetGame();

		// Replaces the active runtime by a new, not yet started runtime of the
		// scene (primary when nothing is stacked): the active scene ends
		// (with notification) and is unloaded, the scene is loaded, both
		// signals are emitted, and the engine's next frame runs exactly one tick.
		void ActivateSceneDirect(Scene& scene);
		// Starts and enables the active runtime.
		void StartActiveScene();
		void ActivateAndStart(Scene& scene);
		// The project's start scene; a project without one is reported and
		// leaves the scenes as they are.
		void ActivateStartScene();
		// Ends the active runtime and releases its scene; nothing when none is active.
		void DeactivateScene(bool notify);

		// Null when no scene is active.
		Scene* GetActiveScene() const noexcept;
		SceneRuntime* GetActiveSceneRuntime() const noexcept { return m_pActiveRuntime.Get(); }
		// The bottom of the stack when scenes are stacked, else the active one.
		Scene* GetFirstActiveScene() const noexcept;
		SceneRuntime* GetFirstActiveSceneRuntime() const noexcept;
		bool HasSceneOnStack() const noexcept { return !m_vStack.IsEmpty(); }
		// Only stacked runtimes count, not the active one.
		bool HasSpecificSceneOnStack(const Scene& scene) const noexcept;
		// The active runtime when it runs the scene, else the lowest stacked one that does.
		SceneRuntime* TryGetRuntimeForScene(const Scene& scene) const noexcept;
		bool IsTransitioning() const noexcept { return m_popRequested || m_pushRequested || m_pPendingScene; }
		// The scene's file has been read (Scene::IsPreLoaded).
		static bool IsSceneAvailable(const Scene& scene) noexcept;

		// Switches one scene layer in the table. A layer switched on while its
		// scene runs is flagged changed unless `direct`; a change of the
		// running scene's set reaches its systems in the next PrepareUpdate.
		void ActivateLayer(const SceneLayer& layer, bool activate, bool direct);
		// The script path: throws VLRuntimeError (and logs it) for a layer
		// attached to a global layer, and for a non-serializable layer whose
		// scene has no runtime; otherwise ActivateLayer, not direct.
		void ActivateLayer_Ev(const SceneLayer& layer, bool activate);
		// ActivateLayer, direct; the running scene's systems hear of it at once.
		void ActivateLayerDirect(const SceneLayer& layer, bool activate);
		void ToggleLayer(const SceneLayer& layer);
		// Switches the global layer and its scene layers in every stored scene.
		void ActivateGlobalLayer(const GlobalLayer& globalLayer, bool activate);
		// Switches off the scene's layers but those of active global layers; a
		// running scene's systems hear of it at once.
		void DeactivateLayers(const Scene& scene);
		bool IsSceneLayerActive(const SceneLayer& layer) const noexcept;
		bool IsGlobalLayerActive(const GlobalLayer& globalLayer) const noexcept;
		// The scene's active layers; valid until the next change of the table.
		LayerView GetActiveLayers(const Scene& scene) const noexcept;
		static void SortActiveLayers(ActiveLayers& layers);
		// Hands the runtime's scene's active layers to the runtime's systems.
		void ForceApplyLayers(SceneRuntime& runtime);
		// Takes over the other system's layer table and global-layer set.
		void CopyFromRecord(const SceneGameSystem& other);

		// Loaded before the game systems of the default priority.
		std::int8_t GetLoadPriority() const override { return -1; }
		// Activates the saved scene, switches the saved layers on, pre-starts
		// the runtime and loads its scene systems. Throws VLRuntimeError when
		// the map names no scene of this game.
		void Load(const yaml::MapNode& map) override;
		void LoadNew() override {}
		// The scene systems' PostLoad, then the runtime's StartPost and Enable.
		void PostLoad() override;
		// Throws VLRuntimeError when no scene is active.
		void Save(yaml::MapNode& map) const override;
		// Objects to a map that names no available scene of this game or whose
		// layer entries are not of the kinds Save writes.
		std::string CheckLoad(const yaml::MapNode& map) const override;

	private:
		// The save-state system's save check.
		sys::WStringView QuerySaveError() const noexcept;
		const core::BaseContext& GetBaseContext() const noexcept { return m_context; }

		void ProcessSceneChanges();
		// Ends the active runtime and resumes the top stacked one.
		void Pop();
		void ProcessLayers();
		void ApplyLayers(SceneRuntime& runtime);
		bool IsRunning(const Scene& scene) const noexcept { return m_pActiveRuntime && m_pActiveRuntime->IsScene(scene); }
		// Drops the scene's non-serializable layers, then releases one load of it.
		void UnloadScene(Scene& scene);
		void UnloadActiveScenes(bool notify);
		void ResetLoopTimer() const;
		// The scene that the save state's value names, or null.
		Scene* FindSavedScene(const yaml::MapNode& map) const noexcept;

		sys::HashMap<const Scene*, ActiveLayers> m_mActiveLayers;
		sys::HashSet<const GlobalLayer*> m_sActiveGlobalLayers;
		GameContext m_context;
		SceneGameExtention* m_pSceneExtention = nullptr;
		sys::Pointer<SceneRuntime> m_pActiveRuntime;
		// Bottom first; at most 255 suspended runtimes.
		Stack m_vStack;
		Scene* m_pPendingScene = nullptr;
		bool m_popRequested = false;
		bool m_pushRequested = false;
		// From the change in PrepareUpdate to the PostUpdate of the same tick.
		bool m_changedThisTick = false;
		// The running scene's layer set changed and was not handed over yet.
		bool m_layersDirty = false;
	};
}
