// Entity differences of scene layers: both stored forms, and the running
// world carrying exactly the combination of its active layers.

#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityDiff.h"
#include "engine/Entity/Runtime/EntityWorld.h"
#include "engine/Entity/Runtime/SceneLayerExtention.h"
#include "engine/Entity/Runtime/SceneSystem.h"
#include "engine/Game/Scene.h"
#include "engine/Game/SceneLayer.h"
#include "engine/YAML/Doc.h"
#include "engine/YAML/MapNode.h"
#include "sdk/File/FileException.h"
#include "sdk/File/FileStream.h"
#include "sdk/File/FileStreamStore.h"
#include "tests/engine/Entity/EntityTestSupport.h"
#include "tests/engine/Entity/SceneWorldTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vl;
using namespace vl::ecs;
using vl::test::ecs::EntityGame;
using vl::test::ecs::Health;
using vl::test::ecs::Tally;

namespace
{
	const char* const LAYERED_WORLD = R"(World:
    UID: 4
    Entities:
        - UID: 1
          Name: Well
          Components:
              Health:
                  Attributes:
                      Value: 100
        - UID: 2
          Name: Bucket
        - UID: 3
          Name: Rope
)";

	using LayerPair = game::BaseSceneSystem::LayerChange;

	// Applies the layers as the scene game system hands them over, then lets
	// the queued activity changes take effect.
	void applyEntityLayers(EntityGame& game, std::initializer_list<LayerPair> layers)
	{
		const std::vector<LayerPair> view(layers);
		game.Entities().OnLayersChanged(game::BaseSceneSystem::LayerChanges(view.data(), static_cast<std::uint8_t>(view.size())));
		game.Tick();
	}

	int healthOf(EntityGame& game, int uid)
	{
		Entity& entity = *game.Find(uid);
		return static_cast<Health*>(entity.GetComponent(Health::GetStaticType()))->value;
	}

	int tallyOf(EntityGame& game, int uid)
	{
		Entity& entity = *game.Find(uid);
		return entity.GetPool().GetData<Tally>(entity).count;
	}

	std::string savedLayer(const SceneLayerExtention& extention)
	{
		yaml::OutDoc document(sys::makePointer<yaml::MapNode>());
		extention.OnSave(*document.Root()->As<yaml::MapNode>());
		return document.SaveData();
	}
}

TEST(EntitySceneLayerTest, ActiveLayersCombineInViewOrderAndRevertWhenSwitchedOff)
{
	EntityGame game;
	game::Scene& yard = game.AddScene(0xC3, u"Yard", LAYERED_WORLD, {u"Water", u"Fog"});
	game::SceneLayer& water = game.Layer(yard, u"Water");
	game::SceneLayer& fog = game.Layer(yard, u"Fog");
	game.LoadLayer(water, R"(Entities:
    - UID: 1
      Components:
          Health:
              Attributes:
                  Value: 5
    - UID: 2
      IsActive: 0
)");
	game.LoadLayer(fog, R"(Entities:
    - UID: 1
      Data:
          Tally:
              Attributes:
                  Count: 9
      IgnoreUpper: 0
)");
	game.Enter(yard);
	SceneSystem& entities = game.Entities();

	// Pairs flagged false are applied as well.
	applyEntityLayers(game, {{&water, false}, {&fog, false}});
	EXPECT_EQ(healthOf(game, 1), 5);
	EXPECT_EQ(tallyOf(game, 1), 9);
	EXPECT_FALSE(game.Find(2)->IsActiveSelf());
	ASSERT_EQ(entities.GetLayerDiffs().Size(), 2u);
	for (const SceneSystem::LayerDiff& record : entities.GetLayerDiffs())
		if (record.uid == 2)
		{
			// One layer's difference is used as it is.
			EXPECT_EQ(record.combined.Get(), nullptr);
			EXPECT_EQ(record.applied, SceneLayerExtention::Get(water).TryGetEntity(entities.GetWorld().GetEntities().GetHandleByUID(2))->difference.Get());
		}
		else
			EXPECT_NE(record.combined.Get(), nullptr);

	// On the first layer of the view the flag changes nothing.
	const EntityHandle well = entities.GetWorld().GetEntities().GetHandleByUID(1);
	SceneLayerExtention::Get(water).SetEntityIgnoreUpper(well, true);
	applyEntityLayers(game, {{&water, false}, {&fog, false}});
	EXPECT_EQ(healthOf(game, 1), 5);
	EXPECT_EQ(tallyOf(game, 1), 9);

	// The later layer ignores what came before it for that entity.
	SceneLayerExtention::Get(fog).SetEntityIgnoreUpper(entities.GetWorld().GetEntities().GetHandleByUID(1), true);
	applyEntityLayers(game, {{&water, false}, {&fog, true}});
	EXPECT_EQ(healthOf(game, 1), 100);
	EXPECT_EQ(tallyOf(game, 1), 9);

	// Water off: its entities are back as saved.
	applyEntityLayers(game, {{&fog, false}});
	EXPECT_TRUE(game.Find(2)->IsActiveSelf());
	EXPECT_EQ(tallyOf(game, 1), 9);
	applyEntityLayers(game, {});
	EXPECT_EQ(tallyOf(game, 1), 0);
	EXPECT_EQ(healthOf(game, 1), 100);
	EXPECT_TRUE(entities.GetLayerDiffs().IsEmpty());
}

