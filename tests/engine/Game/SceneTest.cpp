#include "engine/Game/Scene.h"

#include "engine/Game/GlobalLayer.h"
#include "engine/Game/SceneGameSystem.h"
#include "engine/Game/SceneLayer.h"
#include "sdk/System/Pointer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vl;
using namespace vl::game;

namespace
{
	// Adds plain layers (without extensions) with the names.
	void addLayers(Scene& scene, std::initializer_list<const char16_t*> names)
	{
		for (const char16_t* name : names)
			scene.AddLayer(sys::makePointer<SceneLayer>(scene, name));
	}

	// "name:order" of every layer, in layer order; also checks the map keys.
	std::vector<std::u16string> layerOrder(const Scene& scene)
	{
		std::vector<std::u16string> result;
		for (const Scene::LayerEntry& entry : scene.GetLayers())
		{
			EXPECT_EQ(entry.first, entry.second->GetName());
			EXPECT_EQ(entry.first.Data(), entry.second->GetName().Data()) << "the key views the layer's own name";
			result.push_back(entry.second->GetName().ToString() + u":" + std::u16string(1, char16_t(u'0' + entry.second->GetOrder())));
		}
		return result;
	}

	TEST(SceneTest, UidTextAndBlockNamesFollowTheUid)
	{
		Scene scene(u"Town", u"Scenes/Town");
		EXPECT_EQ(scene.GetUID(), Scene::INVALID_UID);
		EXPECT_EQ(scene.GetUIDString(), u"");
		EXPECT_EQ(makeSceneAssetBlockName(scene), u"Scene_");
		EXPECT_FALSE(scene.IsPreLoaded());
		// Given its extensions once its file is read: pre-loaded also when the
		// game registers no extension type (and the list is empty).
		scene.SetExtentions({});
		EXPECT_TRUE(scene.IsPreLoaded());
		EXPECT_TRUE(SceneGameSystem::IsSceneAvailable(scene));

		scene.SetUID(0x1F);
		EXPECT_EQ(scene.GetUIDString(), u"000000000000001F");
		scene.SetUID(0xFEDCBA9876543210);
		EXPECT_EQ(scene.GetUIDString(), u"FEDCBA9876543210");
		EXPECT_EQ(makeSceneAssetBlockName(scene), u"Scene_FEDCBA9876543210");
		EXPECT_EQ(makeSceneDisplayString(scene), u"Town (FEDCBA9876543210)");
	}

	TEST(SceneTest, BlockNamesParseOnlyWithTheExactPrefix)
	{
		const struct
		{
			const char16_t* block;
			const char16_t* tried;
			const char16_t* parsed;
		} cases[] = {
			{u"Scene_0A", u"0A", u"0A"},
			{u"Scene_", u"", u""},
			{u"scene_0A", u"", u"0A"},
			{u"Level_0A", u"", u"0A"},
			{u"Scene", u"", u""},
		};
		for (const auto& entry : cases)
		{
			EXPECT_EQ(tryParseSceneAssetBlock(entry.block), entry.tried) << sys::WStringView(entry.block).Size();
			EXPECT_EQ(parseSceneAssetBlock(entry.block), entry.parsed);
		}
	}

	TEST(SceneTest, LayerOperationsKeepOrderNumbersWithoutGaps)
	{
		Scene scene(u"Town", u"");
		addLayers(scene, {u"A", u"B", u"C", u"D"});
		EXPECT_TRUE(scene.IsDirty());
		EXPECT_EQ(layerOrder(scene), (std::vector<std::u16string>{u"A:0", u"B:1", u"C:2", u"D:3"}));

		scene.RemoveLayer(scene.GetLayer(u"B"));
		EXPECT_EQ(layerOrder(scene), (std::vector<std::u16string>{u"A:0", u"C:1", u"D:2"}));
		EXPECT_FALSE(scene.HasLayer(u"B"));

		scene.MoveLayer(scene.GetLayer(u"C"), -1);
		EXPECT_EQ(layerOrder(scene), (std::vector<std::u16string>{u"C:0", u"A:1", u"D:2"}));
		scene.MoveLayer(scene.GetLayer(u"C"), 2);
		EXPECT_EQ(layerOrder(scene), (std::vector<std::u16string>{u"D:0", u"A:1", u"C:2"}));

		scene.RenameLayer(scene.GetLayer(u"A"), u"Water");
		EXPECT_EQ(layerOrder(scene), (std::vector<std::u16string>{u"D:0", u"Water:1", u"C:2"}));
		EXPECT_EQ(scene.TryGetLayer(u"A"), nullptr);
		EXPECT_EQ(scene.TryGetLayer(u"water"), nullptr) << "names compare exactly";
		EXPECT_EQ(scene.GetLayer(u"Water").GetOrder(), 1);

		// Replacing the layers numbers the new ones and leaves the dirty state alone.
		scene.SetDirty(false);
		Scene::Layers layers;
		for (const char16_t* name : {u"X", u"Y"})
		{
			sys::Pointer<SceneLayer> layer = sys::makePointer<SceneLayer>(scene, name);
			const sys::WStringView key = layer->GetName();
			layers.Emplace(key, std::move(layer));
		}
		scene.SetLayers(std::move(layers));
		EXPECT_EQ(layerOrder(scene), (std::vector<std::u16string>{u"X:0", u"Y:1"}));
		EXPECT_FALSE(scene.IsDirty());
	}

	TEST(SceneTest, PinnedSceneStaysDirtyUntilCleanedExplicitly)
	{
		Scene scene(u"Town", u"");
		addLayers(scene, {u"A", u"B"});
		scene.SetDirtyState(SceneDirtyState::Pinned);
		scene.AddLayer(sys::makePointer<SceneLayer>(scene, u"C"));
		scene.MoveLayer(scene.GetLayer(u"C"), -1);
		scene.RenameLayer(scene.GetLayer(u"C"), u"D");
		scene.RemoveLayer(scene.GetLayer(u"D"));
		scene.SetDirty(true);
		EXPECT_EQ(scene.GetDirtyState(), SceneDirtyState::Pinned);
		EXPECT_TRUE(scene.IsDirty());
		scene.SetDirty(false);
		EXPECT_EQ(scene.GetDirtyState(), SceneDirtyState::Clean);
		EXPECT_FALSE(scene.IsDirty());
	}

	TEST(SceneTest, LayerKeyNamesTheSceneUidAndDisplayNamesTheScene)
	{
		Scene scene(u"Harbour", u"");
		scene.SetUID(0x2A);
		SceneLayer layer(scene, u"Water");
		EXPECT_EQ(layer.GetOrder(), 255);
		EXPECT_TRUE(layer.IsSerializable());
		EXPECT_FALSE(layer.IsGlobal());
		EXPECT_EQ(layer.GetGlobalLayerKey(), 255);
		EXPECT_EQ(layer.MakeKey(), u"000000000000002A::Water");
		EXPECT_EQ(layer.MakeDisplayString(), u"Harbour - Water");

		const GlobalLayer night(u"Night", 3);
		layer.SetGlobalLayer(&night);
		EXPECT_TRUE(layer.IsGlobal());
		EXPECT_EQ(layer.GetGlobalLayerKey(), 3);
		EXPECT_EQ(night.GetDisplayName(), u"Night (3)");
	}
}
