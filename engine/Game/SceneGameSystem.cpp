#include "engine/Game/SceneGameSystem.h"

#include "engine/Event/Binding/CompilerMessageSink.h"
#include "engine/Event/BytecodeBindEntry.h"
#include "engine/Event/Compile/CompilationContext.h"
#include "engine/Event/Compile/UnitRecord.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Runtime/NullRefException.h"

#include "engine/Api/BaseEngine.h"
#include "engine/Core/BaseContext.h"
#include "engine/Game/Context.h"
#include "engine/Game/Game.h"
#include "engine/Game/GameRuntime.h"
#include "engine/Game/GlobalLayer.h"
#include "engine/Game/Log.h"
#include "engine/Game/SaveState.h"
#include "engine/Game/SaveStateGameSystem.h"
#include "engine/Game/Scene.h"
#include "engine/Game/SceneGameExtention.h"
#include "engine/Game/SceneLayer.h"
#include "engine/Game/SceneManager.h"
#include "engine/Game/SceneStorage.h"
#include "engine/YAML/ListNode.h"
#include "engine/YAML/MapNode.h"
#include "engine/YAML/ValueNode.h"
#include "sdk/File/WorkingDirectory.h"
#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

#include <algorithm>
#include <vector>

namespace vl::game
{
	namespace
	{
		constexpr sys::WStringView ACTIVE_SCENE_KEY = u"ActiveScene";

		// Script arguments may be null references; the calls refuse them as script errors.
		template <class T>
		T& scriptArgument(T* object, const char* what)
		{
			if (!object)
				throw event::NullRefException(sys::format("The {} given to a scene function was null.", what));
			return *object;
		}

		// The calling script's scene game system (free functions take its context).
		SceneGameSystem& scriptSceneSystem(const SceneContext& context)
		{
			SceneGameSystem* system = SceneGameSystem::GetSafe(context.GetGameContext());
			if (!system)
				event::impl::throwNoGameSystem();
			return *system;
		}

		// Keeps a waiting script suspended while a scene request is pending.
		event::YieldReturn yieldWhileTransitioning(const SceneGameSystem& system)
		{
			return event::YieldReturn::Make([&system](event::YieldOutputs) { return !system.IsTransitioning(); });
		}

		// Compile-time check of "ActivateSceneLayer": a constant layer attached
		// to a global layer can only be switched with that global layer.
		void checkSceneLayerConstant(event::CompilationContext& context)
		{
			const auto constant = context.QueryAttributeState(0, true);
			if (!constant || !constant->value.GetDataPointer())
				return;
			const auto* layer = *static_cast<const SceneLayer* const*>(constant->value.GetDataPointer());
			if (layer && layer->GetGlobalLayer())
				event::impl::reportPinMessage(context.GetUnitRecord().messages, event::CompileError::InvalidAttributeValue,
					{&context.GetCommand(), 0, 0xFF, 2},
					sys::format(u"Cannot activate SceneLayer '{}', as it is attached to a global layer.", layer->MakeDisplayString()));
		}
		constexpr sys::WStringView SCENE_KEY = u"Scene";
		constexpr sys::WStringView GLOBAL_LAYERS_KEY = u"GlobalLayers";
		constexpr sys::WStringView LAYERS_KEY = u"Layers";
		constexpr sys::WStringView SCENES_KEY = u"Scenes";

		// Logged as an error and thrown: the script runtime reports it for the calling script.
		[[noreturn]] void refuseLayer(const std::string& message)
		{
			Log::Error(nullptr, "{}", message);
			throw VLRuntimeError(message);
		}

		// Removes the pairs whose layer fails the test, keeping the order of the rest.
		template <class Keep>
		void keepLayers(SceneGameSystem::ActiveLayers& layers, Keep keep)
		{
			SceneGameSystem::ActiveLayers kept;
			kept.Reserve(layers.Size());
			for (const auto& [layer, changed] : layers)
				if (keep(*layer))
					kept.Emplace(layer, changed);
			layers = std::move(kept);
		}