TEST(EntitySceneLayerTest, EntryWithoutSavedEntityIsSkippedWithAWarning)
{
	EntityGame game;
	game::Scene& yard = game.AddScene(0xC3, u"Yard", LAYERED_WORLD, {u"Water"});
	game::SceneLayer& water = game.Layer(yard, u"Water");
	game.LoadLayer(water, R"(Entities:
    - UID: -1
      IsActive: 0
    - UID: 3
      IsActive: 0
)");
	game.Enter(yard);
	EntityManager& manager = game.World().GetEntities();
	// A running entity of the UID that the saved world does not have.
	manager.PostCreateEntity(manager.CreateEntity(u"Spark", manager.CreateNextTempUID(), nullptr, 0));
	game.Tick();
	ASSERT_NE(game.Find(-1), nullptr);

	test::LogCapture log;
	applyEntityLayers(game, {{&water, true}});
	EXPECT_TRUE(game.Find(-1)->IsActiveSelf());
	EXPECT_FALSE(game.Find(3)->IsActiveSelf());
	const std::vector<std::string> warnings = log.Messages("ENTITY");
	ASSERT_EQ(warnings.size(), 1u);
	EXPECT_NE(warnings[0].find("Layer 'Water'"), std::string::npos) << warnings[0];
	EXPECT_NE(warnings[0].find("entity -1"), std::string::npos) << warnings[0];
}

TEST(EntitySceneLayerTest, ThreeHundredEntitiesSwitchWithTheirLayer)
{
	std::string world = "World:\n    UID: 400\n    Entities:\n";
	std::string layer = "Entities:\n";
	for (int uid = 0; uid < 300; ++uid)
	{
		world += "        - UID: " + std::to_string(uid) + "\n          Name: Post\n";
		layer += "    - UID: " + std::to_string(uid) + "\n      IsActive: 0\n";
	}
	EntityGame game;
	game::Scene& field = game.AddScene(0xD4, u"Field", world, {u"Night"});
	game::SceneLayer& night = game.Layer(field, u"Night");
	game.LoadLayer(night, layer);
	game.Enter(field);

	applyEntityLayers(game, {{&night, true}});
	EXPECT_EQ(game.Entities().GetLayerDiffs().Size(), 300u);
	EXPECT_TRUE(game.Entities().GetActiveEntities().IsEmpty());
	applyEntityLayers(game, {});
	EXPECT_EQ(game.Entities().GetActiveEntities().Size(), 300u);
}

TEST(EntitySceneLayerTest, StoredFormsKeepTheFirstOfAUIDTextSortedBinaryInMapOrder)
{
	EntityGame game;
	game::Scene& yard = game.AddScene(0xC3, u"Yard", LAYERED_WORLD, {u"Water", u"Copy"});
	game::SceneLayer& water = game.Layer(yard, u"Water");
	game.LoadLayer(water, R"(Entities:
    - UID: 3
      IsActive: 0
    - UID: 1
      IsActive: 1
      IgnoreUpper: 1
    - UID: 3
      IsActive: 1
      IgnoreUpper: 1
)");
	const SceneLayerExtention& extention = SceneLayerExtention::Get(water);
	ASSERT_EQ(extention.GetEntities().size(), 2u);
	EXPECT_EQ(extention.GetEntities().at(3).difference->GetActive(), 0);
	EXPECT_FALSE(extention.GetEntities().at(3).ignoreUpper);
	EXPECT_TRUE(extention.GetEntities().at(1).ignoreUpper);

	const std::string text = savedLayer(extention);
	EXPECT_LT(text.find("UID: 1"), text.find("UID: 3")) << text;
	EXPECT_NE(text.find("IgnoreUpper: 0"), std::string::npos) << text;

	file::OutFileStreamStoreMemory out(true);
	extention.OnSaveBinary(out);
	file::InFileStreamStore in(out.TakeData());
	std::vector<int> written;
	const std::uint32_t count = in.ReadUInt();
	for (std::uint32_t i = 0; i < count; ++i)
	{
		written.push_back(in.ReadInt());
		EntityDiff::LoadBinary(in, nullptr);
		in.ReadBool();
	}
	std::vector<int> mapOrder;
	for (const auto& entry : extention.GetEntities())
		mapOrder.push_back(entry.first);
	EXPECT_EQ(written, mapOrder);

	file::OutFileStreamStoreMemory again(true);
	extention.OnSaveBinary(again);
	file::InFileStreamStore back(again.TakeData());
	SceneLayerExtention& copy = SceneLayerExtention::Get(game.Layer(yard, u"Copy"));
	copy.OnLoadBinary(back);
	EXPECT_EQ(savedLayer(copy), text);
}

// A count of entries that the data cannot hold (a damaged or cut scene
// package) is refused before room is reserved for it, and a cut entry is
// refused where it ends.
TEST(EntitySceneLayerTest, DamagedBinaryEntryCountsAreRefused)
{
	EntityGame game;
	game::Scene& yard = game.AddScene(0xC4, u"Yard", LAYERED_WORLD, {u"Water"});
	SceneLayerExtention& layer = SceneLayerExtention::Get(game.Layer(yard, u"Water"));
	for (const bool cut : {false, true})
	{
		file::OutFileStreamStoreMemory out(false);
		out.WriteUInt(cut ? 1 : 0xFFFFFFFF);
		out.WriteInt(3);
		file::InFileStreamStore in(out.TakeData());
		try
		{
			layer.OnLoadBinary(in);
			ADD_FAILURE() << "accepted";
		}
		catch (const file::FileException& error)
		{
			EXPECT_STREQ(error.what(), cut ? "Unexpected end of data: 1 bytes wanted at position 17, 0 left (the data is cut or damaged)."
										   : "Invalid count 4294967295 at position 13: only 4 bytes are left (the data is cut or damaged).");
		}
		EXPECT_TRUE(layer.GetEntities().empty());
	}
}
