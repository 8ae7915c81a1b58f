#include "engine/Game/SceneManager.h"

#include "engine/Game/Game.h"
#include "engine/Game/Scene.h"
#include "engine/Game/SceneLayer.h"
#include "engine/Game/SceneStorage.h"
#include "engine/Gfx/BlockFiles.h"
#include "sdk/File/SystemPath.h"
#include "sdk/System/StringConversion.h"
#include "tests/engine/Game/GameTestSupport.h"
#include "tests/engine/Game/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace vl;
using namespace vl::game;
using vl::test::game::sceneEvents;

namespace
{
	class SceneManagerTest : public ::testing::Test
	{
	protected:
		SceneManagerTest() { test::game::registerSceneTypes(m_engine.context); }

		// A stored scene of the folder with its extensions and the layers.
		Scene& NewScene(std::uint64_t uid, const char16_t* name, std::initializer_list<const char16_t*> layers = {})
		{
			Scene& scene = m_engine.sceneStorage.OnSceneFound(uid, name, file::fromFsPath(test::game::newFolder("Scene")));
			m_engine.sceneManager.InitScene(scene, m_game, m_engine.context);
			for (const char16_t* layer : layers)
				scene.AddLayer(m_engine.sceneManager.CreateSceneLayer(scene, m_game, layer, m_engine.context));
			return scene;
		}

		void Load(Scene& scene) { m_engine.sceneManager.LoadScene(scene, m_game, m_engine.context); }

		long ContentLoads() const { return std::count(sceneEvents().begin(), sceneEvents().end(), "Chest OnPostLoad Town"); }

		test::game::EngineContext m_engine;
		const Game m_game{u"Scenes"};
	};

	TEST_F(SceneManagerTest, ScenesLoadOnceAndUnloadWithTheirLastUser)
	{
		Scene& scene = NewScene(1, u"Town");
		sceneEvents().clear();
		Load(scene);
		Load(scene);
		EXPECT_TRUE(scene.IsLoaded());
		EXPECT_EQ(m_engine.sceneManager.GetUseCount(scene), 2);
		EXPECT_EQ(ContentLoads(), 1);

		m_engine.sceneManager.UnloadScene(scene);
		EXPECT_TRUE(scene.IsLoaded());
		EXPECT_EQ(m_engine.sceneManager.GetUseCount(scene), 1);
		m_engine.sceneManager.UnloadScene(scene);
		EXPECT_FALSE(scene.IsLoaded());
		EXPECT_EQ(m_engine.sceneManager.GetUseCount(scene), 0);

		// A scene nobody holds is left alone; the next load reads it again.
		m_engine.sceneManager.UnloadScene(scene);
		EXPECT_EQ(m_engine.sceneManager.GetUseCount(scene), 0);
		Load(scene);
		EXPECT_EQ(ContentLoads(), 2);
	}

	TEST_F(SceneManagerTest, KeptLoadedSceneStaysLoadedAtCountZero)
	{
		Scene& scene = NewScene(2, u"Town");
		scene.SetKeepLoaded(true);
		sceneEvents().clear();
		Load(scene);
		m_engine.sceneManager.UnloadScene(scene);
		EXPECT_TRUE(scene.IsLoaded());
		EXPECT_EQ(m_engine.sceneManager.GetUseCount(scene), 0);
		// Releasing it once more does not wrap the count around.
		m_engine.sceneManager.UnloadScene(scene);
		EXPECT_EQ(m_engine.sceneManager.GetUseCount(scene), 0);

		Load(scene);
		EXPECT_EQ(m_engine.sceneManager.GetUseCount(scene), 1);
		EXPECT_EQ(ContentLoads(), 1);
		EXPECT_EQ(std::count_if(sceneEvents().begin(), sceneEvents().end(), [](const std::string& event) { return event.find("OnUnload") != std::string::npos; }), 0);
	}

	TEST_F(SceneManagerTest, UnloadGoesThroughLayersBackwardThenSceneExtentionsBackward)
	{
		Scene& scene = NewScene(3, u"Town", {u"L1", u"L2"});
		std::vector<std::string> signalled;
		struct Listener
		{
			std::vector<std::string>* seen;
			void OnUnload(const Scene& unloaded) { seen->push_back("signal " + sys::toUtf8(unloaded.GetName())); }
		} listener{&signalled};
		m_engine.sceneManager.onUnloadScene.Bind(core::bind<&Listener::OnUnload>(&listener));

		Load(scene);
		sceneEvents().clear();
		m_engine.sceneManager.UnloadScene(scene);
		EXPECT_EQ(signalled, (std::vector<std::string>{"signal Town"}));
		EXPECT_EQ(sceneEvents(), (std::vector<std::string>{"Tiles OnUnload L2", "Lights OnUnload L2", "Tiles OnUnload L1", "Lights OnUnload L1",
									 "Banner OnUnload Town", "Chest OnUnload Town"}));
	}