		template <class T>
		const T* childAs(const yaml::MapNode* map, sys::WStringView key) noexcept
		{
			const yaml::BaseNode* node = map ? map->GetNodeSafe(key) : nullptr;
			return node ? node->As<T>() : nullptr;
		}

		// What Save writes under the key, when there is anything: a map.
		bool isAbsentOrMap(const yaml::MapNode& map, sys::WStringView key) noexcept
		{
			const yaml::BaseNode* node = map.GetNodeSafe(key);
			return !node || node->Is<yaml::MapNode>();
		}

		// What Save writes under the key, when there is anything: a list of values.
		bool isAbsentOrValueList(const yaml::MapNode& map, sys::WStringView key) noexcept
		{
			const yaml::BaseNode* node = map.GetNodeSafe(key);
			if (!node)
				return true;
			const yaml::ListNode* list = node->As<yaml::ListNode>();
			return list && std::all_of(list->begin(), list->end(), [](const sys::Pointer<yaml::BaseNode>& item) { return item->Is<yaml::ValueNode>(); });
		}
	}

	SceneGameSystem::SceneGameSystem() noexcept = default;

	SceneGameSystem::~SceneGameSystem()
	{
		while (!m_vStack.IsEmpty())
			m_vStack.PopBack();
		m_pActiveRuntime.Clear();
	}

	SceneGameSystem::Declaration SceneGameSystem::GenerateDeclaration()
	{
		return Declaration(u"Scene", {});
	}

	void SceneGameSystem::Init(const GameContext& context)
	{
		m_context = context;
		m_pSceneExtention = &SceneGameExtention::Get(context);
		SaveStateGameSystem::Get(context).SetSaveCheck(core::bind<&SceneGameSystem::QuerySaveError>(this));
	}

	sys::WStringView SceneGameSystem::QuerySaveError() const noexcept
	{
		if (!m_vStack.IsEmpty())
			return STACK_SAVE_ERROR;
		// A save without a scene could not be loaded again.
		if (!m_pActiveRuntime)
			return NO_SCENE_SAVE_ERROR;
		return {};
	}

	// ---- scene requests and the tick ----

	void SceneGameSystem::ActivateScene(Scene& scene)
	{
		if (!IsRunning(scene))
			m_pPendingScene = &scene;
	}

	void SceneGameSystem::OnRegister(sys::WStringView sourcePath)
	{
		using event::makeBindEntry;
		using event::makeYieldBindEntry;
		using System = SceneGameSystem;
		const auto bind = [sourcePath](sys::SharedPtr<event::RegistryEntry>&& entry)
		{ event::registerEntry(event::GLOBAL_SCOPE, std::move(entry), sourcePath); };

		// Layer and scene arguments are object references, which may be null.
		sys::SharedPtr<event::RegistryEntry> activateLayer = makeBindEntry<false>(
			[](const SceneContext& context, const SceneLayer* layer, bool active)
			{ scriptSceneSystem(context).ActivateLayer_Ev(scriptArgument(layer, "layer"), active); },
			u"ActivateSceneLayer(layer, active=1)");
		using ActivateLayerEntry = event::BytecodeBindEntry<void (*)(const SceneContext&, const SceneLayer*, bool), false>;
		static_cast<ActivateLayerEntry&>(*activateLayer).SetCompileCheck(&checkSceneLayerConstant);
		bind(std::move(activateLayer));
		bind(makeBindEntry<false>([](const SceneContext& context, const SceneLayer* layer)
			{ scriptSceneSystem(context).ToggleLayer(scriptArgument(layer, "layer")); }, u"ToggleSceneLayer(layer)"));
		bind(makeBindEntry<false>([](const SceneContext& context, const GlobalLayer* layer, bool active)
			{ scriptSceneSystem(context).ActivateGlobalLayer(scriptArgument(layer, "global layer"), active); },
			u"ActivateGlobalLayer(layer, active=1)"));
		bind(makeYieldBindEntry<>(&System::ActivateScene_Ev, u"ActivateScene(scene)"));
		bind(makeYieldBindEntry<>(&System::ReloadActiveScene_Ev, u"ReloadActiveScene"));
		bind(makeYieldBindEntry<>(&System::PushScene_Ev, u"PushScene(scene)"));
		bind(makeYieldBindEntry<>(&System::PopScene_Ev, u"PopScene"));
		bind(makeBindEntry<false>(&System::ResetGame, u"ResetGame"));
		bind(makeBindEntry<true>(&System::GetActiveScene, u"scene GetActiveScene"));
		bind(makeBindEntry<true>(&System::HasSceneOnStack, u"HasSceneOnStack"));
		bind(makeBindEntry<true>([](const SceneContext& context, const SceneLayer* layer)
			{ return scriptSceneSystem(context).IsSceneLayerActive(scriptArgument(layer, "layer")); }, u"active IsSceneLayerActive(layer)"));
		bind(makeBindEntry<true>([](const SceneContext& context, const GlobalLayer* layer)
			{ return scriptSceneSystem(context).IsGlobalLayerActive(scriptArgument(layer, "global layer")); },
			u"active IsGlobalLayerActive(layer)"));
		bind(makeBindEntry<true>([](const Scene* scene) { return IsSceneAvailable(scriptArgument(scene, "scene")); },
			u"available IsSceneAvailable(scene)"));
	}

