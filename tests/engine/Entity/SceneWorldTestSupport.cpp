#include "tests/engine/Entity/SceneWorldTestSupport.h"

#include "engine/Entity/Prefab/RespawnGameSystem.h"
#include "engine/Entity/Runtime/EntityWorld.h"
#include "engine/Entity/Runtime/SceneExtention.h"
#include "engine/Entity/Runtime/SceneLayerExtention.h"
#include "engine/Entity/Runtime/SceneSystem.h"
#include "engine/Entity/Runtime/Serializer.h"
#include "engine/Game/GameContext.h"
#include "engine/Game/SaveGameExtention.h"
#include "engine/Game/SaveStateGameSystem.h"
#include "engine/Game/SaveVersion.h"
#include "engine/Game/Scene.h"
#include "engine/Game/SceneGameExtention.h"
#include "engine/Game/SceneGameSystem.h"
#include "engine/Game/SceneLayer.h"
#include "engine/Game/SceneLayerSceneSystem.h"
#include "engine/Game/SceneRuntime.h"
#include "engine/YAML/IO.h"
#include "engine/YAML/MapNode.h"
#include "sdk/File/SystemPath.h"
#include "tests/support/GameEngine.h"
#include "tests/support/GameFillers.h"

#include <algorithm>
#include <atomic>
#include <unistd.h>
#include <stdexcept>

namespace vl::test::ecs
{
	namespace
	{
		using test::impl::FillerGameSystem;
		using test::impl::FillerSceneSystem;

		class FillerEntitySceneExtention final : public vl::game::BaseSceneExtention
		{
		public:
			static const vl::game::SceneExtentionDeclaration& Get()
			{
				static const vl::game::SceneExtentionDeclaration declaration(u"Filler", {}, false);
				return declaration;
			}
			const vl::game::SceneExtentionDeclaration& GetDeclaration() const override { return Get(); }
			void OnNew() override {}
			void OnLoad(const yaml::MapNode&) override {}
			void OnLoadBinary(file::InFileStream&) override {}
			void OnPostLoad() override {}
			void OnUnload() override {}
			void OnSave(yaml::MapNode&) const override {}
			void OnSaveBinary(file::OutFileStream&) const override {}
			static sys::Pointer<BaseSceneExtention> create(const core::BaseContext&) { return sys::makePointer<FillerEntitySceneExtention>(); }
		};

		class FillerEntityLayerExtention final : public vl::game::BaseSceneLayerExtention
		{
		public:
			static const Declaration& Get()
			{
				static const Declaration declaration(u"Filler", {});
				return declaration;
			}
			const Declaration& GetDeclaration() const override { return Get(); }
			void OnLoad(const yaml::MapNode&) override {}
			void OnLoadBinary(file::InFileStream&) override {}
			void OnUnload() override {}
			void OnSave(yaml::MapNode&) const override {}
			void OnSaveBinary(file::OutFileStream&) const override {}
			static sys::Pointer<BaseSceneLayerExtention> create(const core::BaseContext&)
			{
				return sys::makePointer<FillerEntityLayerExtention>();
			}
		};

		std::filesystem::path newEntityGameFolder()
		{
			static std::atomic<int> s_count = 0;
			const std::filesystem::path folder = std::filesystem::temp_directory_path() /
				("vl_entity_game_" + std::to_string(::getpid()) + "_" + std::to_string(s_count++));
			std::filesystem::remove_all(folder);
			std::filesystem::create_directories(folder);
			return folder;
		}
	}

