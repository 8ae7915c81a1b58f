// The entity serializer: global entities that stay erased across visits and
// in save states, differences from a save applied at the next start, the
// save-state form; and whole games saved and loaded with their worlds.

#include "engine/Entity/Data/CompositeData.h"
#include "engine/Entity/Data/CompositeRegistry.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/World.h"
#include "engine/Entity/Runtime/EntityManager.h"
#include "engine/Entity/Runtime/EntityReference.h"
#include "engine/Entity/Runtime/EntityWorld.h"
#include "engine/Entity/Runtime/SceneSystem.h"
#include "engine/Entity/Runtime/Serializer.h"
#include "engine/Event/Model/FullScope.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Game/GameContext.h"
#include "engine/Game/GameRuntime.h"
#include "engine/Game/SceneContext.h"
#include "engine/Game/Scene.h"
#include "engine/Game/SceneGameSystem.h"
#include "engine/YAML/Doc.h"
#include "engine/YAML/IO.h"
#include "engine/YAML/MapNode.h"
#include "sdk/File/FileException.h"
#include "sdk/File/SystemPath.h"
#include "tests/engine/Entity/CompositeTestSupport.h"
#include "tests/engine/Event/Binding/BindRunSupport.h"
#include "tests/engine/Entity/EntityTestSupport.h"
#include "tests/engine/Entity/SceneWorldTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

using namespace vl;
using namespace vl::ecs;
using vl::test::ecs::EntityGame;

namespace
{
	const char* const KEEP_WORLD = R"(World:
    UID: 4
    Entities:
        - UID: 1
          Name: Banner
          Serialization: Global
        - UID: 2
          Name: Crate
        - UID: 3
          Name: Gate
          Serialization: Global
)";

	std::string savedSerializer(const Serializer& serializer)
	{
		yaml::OutDoc document(sys::makePointer<yaml::MapNode>());
		serializer.Save(*document.Root()->As<yaml::MapNode>());
		return document.SaveData();
	}

	void loadSerializer(Serializer& serializer, const std::string& text)
	{
		const yaml::IO::LoadResult document = yaml::IO::LoadData(text);
		serializer.Load(*document.root->As<yaml::MapNode>());
	}

	void removeEntityNow(EntityGame& game, int uid)
	{
		game.World().GetEntities().RemoveEntity(*game.Find(uid));
		game.Tick();
	}

	std::string readSaveText(const std::u16string& path)
	{
		std::ifstream file(file::toFsPath(path));
		std::stringstream text;
		text << file.rdbuf();
		return text.str();
	}

	void writeSaveText(const std::u16string& path, const std::string& text)
	{
		std::ofstream(file::toFsPath(path)) << text;
	}
}

TEST(EntitySerializerTest, GlobalEntityRemovedStaysErasedUntilRespawned)
{
	EntityGame game;
	game::Scene& keep = game.AddScene(0xA1, u"Keep", KEEP_WORLD);
	Serializer& serializer = *game.m_pSerializer;
	game.Enter(keep);
	removeEntityNow(game, 1);
	removeEntityNow(game, 2);
	game.Leave();
	EXPECT_TRUE(serializer.IsErased(keep, 1));
	EXPECT_FALSE(serializer.IsErased(keep, 2));

	game.Enter(keep);
	EXPECT_EQ(game.Find(1), nullptr);
	EXPECT_NE(game.Find(2), nullptr);
	EXPECT_NE(game.Find(3), nullptr);
	const std::string saved = savedSerializer(serializer);
	EXPECT_NE(saved.find("00000000000000A1"), std::string::npos) << saved;
	EXPECT_NE(saved.find("1: IsErased"), std::string::npos) << saved;
	EXPECT_EQ(saved.find("2:"), std::string::npos) << saved;

	serializer.RespawnEntity(game.Entities().GetReference(1));
	EXPECT_TRUE(serializer.GetRecords().empty());
	EXPECT_FALSE(serializer.IsErased(keep, 1));
}