	event::YieldReturn SceneGameSystem::ActivateScene_Ev(event::YieldConfigBlocking, Scene* scene)
	{
		ActivateScene(scriptArgument(scene, "scene"));
		return yieldWhileTransitioning(*this);
	}

	event::YieldReturn SceneGameSystem::ReloadActiveScene_Ev()
	{
		Scene* active = GetActiveScene();
		if (!active)
			throw event::NullRefException("No scene is currently active.");
		ActivateOrReloadScene(*active);
		return yieldWhileTransitioning(*this);
	}

	event::YieldReturn SceneGameSystem::PushScene_Ev(event::YieldConfigBlocking, Scene* scene)
	{
		Scene& pushed = scriptArgument(scene, "scene");
		// Until the pushed scene is popped again, the stack holds more entries than now.
		const std::uint32_t popped = m_vStack.Size() + 1u;
		PushScene(pushed);
		return event::YieldReturn::Make([this, popped](event::YieldOutputs) { return !IsTransitioning() && m_vStack.Size() < popped; });
	}

	event::YieldReturn SceneGameSystem::PopScene_Ev()
	{
		PopScene();
		return yieldWhileTransitioning(*this);
	}

	void SceneGameSystem::ActivateOrReloadScene(Scene& scene)
	{
		m_pPendingScene = &scene;
	}

	void SceneGameSystem::PushScene(Scene& scene)
	{
		m_pushRequested = true;
		ActivateScene(scene);
	}

	void SceneGameSystem::ResetGame()
	{
		SaveStateGameSystem::Get(m_context).Reset(core::bind<&SceneGameSystem::ActivateStartScene>(this));
	}

	void SceneGameSystem::ProcessSceneChanges()
	{
		if (m_popRequested)
		{
			if (m_vStack.IsEmpty())
			{
				// Nothing to resume: the active scene goes on as it is.
				Log::Warning(nullptr, "Ignored a request to pop the scene stack, which holds no scene.");
				m_popRequested = false;
			}
			else
			{
				// Cleared also when the pop throws, so that it is not tried again every tick.
				struct ClearRequest
				{
					SceneGameSystem& system;
					~ClearRequest()
					{
						system.m_popRequested = false;
						system.m_layersDirty = false;
					}
				} clearRequest{*this};
				Pop();
			}
		}

		if (m_pPendingScene)
		{
			if (m_pushRequested)
			{
				if (m_pActiveRuntime)
				{
					m_pActiveRuntime->Disable(false);
					m_vStack.EmplaceBack(std::move(m_pActiveRuntime));
				}
				m_pushRequested = false;
			}
			ActivateSceneDirect(*m_pPendingScene);
			StartActiveScene();
			m_changedThisTick = true;
		}

		if (!m_changedThisTick)
			ProcessLayers();
	}

