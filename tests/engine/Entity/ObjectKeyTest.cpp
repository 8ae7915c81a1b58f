// Entity references, composite references and respawn sets written as text
// keys and read back, and shown as text.

#include "engine/Core/ObjectRegistry.h"
#include "engine/Core/VariableParseContext.h"
#include "engine/Entity/Data/CompositeAccessor.h"
#include "engine/Entity/Data/CompositeData.h"
#include "engine/Entity/Data/CompositeReference.h"
#include "engine/Entity/Data/DataRegistry.h"
#include "engine/Entity/Data/EntityAccessor.h"
#include "engine/Entity/Prefab/RespawnGameExtention.h"
#include "engine/Entity/Prefab/RespawnSet.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityManager.h"
#include "engine/Entity/Runtime/EntityReference.h"
#include "engine/Entity/Runtime/RespawnAccessor.h"
#include "engine/Entity/Runtime/SceneExtention.h"
#include "engine/Entity/Runtime/SceneSystem.h"
#include "engine/Entity/Runtime/World.h"
#include "engine/Game/Game.h"
#include "engine/Game/GameContext.h"
#include "engine/Game/Scene.h"
#include "engine/Game/SceneStorage.h"
#include "engine/YAML/IO.h"
#include "engine/YAML/MapNode.h"
#include "sdk/System/SharedPtr.h"
#include "sdk/System/StringConversion.h"
#include "tests/engine/Entity/CompositeTestSupport.h"
#include "tests/engine/Entity/SceneWorldTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vl;

namespace
{
	// Door (5) and Lamp (6).
	const char* const KEY_WORLD_TEXT = R"(World:
    UID: 8
    Entities:
        - UID: 5
          Name: Door
        - UID: 6
          Name: Lamp
)";

	// Scenes in a storage that the registered entity accessor resolves in
	// while the fixture lives.
	class KeyScenes
	{
	public:
		KeyScenes() : m_accessor(*ecs::impl::getRegisteredEntityAccessor()), m_pPrevious(m_accessor.GetStorage())
		{
			m_accessor.SetStorage(&storage);
		}
		~KeyScenes() { m_accessor.SetStorage(m_pPrevious); }
		KeyScenes(const KeyScenes&) = delete;
		KeyScenes& operator=(const KeyScenes&) = delete;

		game::Scene& Stored(std::uint64_t uid, const char16_t* name)
		{
			auto scene = sys::makePointer<game::Scene>(name, u"");
			scene->SetUID(uid);
			return storage.AddScene(std::move(scene));
		}

		// Its entity part read from KEY_WORLD_TEXT.
		game::Scene& PreLoaded(std::uint64_t uid, const char16_t* name, bool loaded)
		{
			game::Scene& scene = Stored(uid, name);
			game::Scene::Extentions extentions;
			for (unsigned i = 0; i < ecs::SceneExtention::GetStaticType(); ++i)
				extentions.EmplaceBack();
			auto entities = sys::makePointer<ecs::SceneExtention>();
			entities->SetScene(scene);
			const yaml::IO::LoadResult document = yaml::IO::LoadData(KEY_WORLD_TEXT);
			entities->OnPreLoad(*document.root->As<yaml::MapNode>());
			entities->OnLoad(*document.root->As<yaml::MapNode>());
			extentions.EmplaceBack(std::move(entities));
			scene.SetExtentions(std::move(extentions));
			scene.SetLoaded(loaded);
			return scene;
		}

		static ecs::SceneExtention& Entities(const game::Scene& scene) { return *ecs::impl::findEntityExtention(scene); }

		game::SceneStorage storage;

	private:
		ecs::EntityAccessor& m_accessor;
		game::SceneStorage* m_pPrevious;
	};

	const core::ObjectAccessorProxy<std::u16string>& keyTextAccessor(std::uint8_t type)
	{
		return dynamic_cast<const core::ObjectAccessorProxy<std::u16string>&>(*core::ObjectRegistry::GetObjectAccessor(type));
	}

	std::uint8_t keyEntityType() { return core::ObjectHelper<ecs::EntityReference>::GetStaticType(); }
	std::uint8_t keyCompositeType() { return core::ObjectHelper<ecs::CompositeReference>::GetStaticType(); }

	std::string keyText(const std::u16string& text) { return sys::toUtf8(text); }
}