TEST(EntitySerializerTest, SaveSortsScenesAndEntitiesAndAWrongTextIsLogged)
{
	EntityGame game;
	Serializer& serializer = *game.m_pSerializer;
	test::LogCapture log;
	loadSerializer(serializer, R"(Scenes:
    00000000000000B2:
        Entities:
            7: IsErased
            -2: IsErased
            4: Erased
    00000000000000A1:
        Entities:
            3: IsErased
    00000000000000C3:
        Entities: {}
)");
	EXPECT_EQ(serializer.GetRecords().count(0xC3), 0u);
	const std::vector<std::string> errors = log.Messages("ENTITY");
	ASSERT_EQ(errors.size(), 1u);
	EXPECT_NE(errors[0].find("but was 'Erased'"), std::string::npos) << errors[0];
	ASSERT_EQ(serializer.GetRecords().at(0xB2).size(), 3u);

	const std::string saved = savedSerializer(serializer);
	const std::size_t a1 = saved.find("00000000000000A1");
	const std::size_t b2 = saved.find("00000000000000B2");
	const std::size_t minus2 = saved.find("-2: IsErased");
	const std::size_t seven = saved.find("7: IsErased");
	ASSERT_NE(a1, std::string::npos);
	EXPECT_LT(a1, b2);
	EXPECT_LT(b2, minus2);
	EXPECT_LT(minus2, seven);
	// The record of the wrong text holds nothing and writes nothing.
	EXPECT_EQ(saved.find("4:"), std::string::npos) << saved;
}

TEST(EntitySerializerTest, LoadedDifferenceAppliesAtTheNextStartAndTheEndDropsIt)
{
	EntityGame game;
	game::Scene& keep = game.AddScene(0xA1, u"Keep", KEEP_WORLD);
	Serializer& serializer = *game.m_pSerializer;
	loadSerializer(serializer, R"(Scenes:
    00000000000000A1:
        Entities:
            3:
                IsActive: 0
            2:
                IsActive: 0
)");
	game.Enter(keep);
	EXPECT_FALSE(game.Find(3)->IsActiveSelf());
	// Only global entities take a difference.
	EXPECT_TRUE(game.Find(2)->IsActiveSelf());
	game.Leave();
	EXPECT_TRUE(serializer.GetRecords().empty());
	game.Enter(keep);
	EXPECT_TRUE(game.Find(3)->IsActiveSelf());
}

TEST(EntitySerializerTest, SavedGameLoadsBackItsChangedWorld)
{
	EntityGame game;
	game::Scene& keep = game.AddScene(0xA1, u"Keep", KEEP_WORLD);
	game.Enter(keep);
	EntityManager& manager = game.World().GetEntities();
	manager.ActivateEntity(*game.Find(3), false);
	manager.PostCreateEntity(manager.CreateEntity(u"Spark", manager.CreateNextTempUID(), nullptr, 0));
	removeEntityNow(game, 1);
	const std::u16string path = game.SavePath("World.vsave2");
	game.m_pRuntime->SaveState(path);

	manager.ActivateEntity(*game.Find(3), true);
	game.Tick();
	ASSERT_TRUE(game.Find(3)->IsActiveSelf());

	ASSERT_TRUE(game.m_pRuntime->LoadState(path, true, true));
	EXPECT_EQ(game.Find(1), nullptr);
	ASSERT_NE(game.Find(3), nullptr);
	EXPECT_FALSE(game.Find(3)->IsActiveSelf());
	ASSERT_NE(game.Find(-1), nullptr);
	EXPECT_EQ(game.Find(-1)->GetName(), sys::WStringView(u"Spark"));
}

TEST(EntitySerializerTest, LoadingASaveForgetsWhatThePlayAfterItErased)
{
	EntityGame game;
	game::Scene& keep = game.AddScene(0xA1, u"Keep", KEEP_WORLD);
	game.Enter(keep);
	const std::u16string path = game.SavePath("Before.vsave2");
	game.m_pRuntime->SaveState(path);
	removeEntityNow(game, 1);

	// The reset ends the running scene, whose world lacks the banner; the
	// save's world has it.
	ASSERT_TRUE(game.m_pRuntime->LoadState(path, true, true));
	EXPECT_NE(game.Find(1), nullptr);
	EXPECT_FALSE(game.m_pSerializer->IsErased(keep, 1));
}