	void SceneGameSystem::Pop()
	{
		if (m_pActiveRuntime)
		{
			onRuntimeChanged.EmitSafe(nullptr);
			Scene& scene = m_pActiveRuntime->GetScene();
			m_pActiveRuntime.Clear();
			UnloadScene(scene);
		}
		m_pActiveRuntime = std::move(m_vStack.Back());
		m_vStack.PopBack();
		m_pActiveRuntime->Enable(false);

		// Listeners of the resumed scene work in its folder, as while it was loaded.
		const file::WorkingDirectory sceneFolder(m_pActiveRuntime->GetScene().GetPath(), false, false);
		onRuntimeChanged.EmitSafe(static_cast<const SceneRuntime*>(m_pActiveRuntime.Get()));
		m_changedThisTick = true;
	}

	void SceneGameSystem::PrepareUpdate(float timeStep)
	{
		ProcessSceneChanges();
		if (!m_changedThisTick && m_pActiveRuntime)
			m_pActiveRuntime->PrepareUpdate(timeStep);
	}

	void SceneGameSystem::PreUpdate(float timeStep)
	{
		if (!m_changedThisTick && m_pActiveRuntime)
			m_pActiveRuntime->PreUpdate(timeStep);
	}

	void SceneGameSystem::Update(float timeStep)
	{
		if (!m_changedThisTick && m_pActiveRuntime)
			m_pActiveRuntime->Update(timeStep);
	}

	void SceneGameSystem::PostUpdate(float timeStep)
	{
		if (m_changedThisTick)
		{
			m_changedThisTick = false;
			return;
		}
		if (m_pActiveRuntime)
			m_pActiveRuntime->PostUpdate(timeStep);
	}

	// ---- immediate operations ----

	void SceneGameSystem::ActivateSceneDirect(Scene& scene)
	{
		DeactivateScene(true);
		const core::BaseContext& context = GetBaseContext();
		const GameRuntime& gameRuntime = m_context;
		SceneManager& manager = context.game->sceneManager;
		manager.LoadScene(scene, gameRuntime.GetGame(), context);
		sys::Pointer<SceneRuntime> runtime;
		try
		{
			runtime = manager.CreateSceneRuntime(scene, m_context, m_vStack.IsEmpty());
		}
		catch (...)
		{
			// The load above is released again, so that a retry does not hold the scene twice.
			manager.UnloadScene(scene);
			throw;
		}
		m_pActiveRuntime = std::move(runtime);
		onSceneActivated.EmitSafe(*m_pActiveRuntime);
		onRuntimeChanged.EmitSafe(static_cast<const SceneRuntime*>(m_pActiveRuntime.Get()));
		m_pPendingScene = nullptr;
		m_layersDirty = false;
		ResetLoopTimer();
	}

	void SceneGameSystem::ResetLoopTimer() const
	{
		// Loading took time that the loop must not catch up with. Tools run
		// games without an engine.
		if (api::BaseEngine* engine = GetBaseContext().engine)
			engine->ResetLoopTimer();
	}

	void SceneGameSystem::StartActiveScene()
	{
		m_pActiveRuntime->Start();
		m_pActiveRuntime->Enable(true);
	}

	void SceneGameSystem::ActivateAndStart(Scene& scene)
	{
		ActivateSceneDirect(scene);
		StartActiveScene();
	}

	void SceneGameSystem::ActivateStartScene()
	{
		Scene* startScene = m_pSceneExtention->GetStartScene();
		if (!startScene)
		{
			Log::Error(nullptr, "The project '{}' names no start scene to activate.", static_cast<const GameRuntime&>(m_context).GetGame().GetName());
			return;
		}
		ActivateAndStart(*startScene);
	}

	void SceneGameSystem::DeactivateScene(bool notify)
	{
		if (!m_pActiveRuntime)
			return;
		Scene& scene = m_pActiveRuntime->GetScene();
		if (notify)
			onRuntimeChanged.EmitSafe(nullptr);
		// The runtime disables and ends itself as it goes.
		m_pActiveRuntime.Clear();
		UnloadScene(scene);
	}