TEST(EntityKeyTest, KeysResolveInTheStoredScenesAndReportMissingEntities)
{
	KeyScenes scenes;
	const game::Scene& town = scenes.PreLoaded(0xA1, u"Town", true);
	scenes.Stored(0xB2, u"Cellar");
	struct Row
	{
		const char16_t* key;
		// The UID of the expected reference in Town, or none.
		int uid;
		std::vector<std::string> reported;
	};
	const auto failed = [](const char* key) { return "Failed to access object with key '" + std::string(key) + "', no such object exists."; };
	const Row rows[] = {
		{u"00000000000000A1::5", 5, {}},
		{u"00000000000000a1::6", 6, {}},
		{u"00000000000000A1::7", -1,
			{"Missing reference for entity with UID '7' in scene 'Town (00000000000000A1)'.", failed("00000000000000A1::7")}},
		{u"00000000000000B2::5", -1,
			{"Invalid reference for entity '5' in scene 'Cellar (00000000000000B2)'. Scene does not exist", failed("00000000000000B2::5")}},
		// Unknown scenes and keys without a scene part (no game runs) give null silently.
		{u"00000000000000C3::5", -1, {failed("00000000000000C3::5")}},
		{u"5", -1, {failed("5")}},
		{u"00000000000000A1::-2", -1,
			{"Invalid reference for temporary entity '-2' in scene 'Town (00000000000000A1)'. Cannot load temporary entities with no active "
			 "game-context.",
				failed("00000000000000A1::-2")}},
	};
	const auto& accessor = keyTextAccessor(keyEntityType());
	for (const Row& row : rows)
	{
		SCOPED_TRACE(keyText(row.key));
		std::vector<std::string> reported;
		const auto report = [&reported](sys::StringView message) { reported.push_back(message.ToString()); };
		const core::VariableParseContext context(report, core::OwnerContext());
		const core::Object found = accessor.GetObject(row.key, ecs::EntityReference::NO_SUBTYPE, context);
		EXPECT_EQ(found.GetObjectPtr(), row.uid < 0 ? nullptr : KeyScenes::Entities(town).GetReferenceSafe(row.uid));
		EXPECT_EQ(reported, row.reported);
	}
}

TEST(EntityKeyTest, WithoutAReporterTheEntityLogTakesTheMessage)
{
	KeyScenes scenes;
	scenes.PreLoaded(0xA1, u"Town", true);
	test::LogCapture log;
	const core::Object found = keyTextAccessor(keyEntityType()).GetObject(u"00000000000000A1::-2", ecs::EntityReference::NO_SUBTYPE,
		core::VariableParseContext());
	EXPECT_EQ(found.GetObjectPtr(), nullptr);
	EXPECT_EQ(log.Messages("ENTITY"), (std::vector<std::string>{"Error: Invalid reference for temporary entity '-2' in scene 'Town "
																"(00000000000000A1)'. Cannot load temporary entities with no active "
																"game-context."}));
}

TEST(EntityKeyTest, ReferencesShowTheirEntityWhileItCanBeFound)
{
	KeyScenes scenes;
	const game::Scene& town = scenes.PreLoaded(0xA1, u"Town", true);
	const game::Scene& cellar = scenes.PreLoaded(0xB2, u"Cellar", false);
	ecs::EntityReference live(12, &town);
	ecs::Entity& door = *KeyScenes::Entities(town).GetEntities().GetEntityByUID(5);
	live.SetOwnedObject(&door);
	ecs::EntityReference gone(9, &town);

	const auto& accessor = keyTextAccessor(keyEntityType());
	// The live record wins over the reference's own UID.
	EXPECT_EQ(keyText(accessor.DisplayStringFromPtr(&live)), "Door (5)");
	// Found in the loaded scene's entity part.
	EXPECT_EQ(keyText(accessor.DisplayStringFromPtr(KeyScenes::Entities(town).GetReferenceSafe(6))), "Lamp (6)");
	EXPECT_EQ(keyText(accessor.DisplayStringFromPtr(&gone)), "00000000000000A1::9");
	// A scene that is not loaded shows no entities, even those it has read.
	EXPECT_EQ(keyText(accessor.DisplayStringFromPtr(KeyScenes::Entities(cellar).GetReferenceSafe(5))), "00000000000000B2::5");

	EXPECT_EQ(keyText(accessor.GetKeyPtr(&gone)), "00000000000000A1::9");
	EXPECT_EQ(keyText(accessor.GetKeyPtr(nullptr)), "NULL");
}

namespace
{
	ecs::CompositeData& keyCompositesOf(ecs::Entity& entity)
	{
		return static_cast<ecs::CompositeData&>(entity.GetData(ecs::DataRegistry::GetDataID(u"Composites")));
	}
}

