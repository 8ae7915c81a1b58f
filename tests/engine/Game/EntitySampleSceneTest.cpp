// The sample game's scenes carry entity worlds: read from their text and
// from their built packages (plain and debug streams), both give the same
// saved world, and every entity holds its scene's reference.

#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityReference.h"
#include "engine/Entity/Runtime/SceneExtention.h"
#include "engine/Entity/Runtime/SceneLayerExtention.h"
#include "engine/Game/Game.h"
#include "engine/Game/GameIO.h"
#include "engine/Game/Scene.h"
#include "engine/Game/SceneManager.h"
#include "engine/Game/SceneStorage.h"
#include "engine/YAML/Doc.h"
#include "engine/YAML/MapNode.h"
#include "samples/Builder/BuildContext.h"
#include "samples/Builder/ProjectBuilder.h"
#include "sdk/File/SystemPath.h"
#include "tests/engine/Game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

using namespace vl;

namespace
{
	namespace fs = std::filesystem;

	// This file lies in tests/engine/Game below the source root.
	fs::path sampleOrchardFolder()
	{
		return fs::path(__FILE__).parent_path().parent_path().parent_path().parent_path() / "samples" / "Orchard";
	}

	std::string sampleEntityWorld(const game::Scene& scene)
	{
		const ecs::SceneExtention* extention = ecs::impl::findSceneExtention(scene);
		if (!extention)
			return {};
		yaml::OutDoc document(sys::makePointer<yaml::MapNode>());
		extention->OnSave(*document.Root()->As<yaml::MapNode>());
		return document.SaveData();
	}

	class SampleEntityWorlds : public ::testing::TestWithParam<bool>
	{
	};
}

TEST_P(SampleEntityWorlds, TextAndBuiltScenesGiveTheSameWorlds)
{
	const fs::path folder = test::game::newFolder("EntitySample");
	fs::copy(sampleOrchardFolder(), folder, fs::copy_options::recursive);
	sample::BuildContext text;
	const sys::Pointer<game::Game> textGame =
		game::GameIO(text.GetGameManager()).Load(file::fromFsPath(folder / "Orchard.vproject"), text.GetContext());
	std::map<std::uint64_t, std::string> worlds;
	for (const auto& [uid, scene] : text.GetContext().game->sceneStorage)
	{
		text.GetContext().game->sceneManager.LoadScene(*scene, *textGame, text.GetContext());
		const ecs::SceneExtention* extention = ecs::impl::findSceneExtention(*scene);
		ASSERT_NE(extention, nullptr);
		EXPECT_GE(extention->GetEntities().GetEntities().Size(), 3u);
		worlds[uid] = sampleEntityWorld(*scene);
	}
	ASSERT_EQ(worlds.size(), 2u);

	const std::u16string project = sample::writeBuiltGame(*textGame, text.GetContext(), GetParam());
	// Made after the build: scene references resolve in the latest context's storage.
	sample::BuildContext built;
	const sys::Pointer<game::Game> builtGame = game::GameIO(built.GetGameManager()).LoadBinary(project, built.GetContext());
	for (const auto& [uid, scene] : built.GetContext().game->sceneStorage)
	{
		built.GetContext().game->sceneManager.LoadScene(*scene, *builtGame, built.GetContext());
		const ecs::SceneExtention* extention = ecs::impl::findSceneExtention(*scene);
		ASSERT_NE(extention, nullptr);
		EXPECT_EQ(sampleEntityWorld(*scene), worlds[uid]);
		for (const ecs::Entity& entity : extention->GetEntities().GetEntities())
		{
			EXPECT_NE(entity.TryGetReference(), nullptr) << entity.GetUID();
			EXPECT_EQ(entity.TryGetReference(), extention->GetReferenceSafe(entity.GetUID()));
		}
	}
}

INSTANTIATE_TEST_SUITE_P(Streams, SampleEntityWorlds, ::testing::Values(false, true),
	[](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Debug" : "Plain"; });