TEST(EntitySerializerTest, MalformedSavesAreRefusedWithTheGameUntouched)
{
	EntityGame game;
	game::Scene& keep = game.AddScene(0xA1, u"Keep", KEEP_WORLD);
	game.Enter(keep);
	const std::u16string path = game.SavePath("Good.vsave2");
	game.m_pRuntime->SaveState(path);
	const std::string good = readSaveText(path);
	ASSERT_NE(good.find("TempUID"), std::string::npos) << good;
	ASSERT_NE(good.find("Scenes: {}"), std::string::npos) << good;

	const game::SceneRuntime* running = &game.Runtime();
	game.World().GetEntities().ActivateEntity(*game.Find(2), false);
	game.Tick();

	struct BadCase
	{
		const char* name;
		std::string from;
		std::string to;
	};
	const BadCase cases[] = {
		{"no TempUID", "TempUID:", "Temp:"},
		{"no World", "World:", "Planet:"},
		{"Scenes no map", "Scenes: {}", "Scenes: 5"},
	};
	for (const BadCase& bad : cases)
	{
		std::string text = good;
		const std::size_t at = text.find(bad.from);
		ASSERT_NE(at, std::string::npos) << bad.name;
		text.replace(at, bad.from.size(), bad.to);
		const std::u16string badPath = game.SavePath("Bad.vsave2");
		writeSaveText(badPath, text);
		EXPECT_THROW(game.m_pRuntime->LoadState(badPath, true, true), file::FileException) << bad.name;
		EXPECT_EQ(&game.Runtime(), running) << bad.name;
		EXPECT_FALSE(game.Find(2)->IsActiveSelf()) << bad.name;
	}
}

TEST(EntitySerializerTest, ScriptsAskWhetherASceneEntityIsErased)
{
	Serializer::OnRegister(u"Test\\Entity");
	const event::RegistryEntry* entry = event::Registry::GetEntry(event::GLOBAL_SCOPE, u"IsSceneEntityErased");
	ASSERT_NE(entry, nullptr);
	EntityGame game;
	game::Scene& keep = game.AddScene(0xA1, u"Keep", KEEP_WORLD);
	game.Enter(keep);
	removeEntityNow(game, 1);
	removeEntityNow(game, 2);
	game.Leave();

	// Run as a compiled script on the game: the serializer is found through the script's context.
	const game::SceneContext context(game::GameContext(&game.m_engine.context, game.m_pRuntime.Get()), nullptr);
	const auto erased = [&](game::Scene* scene, int uid)
	{
		const core::Variable sceneValue(core::ConstVariableView(&scene, core::typeIdOf<game::Scene*>()));
		const core::Variable result = event::bind_test::runBound(*entry, {sceneValue, core::Variable::FromValue(std::int32_t(uid))}, &context);
		return *static_cast<const bool*>(result.ToView().GetDataPointer());
	};
	EXPECT_TRUE(erased(&keep, 1));
	// Removed, but not global; never removed; no scene at all.
	EXPECT_FALSE(erased(&keep, 2));
	EXPECT_FALSE(erased(&keep, 3));
	EXPECT_FALSE(erased(nullptr, 1));
	event::Registry::Unregister(event::GLOBAL_SCOPE, u"IsSceneEntityErased");
}

namespace
{
	// The composite registry the save-state reader creates Gadgets from, for the test's life.
	class SaveCompositeRegistry
	{
	public:
		CompositeRegistry registry;
		CompositeRegistry* pointer = &registry;

		SaveCompositeRegistry() : m_previous(impl::getCompositeRegistry())
		{
			registry.RegisterComposite(vl::test::ecs::Gadget::Declaration());
			impl::setCompositeRegistry(&pointer);
		}
		~SaveCompositeRegistry() { impl::setCompositeRegistry(m_previous); }

	private:
		CompositeRegistry* const* m_previous;
	};
}

TEST(EntitySerializerTest, CompositeAddedDuringPlayComesBackWithTheScenesReference)
{
	SaveCompositeRegistry registry;
	EntityGame game;
	game::Scene& keep = game.AddScene(0xA1, u"Keep", KEEP_WORLD);
	game.Enter(keep);
	Entity& gate = *game.Find(3);
	const std::uint32_t uid = gate.GetPool().GetData<CompositeData>(gate).AddComposite(vl::test::ecs::Gadget::Make(u"Bolt")).GetUID();
	const std::u16string path = game.SavePath("Bolt.vsave2");
	game.m_pRuntime->SaveState(path);

	ASSERT_TRUE(game.m_pRuntime->LoadState(path, true, true));
	Entity& loaded = *game.Find(3);
	const BaseComposite* back = loaded.GetPool().GetData<CompositeData>(loaded).GetComposite(uid);
	ASSERT_NE(back, nullptr);
	ASSERT_NE(game.Entities().GetCompositeReference(uid, 3), nullptr);
	EXPECT_EQ(back->TryGetReference(), game.Entities().GetCompositeReference(uid, 3));
	EXPECT_EQ(back->GetOwnerUID(), 3);
}