	EntityGame::EntityGame()
		: m_folder(newEntityGameFolder()), m_game(u"Orsolund", file::fromFsPath(m_folder) + u"/", true)
	{
		using namespace vl::game;
		registerSaveVersionTypes();
		SceneManager& manager = m_engine.sceneManager;

		const std::uint8_t extention = vl::ecs::SceneExtention::GetStaticType();
		for (unsigned i = 0; i <= extention; ++i)
		{
			if (i == extention)
				vl::ecs::SceneExtention::Register(m_engine.context);
			else
				manager.AddSceneExtention(&FillerEntitySceneExtention::create, FillerEntitySceneExtention::Get());
		}
		const std::uint8_t layerExtention = vl::ecs::SceneLayerExtention::GetStaticType();
		for (unsigned i = 0; i <= layerExtention; ++i)
		{
			if (i == layerExtention)
				vl::ecs::SceneLayerExtention::Register(m_engine.context);
			else
				manager.AddLayerExtention(&FillerEntityLayerExtention::create, FillerEntityLayerExtention::Get());
		}
		const std::uint8_t layers = SceneLayerSceneSystem::GetStaticType();
		const std::uint8_t entities = vl::ecs::SceneSystem::GetStaticType();
		for (unsigned i = 0; i <= std::max(layers, entities); ++i)
		{
			if (i == layers)
				SceneLayerSceneSystem::Register(manager, u"Test");
			else if (i == entities)
				vl::ecs::SceneSystem::Register(manager, u"Test");
			else
				manager.AddSystem(&FillerSceneSystem::create, FillerSceneSystem::Get());
		}

		addSettingsExtentions(m_game, m_engine.context);

		const std::uint8_t scenes = SceneGameSystem::GetStaticType();
		const std::uint8_t saves = SaveStateGameSystem::GetStaticType();
		const std::uint8_t serializer = vl::ecs::Serializer::GetStaticType();
		const std::uint8_t respawn = vl::ecs::RespawnGameSystem::GetStaticType();
		GameRuntime::Systems systems;
		for (unsigned i = 0; i <= std::max({scenes, saves, serializer, respawn}); ++i)
		{
			if (i == scenes)
				systems.EmplaceBack(sys::makePointer<SceneGameSystem>());
			else if (i == saves)
				systems.EmplaceBack(sys::makePointer<SaveStateGameSystem>());
			else if (i == serializer)
				systems.EmplaceBack(sys::makePointer<vl::ecs::Serializer>());
			else if (i == respawn)
				systems.EmplaceBack(sys::makePointer<vl::ecs::RespawnGameSystem>());
			else
				systems.EmplaceBack(sys::makePointer<FillerGameSystem>());
		}
		m_pRuntime = sys::makePointer<GameRuntime>(m_game);
		m_pRuntime->SetSystems(std::move(systems));
		const GameContext context(&m_engine.context, m_pRuntime.Get());
		for (const sys::Pointer<BaseGameSystem>& system : m_pRuntime->GetSystems())
			system->Init(context);
		m_pScenes = &SceneGameSystem::Get(*m_pRuntime);
		m_pSerializer = &vl::ecs::Serializer::Get(*m_pRuntime);
	}

	// The scenes end first, as a game that ends unloads them, while every
	// game system they call still exists.
	EntityGame::~EntityGame()
	{
		m_pScenes->End();
		m_pRuntime.Clear();
		std::error_code ignored;
		std::filesystem::remove_all(m_folder, ignored);
	}

	vl::game::Scene& EntityGame::AddScene(std::uint64_t uid, const char16_t* name, const std::string& worldText,
		std::initializer_list<const char16_t*> layers)
	{
		vl::game::Scene& scene = m_engine.sceneStorage.OnSceneFound(uid, name, u"");
		m_engine.sceneManager.InitScene(scene, m_game, m_engine.context);
		for (const char16_t* layer : layers)
			scene.AddLayer(m_engine.sceneManager.CreateSceneLayer(scene, m_game, layer, m_engine.context));
		vl::ecs::SceneExtention& extention = vl::ecs::SceneExtention::Get(scene);
		const yaml::IO::LoadResult document = yaml::IO::LoadData(worldText);
		const yaml::MapNode& root = *document.root->As<yaml::MapNode>();
		extention.OnPreLoad(root);
		extention.OnLoad(root);
		scene.SetLoaded(true);
		scene.SetKeepLoaded(true);
		return scene;
	}

	vl::game::SceneLayer& EntityGame::Layer(const vl::game::Scene& scene, const char16_t* name) const
	{
		vl::game::SceneLayer* layer = scene.TryGetLayer(name);
		if (!layer)
			throw std::runtime_error("missing layer");
		return *layer;
	}

	void EntityGame::LoadLayer(vl::game::SceneLayer& layer, const std::string& text) const
	{
		const yaml::IO::LoadResult document = yaml::IO::LoadData(text);
		vl::ecs::SceneLayerExtention::Get(layer).OnLoad(*document.root->As<yaml::MapNode>());
	}

	void EntityGame::Enter(vl::game::Scene& scene)
	{
		m_pScenes->ActivateAndStart(scene);
	}

	void EntityGame::Leave()
	{
		m_pScenes->DeactivateScene(true);
	}

	void EntityGame::Tick()
	{
		m_pRuntime->Update(1.0f / 60.0f);
	}

	vl::game::SceneRuntime& EntityGame::Runtime() const
	{
		vl::game::SceneRuntime* runtime = m_pScenes->GetActiveSceneRuntime();
		if (!runtime)
			throw std::runtime_error("no active scene");
		return *runtime;
	}

	vl::ecs::SceneSystem& EntityGame::Entities() const
	{
		return vl::ecs::SceneSystem::Get(Runtime());
	}

	vl::ecs::World& EntityGame::World() const
	{
		return Entities().GetWorld();
	}

	vl::ecs::Entity* EntityGame::Find(int uid) const
	{
		return World().GetEntities().GetEntityByUID(uid);
	}

	std::u16string EntityGame::SavePath(const char* name) const
	{
		return file::fromFsPath(m_folder / name);
	}
}