TEST(CompositeKeyTest, ACompositeShowsByNameUntilRemovedAndItsKeyReadsBack)
{
	KeyScenes scenes;
	const game::Scene& town = scenes.PreLoaded(0xA1, u"Town", true);
	ecs::Entity& door = *KeyScenes::Entities(town).GetEntities().GetEntityByUID(5);
	ASSERT_EQ(door.GetPrefab(), nullptr);
	sys::SharedPtr<test::ecs::Gadget> gadget = test::ecs::Gadget::Make(u"Door");
	gadget->SetUID(3);
	keyCompositesOf(door).AddComposite(gadget);

	ecs::CompositeReference* reference = KeyScenes::Entities(town).GetCompositeReference(3, 5);
	ASSERT_NE(reference, nullptr);
	const auto& accessor = keyTextAccessor(keyCompositeType());
	EXPECT_EQ(keyText(accessor.DisplayStringFromPtr(reference)), "Door (3)");
	const std::u16string key = accessor.GetKeyPtr(reference);
	EXPECT_EQ(keyText(key), "00000000000000A1::5|3");
	// The owner has no prefab: its key resolves for any sub-type.
	EXPECT_EQ(accessor.GetObject(key, 0xFFFF, core::VariableParseContext()).GetObjectPtr(), reference);

	keyCompositesOf(door).RemoveComposite(3);
	EXPECT_EQ(keyText(accessor.DisplayStringFromPtr(reference)), "00000000000000A1::5|3");
}

TEST(CompositeKeyTest, KeysSplitAtTheLastBar)
{
	KeyScenes scenes;
	const game::Scene& town = scenes.PreLoaded(0xA1, u"Town", true);
	const game::Scene& cellar = scenes.PreLoaded(0xB2, u"Cellar", false);
	const auto& accessor = keyTextAccessor(keyCompositeType());
	std::vector<std::string> reported;
	const auto report = [&reported](sys::StringView message) { reported.push_back(message.ToString()); };
	const core::VariableParseContext context(report, core::OwnerContext());

	// The entity part "…::5|9" names entity 5.
	EXPECT_EQ(accessor.GetObject(u"00000000000000A1::5|9|3", 0xFFFF, context).GetObjectPtr(),
		KeyScenes::Entities(town).GetCompositeReference(3, 5));

	// A scene that is not loaded is left alone: the caller owns a new reference.
	const sys::SharedPtr<ecs::CompositeReference> fresh(
		static_cast<ecs::CompositeReference*>(accessor.GetObject(u"00000000000000B2::5|2", 0xFFFF, context).GetObjectPtr()));
	ASSERT_TRUE(fresh);
	EXPECT_EQ(fresh->NumRefs(), 1u);
	EXPECT_EQ(fresh->GetUID(), 2u);
	EXPECT_EQ(fresh->GetEntity(), KeyScenes::Entities(cellar).GetReferenceSafe(5));
	EXPECT_TRUE(reported.empty());

	// Without "|" the entity part is empty, which names no entity while no game runs.
	EXPECT_EQ(accessor.GetObject(u"3", 0xFFFF, context).GetObjectPtr(), nullptr);
	EXPECT_EQ(accessor.GetObject(u"NULL|3", 0xFFFF, context).GetObjectPtr(), nullptr);
	EXPECT_EQ(reported, (std::vector<std::string>{"Failed to access object with key '', no such object exists.",
							"Failed to access object with key '3', no such object exists.",
							"Failed to access object with key 'NULL|3', no such object exists."}));
}

namespace
{
	// A game whose only extension holds the given respawn sets.
	sys::Pointer<game::Game> respawnGame(std::initializer_list<std::pair<std::uint32_t, const char16_t*>> sets)
	{
		auto game = sys::makePointer<game::Game>(u"Orsolund");
		auto extention = sys::makePointer<ecs::RespawnGameExtention>();
		for (const auto& [uid, name] : sets)
			extention->AddSet(uid, name);
		game::Game::Extentions extentions;
		extentions.EmplaceBack(std::move(extention));
		game->AddExtentions(std::move(extentions));
		return game;
	}

	const ecs::RespawnGameExtention& respawnSetsOf(const game::Game& game)
	{
		return static_cast<const ecs::RespawnGameExtention&>(*game.GetExtentions()[0]);
	}
}

TEST(RespawnKeyTest, KeysAreUidsLookedUpInTheCurrentGame)
{
	ecs::RespawnAccessor accessor;
	std::vector<std::string> reported;
	const auto report = [&reported](sys::StringView message) { reported.push_back(message.ToString()); };
	const core::VariableParseContext context(report, core::OwnerContext());
	// Before any game there are no sets.
	EXPECT_EQ(accessor.GetObject(7, 0xFFFF, context).GetObjectPtr(), nullptr);
	EXPECT_EQ(reported, (std::vector<std::string>{"Failed to access object with key '7', no such object exists."}));

	const sys::Pointer<game::Game> first = respawnGame({{3, u"Wave"}, {7, u"Boss"}});
	accessor.OnChangeGame(*first);
	const ecs::RespawnSet* boss = respawnSetsOf(*first).GetSet(7);
	ASSERT_NE(boss, nullptr);
	EXPECT_EQ(keyText(accessor.DisplayStringFromPtr(boss)), "Boss (7)");
	EXPECT_EQ(accessor.GetKeyPtr(boss), 7);
	EXPECT_EQ(accessor.GetObject(accessor.GetKeyPtr(boss), 0xFFFF, context).GetObjectPtr(), boss);

	const sys::Pointer<game::Game> second = respawnGame({{7, u"Finale"}});
	accessor.OnChangeGame(*second);
	EXPECT_EQ(accessor.GetObject(7, 0xFFFF, context).GetObjectPtr(), respawnSetsOf(*second).GetSet(7));
	EXPECT_EQ(accessor.GetObject(3, 0xFFFF, context).GetObjectPtr(), nullptr);
}