	void SceneGameSystem::UnloadScene(Scene& scene)
	{
		const auto found = m_mActiveLayers.find(&scene);
		if (found != m_mActiveLayers.end())
		{
			keepLayers(found->second, [](const SceneLayer& layer) { return layer.IsSerializable(); });
			if (found->second.IsEmpty())
				m_mActiveLayers.erase(found);
		}
		GetBaseContext().game->sceneManager.UnloadScene(scene);
	}

	void SceneGameSystem::UnloadActiveScenes(bool notify)
	{
		DeactivateScene(notify);
		// Only the top of the stack goes; lower entries stay suspended.
		if (m_vStack.IsEmpty())
			return;
		sys::Pointer<SceneRuntime> top = std::move(m_vStack.Back());
		m_vStack.PopBack();
		Scene& scene = top->GetScene();
		top.Clear();
		UnloadScene(scene);
	}

	void SceneGameSystem::End()
	{
		UnloadActiveScenes(false);
	}

	void SceneGameSystem::Reset()
	{
		UnloadActiveScenes(true);
		m_mActiveLayers.clear();
		m_sActiveGlobalLayers.clear();
	}

	// ---- queries ----

	Scene* SceneGameSystem::GetActiveScene() const noexcept
	{
		return m_pActiveRuntime ? &m_pActiveRuntime->GetScene() : nullptr;
	}

	SceneRuntime* SceneGameSystem::GetFirstActiveSceneRuntime() const noexcept
	{
		return m_vStack.IsEmpty() ? m_pActiveRuntime.Get() : m_vStack.Front().Get();
	}

	Scene* SceneGameSystem::GetFirstActiveScene() const noexcept
	{
		const SceneRuntime* runtime = GetFirstActiveSceneRuntime();
		return runtime ? &runtime->GetScene() : nullptr;
	}

	bool SceneGameSystem::HasSpecificSceneOnStack(const Scene& scene) const noexcept
	{
		return std::any_of(m_vStack.begin(), m_vStack.end(), [&scene](const sys::Pointer<SceneRuntime>& runtime) { return runtime->IsScene(scene); });
	}

	SceneRuntime* SceneGameSystem::TryGetRuntimeForScene(const Scene& scene) const noexcept
	{
		if (IsRunning(scene))
			return m_pActiveRuntime.Get();
		for (const sys::Pointer<SceneRuntime>& runtime : m_vStack)
			if (runtime->IsScene(scene))
				return runtime.Get();
		return nullptr;
	}

	bool SceneGameSystem::IsSceneAvailable(const Scene& scene) noexcept
	{
		return scene.IsPreLoaded();
	}

	// ---- layers ----

	void SceneGameSystem::ActivateLayer(const SceneLayer& layer, bool activate, bool direct)
	{
		const Scene& scene = layer.GetScene();
		const bool running = IsRunning(scene);
		if (activate)
		{
			ActiveLayers& layers = m_mActiveLayers[&scene];
			if (layers.Contains(&layer))
				return;
			layers.Emplace(&layer, running && !direct);
			SortActiveLayers(layers);
		}
		else
		{
			const auto found = m_mActiveLayers.find(&scene);
			if (found == m_mActiveLayers.end() || !found->second.Erase(&layer))
				return;
			if (found->second.IsEmpty())
				m_mActiveLayers.erase(found);
		}
		if (running)
			m_layersDirty = true;
	}

	void SceneGameSystem::ActivateLayer_Ev(const SceneLayer& layer, bool activate)
	{
		if (const GlobalLayer* globalLayer = layer.GetGlobalLayer())
			refuseLayer(sys::format("Layer '{}' cannot be activated, as its global (with layer '{}')", layer.MakeDisplayString(),
				globalLayer->GetDisplayName()));
		if (!layer.IsSerializable() && !TryGetRuntimeForScene(layer.GetScene()))
			refuseLayer(sys::format("Layer '{}' cannot be activated, as it is non-serializable, and its scene is not currently active.",
				layer.MakeDisplayString()));
		ActivateLayer(layer, activate, false);
	}