	TEST_F(SceneManagerTest, NewSceneCountsOneUserUnlessHeldAlready)
	{
		Scene& fresh = NewScene(4, u"Fresh");
		m_engine.sceneManager.OnNewScene(fresh);
		EXPECT_TRUE(fresh.IsLoaded());
		EXPECT_EQ(m_engine.sceneManager.GetUseCount(fresh), 1);

		Scene& held = NewScene(5, u"Town");
		Load(held);
		Load(held);
		m_engine.sceneManager.OnNewScene(held);
		EXPECT_EQ(m_engine.sceneManager.GetUseCount(held), 2);

		const SceneManager::LoadedSceneBlock block = m_engine.sceneManager.LoadSceneBlock(held, m_game, m_engine.context);
		EXPECT_EQ(block.scene, &held);
		EXPECT_EQ(block.manager, &m_engine.sceneManager);
		EXPECT_EQ(m_engine.sceneManager.GetUseCount(held), 3);
	}

	TEST_F(SceneManagerTest, NewLayersAndScenesGetOneExtentionPerTypeInRegistrationOrder)
	{
		Scene& scene = NewScene(6, u"Town", {u"Ground"});
		ASSERT_EQ(scene.GetExtentions().Size(), 2u);
		EXPECT_EQ(scene.GetExtentions()[0]->GetDeclaration().GetName(), u"Chest");
		EXPECT_EQ(scene.GetExtentions()[1]->GetDeclaration().GetName(), u"Banner");
		const SceneLayer& ground = scene.GetLayer(u"Ground");
		ASSERT_EQ(ground.GetExtentions().Size(), 2u);
		EXPECT_EQ(ground.GetExtentions()[0]->GetLayer(), &ground);
		EXPECT_EQ(m_engine.sceneManager.GetLayerExtentionDeclarations()[1]->GetName(), u"Lights");

		// Initialising again replaces the extensions.
		const BaseSceneExtention* before = scene.GetExtentions()[0].Get();
		m_engine.sceneManager.InitScene(scene, m_game, m_engine.context);
		EXPECT_NE(scene.GetExtentions()[0].Get(), before);
		EXPECT_TRUE(scene.IsPreLoaded());
	}

	TEST(SceneStorageTest, FoundScenesAreKeptByUidAndEveryPath)
	{
		SceneStorage storage;
		Scene& town = storage.OnSceneFound(0xAB, u"Town", u"Scenes\\Town");
		EXPECT_EQ(town.GetUIDString(), u"00000000000000AB");
		Scene& again = storage.OnSceneFound(0xAB, u"City", u"Scenes\\City");
		EXPECT_EQ(&again, &town);
		EXPECT_EQ(town.GetName(), u"City");
		EXPECT_EQ(town.GetPath(), u"Scenes\\City");
		EXPECT_EQ(storage.GetSceneByPath(u"Scenes\\Town"), &town);
		EXPECT_EQ(storage.GetSceneByPath(u"Scenes\\City"), &town);
		EXPECT_EQ(storage.GetSceneByPath(u"scenes\\city"), nullptr);

		EXPECT_EQ(storage.GetScene(u"00000000000000AB"), &town);
		EXPECT_EQ(storage.GetScene(u"00000000000000ab"), &town);
		EXPECT_EQ(storage.GetScene(0xAC), nullptr);

		// A second scene of a stored UID is deleted; the stored one stays.
		Scene& kept = storage.AddScene([]
			{
				sys::Pointer<Scene> twin = sys::makePointer<Scene>(u"Twin", u"Scenes\\Twin");
				twin->SetUID(0xAB);
				return twin;
			}());
		EXPECT_EQ(&kept, &town);
		EXPECT_EQ(storage.Size(), 1u);

		storage.OnSceneFound(0xCD, u"Cave", u"Scenes\\Cave");
		storage.RemoveScene(town);
		EXPECT_EQ(storage.Size(), 1u);
		EXPECT_EQ(storage.GetSceneByPath(u"Scenes\\Town"), nullptr);
		EXPECT_EQ(storage.GetSceneByPath(u"Scenes\\City"), nullptr);
		ASSERT_NE(storage.GetSceneByPath(u"Scenes\\Cave"), nullptr);
		storage.Clear();
		EXPECT_EQ(storage.Size(), 0u);
		EXPECT_EQ(storage.GetSceneByPath(u"Scenes\\Cave"), nullptr);
	}
}
