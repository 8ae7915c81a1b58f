#include "engine/Game/SceneExtention.h"

#include "engine/Asset2/Extentions.h"
#include "engine/Asset2/Package.h"
#include "engine/Core/BaseContext.h"
#include "engine/Game/Context.h"
#include "engine/Game/Game.h"
#include "engine/Game/GameManager.h"
#include "engine/Game/GameRuntime.h"
#include "engine/Game/Scene.h"
#include "engine/Game/SceneContext.h"
#include "engine/Game/SceneIO.h"
#include "engine/Game/SceneLayer.h"
#include "engine/Game/SceneLayerExtention.h"
#include "engine/Game/SceneManager.h"
#include "engine/Game/SceneRuntime.h"
#include "engine/Game/SceneStorage.h"

#include "tests/engine/Game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vl;
using namespace vl::game;

namespace
{
	// Records which scene it was told of while the old one was still stored.
	class Weather final : public SceneExtention<Weather>
	{
	public:
		static SceneExtentionDeclaration GenerateDeclaration() { return SceneExtentionDeclaration(u"Weather", {}, true); }

		void OnNew() override {}
		void OnLoad(const yaml::MapNode&) override {}
		void OnLoadBinary(file::InFileStream&) override {}
		void OnPostLoad() override {}
		void OnUnload() override {}
		void OnSave(yaml::MapNode&) const override {}
		void OnSaveBinary(file::OutFileStream&) const override {}

		using BaseSceneExtention::GetGame;
		using BaseSceneExtention::GetScene;

		std::vector<std::pair<const Scene*, const Scene*>> m_changes;

	private:
		void OnChangeScene(const Scene& scene) override { m_changes.emplace_back(GetScene(), &scene); }
	};

	class Grid final : public SceneLayerExtention<Grid>
	{
	public:
		static Declaration GenerateDeclaration() { return Declaration(u"Grid", {}); }

		void OnLoad(const yaml::MapNode&) override {}
		void OnLoadBinary(file::InFileStream&) override {}
		void OnUnload() override {}
		void OnSave(yaml::MapNode&) const override {}
		void OnSaveBinary(file::OutFileStream&) const override {}

		const Game* m_pSetupGame = nullptr;

	private:
		void OnSetup(const Game& game) override { m_pSetupGame = &game; }
	};

	class Fog final : public SceneLayerExtention<Fog>
	{
	public:
		static Declaration GenerateDeclaration() { return Declaration(u"Fog", {}); }

		void OnLoad(const yaml::MapNode&) override {}
		void OnLoadBinary(file::InFileStream&) override {}
		void OnUnload() override {}
		void OnSave(yaml::MapNode&) const override {}
		void OnSaveBinary(file::OutFileStream&) const override {}
	};

	using Engine = test::game::EngineContext;

	TEST(SceneExtentionTest, ScenesAndLayersHoldOneExtentionPerRegisteredTypeAtItsIndex)
	{
		Engine engine;
		// The engine's own scene extension comes first, as in the engine (and
		// in the sample builder, which other tests of this program run): an
		// extension sits at its type's index.
		asset2::Package assets;
		engine.context.asset2 = &assets.GetContext();
		asset2::SceneExtention::Register(engine.context);
		Weather::Register(engine.context);
		Grid::Register(engine.context);
		Fog::Register(engine.context);
		// The first layer type of the family takes the next index after it.
		EXPECT_EQ(Fog::GetStaticType(), Grid::GetStaticType() + 1);
		EXPECT_EQ(Grid::GetStaticType(), Grid::GetStaticType());
		ASSERT_EQ(engine.sceneManager.GetExtentionDeclarations().Size(), 2u);
		EXPECT_TRUE(engine.sceneManager.GetExtentionDeclarations()[1]->SavesExternal());
		ASSERT_EQ(engine.sceneManager.GetLayerExtentionDeclarations().Size(), 2u);

		const Game game(u"Scenes");
		Scene scene(u"Town", u"Scenes/Town.vscene2");
		engine.sceneManager.InitScene(scene, game, engine.context);
		Weather& weather = Weather::Get(scene);
		EXPECT_EQ(weather.GetScene(), &scene);
		EXPECT_EQ(weather.GetGame(), &game);
		EXPECT_EQ(Weather::GetSafe(static_cast<const Scene*>(nullptr)), nullptr);

		SceneLayer& ground = scene.AddLayer(engine.sceneManager.CreateSceneLayer(scene, game, u"Ground", engine.context));
		SceneLayer& sky = scene.AddLayer(engine.sceneManager.CreateSceneLayer(scene, game, u"Sky", engine.context));
		EXPECT_EQ(Grid::Get(ground).GetLayer(), &ground);
		EXPECT_EQ(Grid::Get(ground).m_pSetupGame, &game);
		EXPECT_EQ(Grid::GetByName(scene, u"Sky"), &Grid::Get(sky));
		EXPECT_EQ(Grid::GetByName(scene, u"Water"), nullptr);
		std::vector<const Grid*> all;
		for (Grid& grid : Grid::GetAll(scene))
			all.push_back(&grid);
		EXPECT_EQ(all, (std::vector<const Grid*>{&Grid::Get(ground), &Grid::Get(sky)}));

		// Identity, not name: another layer called "Ground" is not the same layer.
		const SceneLayer namesake(scene, u"Ground");
		EXPECT_TRUE(Grid::Get(ground).BelongsToLayer(ground));
		EXPECT_FALSE(Grid::Get(ground).BelongsToLayer(namesake));

		// Through a running scene's context.
		const SceneRuntime runtime(scene, true);
		const GameRuntime gameRuntime(game);
		const SceneContext context(GameContext(&engine.context, &gameRuntime), &runtime);
		EXPECT_EQ(&Weather::Get(context), &weather);
		EXPECT_EQ(Weather::GetSafe(context), &weather);
		EXPECT_EQ(Weather::GetSafe(SceneContext(GameContext(&engine.context, nullptr), &runtime)), nullptr);
	}

	TEST(SceneExtentionTest, ChangingTheSceneShowsTheNewOneWhileTheOldIsStored)
	{
		Weather weather;
		const Scene first(u"First", u"");
		const Scene second(u"Second", u"");
		weather.SetScene(first);
		weather.SetScene(second);
		ASSERT_EQ(weather.m_changes.size(), 2u);
		EXPECT_EQ(weather.m_changes[0], std::make_pair(static_cast<const Scene*>(nullptr), &first));
		EXPECT_EQ(weather.m_changes[1], std::make_pair(&first, &second));
		EXPECT_EQ(weather.GetScene(), &second);
	}
}