	void SceneGameSystem::ActivateLayerDirect(const SceneLayer& layer, bool activate)
	{
		ActivateLayer(layer, activate, true);
		if (m_pActiveRuntime)
			ProcessLayers();
	}

	void SceneGameSystem::ToggleLayer(const SceneLayer& layer)
	{
		ActivateLayer_Ev(layer, !IsSceneLayerActive(layer));
	}

	void SceneGameSystem::ActivateGlobalLayer(const GlobalLayer& globalLayer, bool activate)
	{
		const bool changed = activate ? m_sActiveGlobalLayers.insert(&globalLayer).second : m_sActiveGlobalLayers.erase(&globalLayer) != 0;
		if (!changed)
			return;
		for (const auto& [uid, scene] : GetBaseContext().game->sceneStorage)
			for (const Scene::LayerEntry& entry : scene->GetLayers())
			{
				const SceneLayer& layer = *entry.second;
				if (layer.GetGlobalLayer() != &globalLayer)
					continue;
				if (activate)
				{
					ActiveLayers& layers = m_mActiveLayers[scene.Get()];
					// A layer switched on directly before keeps its one entry.
					if (!layers.Contains(&layer))
					{
						layers.Emplace(&layer, false);
						SortActiveLayers(layers);
					}
				}
				else if (const auto found = m_mActiveLayers.find(scene.Get()); found != m_mActiveLayers.end())
				{
					found->second.Erase(&layer);
					if (found->second.IsEmpty())
						m_mActiveLayers.erase(found);
				}
				if (IsRunning(*scene))
					m_layersDirty = true;
			}
	}

	void SceneGameSystem::DeactivateLayers(const Scene& scene)
	{
		if (const auto found = m_mActiveLayers.find(&scene); found != m_mActiveLayers.end())
		{
			keepLayers(found->second, [this](const SceneLayer& layer)
				{ return layer.GetGlobalLayer() && m_sActiveGlobalLayers.contains(layer.GetGlobalLayer()); });
			if (found->second.IsEmpty())
				m_mActiveLayers.erase(found);
		}
		if (IsRunning(scene))
			ApplyLayers(*m_pActiveRuntime);
	}

	bool SceneGameSystem::IsSceneLayerActive(const SceneLayer& layer) const noexcept
	{
		const auto found = m_mActiveLayers.find(&layer.GetScene());
		return found != m_mActiveLayers.end() && found->second.Contains(&layer);
	}

	bool SceneGameSystem::IsGlobalLayerActive(const GlobalLayer& globalLayer) const noexcept
	{
		return m_sActiveGlobalLayers.contains(&globalLayer);
	}

	SceneGameSystem::LayerView SceneGameSystem::GetActiveLayers(const Scene& scene) const noexcept
	{
		const auto found = m_mActiveLayers.find(&scene);
		if (found == m_mActiveLayers.end())
			return {};
		return found->second.Entries();
	}

	void SceneGameSystem::SortActiveLayers(ActiveLayers& layers)
	{
		std::sort(layers.begin(), layers.end(), [](const auto& a, const auto& b) { return a.first->GetOrder() < b.first->GetOrder(); });
	}

	void SceneGameSystem::ApplyLayers(SceneRuntime& runtime)
	{
		const Scene& scene = runtime.GetScene();
		runtime.OnLayersChanged(GetActiveLayers(scene));
		// Looked up again: a system may have switched layers while it was told.
		if (const auto found = m_mActiveLayers.find(&scene); found != m_mActiveLayers.end())
			for (auto& entry : found->second)
				entry.second = false;
	}

	void SceneGameSystem::ForceApplyLayers(SceneRuntime& runtime)
	{
		if (&runtime == m_pActiveRuntime.Get())
			m_layersDirty = false;
		ApplyLayers(runtime);
	}

