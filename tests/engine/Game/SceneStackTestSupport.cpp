#include "tests/engine/Game/SceneStackTestSupport.h"

#include "engine/Game/GameContext.h"
#include "engine/Game/SaveVersion.h"
#include "engine/Game/SceneLayer.h"
#include "engine/Game/SceneLayerSceneSystem.h"
#include "engine/Game/SceneRuntime.h"
#include "engine/YAML/MapNode.h"
#include "sdk/File/SystemPath.h"
#include "sdk/System/StringConversion.h"
#include "tests/engine/Game/SceneTestSupport.h"
#include "tests/support/GameEngine.h"
#include "tests/support/GameFillers.h"

#include <algorithm>
#include <stdexcept>

namespace vl::test::game
{
	namespace
	{
		using test::impl::FillerGameSystem;
		using test::impl::FillerSceneSystem;

		std::string nameOf(const vl::game::SceneLayer& layer)
		{
			return sys::toUtf8(layer.GetName());
		}
	}

	std::vector<std::string>& probeCalls()
	{
		static std::vector<std::string> calls;
		return calls;
	}

	namespace
	{
		std::vector<std::string> takeCallsIf(bool layers)
		{
			std::vector<std::string> calls;
			for (std::string& call : probeCalls())
				if ((call.find(".Layers") != std::string::npos) == layers)
					calls.push_back(std::move(call));
			probeCalls().clear();
			return calls;
		}
	}

	std::vector<std::string> takeCalls()
	{
		return takeCallsIf(false);
	}

	std::vector<std::string> takeLayerCalls()
	{
		return takeCallsIf(true);
	}

	Probe::Declaration Probe::GenerateDeclaration()
	{
		return Declaration(u"Probe", {});
	}

	Probe::~Probe()
	{
		Record("deleted");
	}

	void Probe::Record(const std::string& call) const
	{
		probeCalls().push_back(sys::toUtf8(GetScene().GetScene().GetName()) + "." + call);
	}

	void Probe::OnLayersChanged(LayerChanges layers)
	{
		std::string call = "Layers";
		for (const LayerChange& layer : layers)
			call += " " + nameOf(*layer.first) + (layer.second ? "+" : "-");
		Record(call);
	}

	void Probe::Load(const yaml::MapNode& map)
	{
		m_value = map.GetValue<std::int32_t>(u"Value");
		Record("Load " + std::to_string(m_value));
	}

	void Probe::Save(yaml::MapNode& map) const
	{
		map.AddValue(u"Value", m_value);
	}

	Ledger::Declaration Ledger::GenerateDeclaration()
	{
		return Declaration(u"Ledger", {});
	}

	void Ledger::Load(const yaml::MapNode& map)
	{
		m_count = map.GetValue<std::int32_t>(u"Count");
		probeCalls().push_back("Ledger.Load " + std::to_string(m_count));
	}

	void Ledger::LoadNew()
	{
		m_count = -1;
		probeCalls().push_back("Ledger.LoadNew");
	}

	void Ledger::PostLoad()
	{
		probeCalls().push_back("Ledger.PostLoad");
	}

	void Ledger::Save(yaml::MapNode& map) const
	{
		map.AddValue(u"Count", m_count);
	}

	SceneGame::SceneGame() : m_game(u"Orsolund", file::fromFsPath(newFolder("Game")) + u"/", true)
	{
		using namespace vl::game;
		registerSaveVersionTypes();
		registerSceneTypes(m_engine.context);

		// Scene systems: Probe and the layer scene system at their indices.
		const std::uint8_t probe = Probe::GetStaticType();
		const std::uint8_t layers = SceneLayerSceneSystem::GetStaticType();
		for (unsigned i = 0; i <= std::max(probe, layers); ++i)
		{
			if (i == probe)
				Probe::Register(m_engine.sceneManager, u"Test");
			else if (i == layers)
				SceneLayerSceneSystem::Register(m_engine.sceneManager, u"Test");
			else
				m_engine.sceneManager.AddSystem(&FillerSceneSystem::create, FillerSceneSystem::Get());
		}

		// Game extensions: the scene and save settings at their indices.
		addSettingsExtentions(m_game, m_engine.context);
		m_pSceneSettings = &SceneGameExtention::Get(m_game);
		m_pSaveSettings = &SaveGameExtention::Get(m_game);

		// Game systems: the scene game system, the save-state system and the
		// ledger at their indices. The ledger comes first, so that saving has
		// to sort the scene game system (load priority -1) before it.
		const std::uint8_t ledger = Ledger::GetStaticType();
		const std::uint8_t scenes = SceneGameSystem::GetStaticType();
		const std::uint8_t saves = SaveStateGameSystem::GetStaticType();
		GameRuntime::Systems systems;
		for (unsigned i = 0; i <= std::max({scenes, saves, ledger}); ++i)
		{
			if (i == scenes)
				systems.EmplaceBack(sys::makePointer<SceneGameSystem>());
			else if (i == saves)
				systems.EmplaceBack(sys::makePointer<SaveStateGameSystem>());
			else if (i == ledger)
				systems.EmplaceBack(sys::makePointer<Ledger>());
			else
				systems.EmplaceBack(sys::makePointer<FillerGameSystem>());
		}
		m_pRuntime = sys::makePointer<GameRuntime>(m_game);
		m_pRuntime->SetSystems(std::move(systems));
		const GameContext context(&m_engine.context, m_pRuntime.Get());
		for (const sys::Pointer<BaseGameSystem>& system : m_pRuntime->GetSystems())
			system->Init(context);
		m_pScenes = &SceneGameSystem::Get(*m_pRuntime);
		m_pSaves = &SaveStateGameSystem::Get(*m_pRuntime);
		m_pLedger = &Ledger::Get(*m_pRuntime);
		probeCalls().clear();
	}

	SceneGame::~SceneGame()
	{
		m_pRuntime.Clear();
	}

	vl::game::Scene& SceneGame::AddScene(std::uint64_t uid, const char16_t* name, std::initializer_list<const char16_t*> layers)
	{
		vl::game::Scene& scene = m_engine.sceneStorage.OnSceneFound(uid, name, file::fromFsPath(newFolder("Scene")));
		m_engine.sceneManager.InitScene(scene, m_game, m_engine.context);
		for (const char16_t* layer : layers)
			scene.AddLayer(m_engine.sceneManager.CreateSceneLayer(scene, m_game, layer, m_engine.context));
		return scene;
	}

	vl::game::SceneLayer& SceneGame::Layer(const vl::game::Scene& scene, const char16_t* name)
	{
		vl::game::SceneLayer* layer = scene.TryGetLayer(name);
		if (!layer)
			throw std::runtime_error("missing layer");
		return *layer;
	}

	void SceneGame::Tick()
	{
		m_pRuntime->Update(1.0f / 60.0f);
	}

	Probe& SceneGame::ActiveProbe() const
	{
		return Probe::Get(*m_pScenes->GetActiveSceneRuntime());
	}
}