TEST(RespawnKeyTest, TheRegisteredAccessorForgetsTheSetsOfAGameThatIsGone)
{
	auto& registered = dynamic_cast<ecs::RespawnAccessor&>(
		*core::ObjectRegistry::GetObjectAccessor(core::ObjectHelper<ecs::RespawnSet>::GetStaticType()));
	sys::Pointer<game::Game> game = respawnGame({{7, u"Boss"}});
	registered.OnChangeGame(*game);
	EXPECT_NE(registered.GetObject(7, 0xFFFF, core::VariableParseContext()).GetObjectPtr(), nullptr);
	game = nullptr;
	EXPECT_EQ(registered.GetObject(7, 0xFFFF, core::VariableParseContext()).GetObjectPtr(), nullptr);
}

namespace
{
	// The registered entity accessor resolves in the game's scenes while it lives.
	class KeyGame
	{
	public:
		KeyGame() : m_accessor(*ecs::impl::getRegisteredEntityAccessor()), m_pPrevious(m_accessor.GetStorage())
		{
			m_accessor.SetStorage(&game.m_engine.sceneStorage);
		}
		~KeyGame() { m_accessor.SetStorage(m_pPrevious); }
		KeyGame(const KeyGame&) = delete;
		KeyGame& operator=(const KeyGame&) = delete;

		test::ecs::EntityGame game;
		const game::GameContext context{&game.m_engine.context, game.m_pRuntime.Get()};

	private:
		ecs::EntityAccessor& m_accessor;
		game::SceneStorage* m_pPrevious;
	};
}

TEST(EntityKeyTest, TheRunningGameResolvesKeysWithoutSceneAndTemporaryEntities)
{
	KeyGame running;
	game::Scene& yard = running.game.AddScene(0xA1, u"Yard", KEY_WORLD_TEXT);
	running.game.AddScene(0xB2, u"Field", KEY_WORLD_TEXT);
	running.game.Enter(yard);
	ecs::EntityManager& entities = running.game.World().GetEntities();
	const int spark = entities.CreateEntity(u"Spark", entities.CreateNextTempUID(), nullptr, 0).GetUID();
	running.game.Tick();
	ecs::EntityReference* sparkReference = running.game.Entities().GetTemporaryReferenceSafe(spark);
	ASSERT_NE(sparkReference, nullptr);

	struct Row
	{
		const char16_t* key;
		const ecs::EntityReference* expected;
		std::vector<std::string> reported;
	};
	const auto failed = [](const char* key) { return "Failed to access object with key '" + std::string(key) + "', no such object exists."; };
	const Row rows[] = {
		{u"6", KeyScenes::Entities(yard).GetReferenceSafe(6), {}},
		{u"-1", sparkReference, {}},
		{u"00000000000000A1::-1", sparkReference, {}},
		{u"00000000000000A1::-5", nullptr,
			{"Missing reference for temporary entity with UID '-5' in scene 'Yard (00000000000000A1)'.", failed("00000000000000A1::-5")}},
		// A scene that does not run has no temporary entities; its own ones are found.
		{u"00000000000000B2::-1", nullptr, {failed("00000000000000B2::-1")}},
		{u"00000000000000B2::5", KeyScenes::Entities(*running.game.m_engine.sceneStorage.GetScene(0xB2)).GetReferenceSafe(5), {}},
	};
	const auto& accessor = keyTextAccessor(keyEntityType());
	for (const Row& row : rows)
	{
		SCOPED_TRACE(keyText(row.key));
		std::vector<std::string> reported;
		const auto report = [&reported](sys::StringView message) { reported.push_back(message.ToString()); };
		const core::VariableParseContext context(running.context, report, core::OwnerContext());
		EXPECT_EQ(accessor.GetObject(row.key, ecs::EntityReference::NO_SUBTYPE, context).GetObjectPtr(), row.expected);
		EXPECT_EQ(reported, row.reported);
	}

	// A temporary entity's composites are kept by the running scene.
	const core::VariableParseContext context(running.context, core::OwnerContext());
	EXPECT_EQ(keyTextAccessor(keyCompositeType()).GetObject(u"00000000000000A1::-1|4", 0xFFFF, context).GetObjectPtr(),
		running.game.Entities().GetCompositeReference(4, spark));
	running.game.Leave();
}