	void SceneGameSystem::ProcessLayers()
	{
		if (!m_layersDirty)
			return;
		if (m_pActiveRuntime)
			ApplyLayers(*m_pActiveRuntime);
		m_layersDirty = false;
	}

	void SceneGameSystem::CopyFromRecord(const SceneGameSystem& other)
	{
		if (&other == this)
			return;
		m_mActiveLayers = other.m_mActiveLayers;
		m_sActiveGlobalLayers = other.m_sActiveGlobalLayers;
	}

	// ---- save state ----

	Scene* SceneGameSystem::FindSavedScene(const yaml::MapNode& map) const noexcept
	{
		const yaml::ValueNode* value = tryGetValueNode(map.GetMapNode(ACTIVE_SCENE_KEY), SCENE_KEY);
		// The text the scene accessor writes: the UID in hexadecimal, or "NULL".
		if (!value || value->GetValue().IsEmpty() || value->GetValue() == sys::WStringView(u"NULL"))
			return nullptr;
		Scene* scene = GetBaseContext().game->sceneStorage.GetScene(value->GetValue());
		return scene && IsSceneAvailable(*scene) ? scene : nullptr;
	}

	std::string SceneGameSystem::CheckLoad(const yaml::MapNode& map) const
	{
		if (!FindSavedScene(map))
		{
			const yaml::ValueNode* value = tryGetValueNode(map.GetMapNode(ACTIVE_SCENE_KEY), SCENE_KEY);
			return sys::format("its active scene '{}' is no scene of this game", value ? value->GetValue() : sys::WStringView(u"<missing>"));
		}
		if (!isAbsentOrValueList(map, GLOBAL_LAYERS_KEY))
			return "\"GlobalLayers\" is no list of layer keys";
		if (!isAbsentOrMap(map, LAYERS_KEY))
			return "\"Layers\" is no map";
		const yaml::MapNode* layers = map.GetMapNode(LAYERS_KEY);
		if (layers && !isAbsentOrMap(*layers, SCENES_KEY))
			return "\"Layers\" has no map of scenes";
		if (const yaml::MapNode* scenes = childAs<yaml::MapNode>(layers, SCENES_KEY))
			for (const auto& [uid, node] : *scenes)
			{
				const yaml::MapNode* entry = node->As<yaml::MapNode>();
				if (!entry || !isAbsentOrValueList(*entry, LAYERS_KEY))
					return sys::format("the layers of scene '{}' are no list of names", uid);
			}
		// The saved scene's systems load their maps only after the game was
		// reset; the running runtime's systems (every runtime has one of each
		// type) judge them now.
		if (m_pActiveRuntime)
			return impl::checkSystemStates(impl::collectSaveStateIOs(*m_pActiveRuntime), *map.GetMapNode(ACTIVE_SCENE_KEY));
		return {};
	}

	void SceneGameSystem::Load(const yaml::MapNode& map)
	{
		Scene* scene = FindSavedScene(map);
		if (!scene)
			throw VLRuntimeError(sys::format("Cannot load the scene state: {}.", CheckLoad(map)));
		ActivateSceneDirect(*scene);

		if (const yaml::ListNode* globals = childAs<yaml::ListNode>(&map, GLOBAL_LAYERS_KEY))
			for (const sys::Pointer<yaml::BaseNode>& item : *globals)
			{
				const yaml::ValueNode* value = item->As<yaml::ValueNode>();
				if (!value)
					continue;
				const auto key = value->GetValue().ToInteger<std::int32_t>();
				if (const GlobalLayer* globalLayer = m_pSceneExtention->GetGlobalLayer(static_cast<std::uint8_t>(key)))
					ActivateGlobalLayer(*globalLayer, true);
				else
					Log::Warning(nullptr, "No global layer with UID '{}' exists anymore, trying to load save.", key);
			}

		const SceneStorage& storage = GetBaseContext().game->sceneStorage;
		if (const yaml::MapNode* scenes = childAs<yaml::MapNode>(map.GetMapNode(LAYERS_KEY), SCENES_KEY))
			for (const auto& [uid, node] : *scenes)
			{
				const Scene* layerScene = storage.GetScene(sys::parseHex64(uid));
				const yaml::ListNode* names = layerScene ? childAs<yaml::ListNode>(node->As<yaml::MapNode>(), LAYERS_KEY) : nullptr;
				if (!names)
					continue;
				for (const sys::Pointer<yaml::BaseNode>& item : *names)
				{
					const yaml::ValueNode* name = item->As<yaml::ValueNode>();
					const SceneLayer* layer = name ? layerScene->TryGetLayer(name->GetValue()) : nullptr;
					// Non-serializable layers come back only for the scene that runs again.
					if (!layer || (!layer->IsSerializable() && layerScene != scene))
						continue;
					if (const GlobalLayer* globalLayer = layer->GetGlobalLayer())
						ActivateGlobalLayer(*globalLayer, true);
					else
						ActivateLayer(*layer, true, true);
				}
			}

		m_pActiveRuntime->StartPre();
		impl::loadSystemStates(impl::collectSaveStateIOs(*m_pActiveRuntime), *map.GetMapNode(ACTIVE_SCENE_KEY), false);
	}

	void SceneGameSystem::PostLoad()
	{
		if (!m_pActiveRuntime)
			return;
		for (const SaveStateIO& system : impl::collectSaveStateIOs(*m_pActiveRuntime))
			system.first->PostLoad();
		m_pActiveRuntime->StartPost();
		m_pActiveRuntime->Enable(true);
	}

	void SceneGameSystem::Save(yaml::MapNode& map) const
	{
		if (!m_pActiveRuntime)
			throw VLRuntimeError(sys::toUtf8(NO_SCENE_SAVE_ERROR));
		yaml::MapNode& activeScene = map.AddMap(ACTIVE_SCENE_KEY);
		activeScene.AddValue(SCENE_KEY, m_pActiveRuntime->GetScene().GetUIDString());

		yaml::ListNode& globals = map.AddList(GLOBAL_LAYERS_KEY);
		std::vector<const GlobalLayer*> globalLayers(m_sActiveGlobalLayers.begin(), m_sActiveGlobalLayers.end());
		std::sort(globalLayers.begin(), globalLayers.end(), [](const GlobalLayer* a, const GlobalLayer* b) { return a->GetUID() < b->GetUID(); });
		globals.Reserve(static_cast<std::uint32_t>(globalLayers.size()));
		for (const GlobalLayer* globalLayer : globalLayers)
			globals.AddNode(sys::makePointer<yaml::ValueNode>(yaml::impl::toValueText(static_cast<std::uint32_t>(globalLayer->GetUID()))));

		yaml::MapNode& scenes = map.AddMap(LAYERS_KEY).AddMap(SCENES_KEY);
		std::vector<std::pair<std::uint64_t, const ActiveLayers*>> sceneLayers;
		for (const auto& [uid, scene] : GetBaseContext().game->sceneStorage)
			if (const auto found = m_mActiveLayers.find(scene.Get()); found != m_mActiveLayers.end() && !found->second.IsEmpty())
				sceneLayers.emplace_back(uid, &found->second);
		std::sort(sceneLayers.begin(), sceneLayers.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
		scenes.Reserve(static_cast<std::uint32_t>(sceneLayers.size()));
		for (const auto& [uid, layers] : sceneLayers)
		{
			yaml::ListNode* names = nullptr;
			for (const auto& [layer, changed] : *layers)
			{
				// Attached layers come back with their global layer.
				if (layer->IsGlobal())
					continue;
				if (!names)
					names = &scenes.AddMap(sys::toHexString(uid, 16)).AddList(LAYERS_KEY);
				names->AddNode(sys::makePointer<yaml::ValueNode>(layer->GetName().ToString(), yaml::Quotation::Single));
			}
		}

		impl::saveSystemStates(impl::collectSaveStateIOs(*m_pActiveRuntime), activeScene);
	}
}
