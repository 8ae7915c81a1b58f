#include "engine/Game/SceneGameSystem.h"

#include "engine/Core/BaseContext.h"
#include "engine/Game/GlobalLayer.h"
#include "engine/Game/Scene.h"
#include "engine/Game/SceneLayer.h"
#include "engine/Game/SceneManager.h"
#include "engine/Game/ScenePlayerSystem.h"
#include "engine/Game/SceneRuntime.h"
#include "engine/Input/Context.h"
#include "engine/Input/Module.h"
#include "engine/Input/RawState.h"
#include "engine/Player/PlayerContext.h"
#include "sdk/System/Exception.h"
#include "sdk/System/StringConversion.h"
#include "tests/engine/Api/EngineTestSupport.h"
#include "tests/engine/Game/SceneStackTestSupport.h"
#include "tests/engine/Game/SceneTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace vl;
using namespace vl::game;
using vl::test::game::probeCalls;
using vl::test::game::SceneGame;
using vl::test::game::takeCalls;
using vl::test::game::takeLayerCalls;
using Calls = std::vector<std::string>;

namespace
{
	// What the two signals announce, as "activated Town", "changed Town", "changed null".
	struct SignalLog
	{
		explicit SignalLog(SceneGameSystem& scenes)
		{
			scenes.onSceneActivated.Bind(core::bind<&SignalLog::OnActivated>(this));
			scenes.onRuntimeChanged.Bind(core::bind<&SignalLog::OnChanged>(this));
		}
		void OnActivated(const SceneRuntime& runtime) { calls.push_back("activated " + sys::toUtf8(runtime.GetScene().GetName())); }
		void OnChanged(const SceneRuntime* runtime)
		{
			calls.push_back("changed " + (runtime ? sys::toUtf8(runtime->GetScene().GetName()) : std::string("null")));
		}
		// The calls so far; the log starts anew.
		Calls Take() { return std::exchange(calls, {}); }

		Calls calls;
	};

	Calls passes(const std::string& scene)
	{
		return {scene + ".PrepareUpdate", scene + ".PreUpdate", scene + ".Update", scene + ".PostUpdate"};
	}

	Calls started(const std::string& scene)
	{
		return {scene + ".PreStart", scene + ".PrepareStart", scene + ".Start", scene + ".OnEnable(true)"};
	}

	Calls ended(const std::string& scene)
	{
		return {scene + ".OnDisable(true)", scene + ".End", scene + ".deleted"};
	}

	Calls concatCalls(std::initializer_list<Calls> parts)
	{
		Calls result;
		for (const Calls& part : parts)
			result.insert(result.end(), part.begin(), part.end());
		return result;
	}

	class SceneStackTest : public ::testing::Test
	{
	protected:
		SceneGame m_game;
		SceneGameSystem& m_scenes = *m_game.m_pScenes;
		SceneManager& m_manager = m_game.m_engine.sceneManager;
		Scene& m_town = m_game.AddScene(0x10, u"Town", {u"Water", u"Fog", u"Ruins"});
		Scene& m_cave = m_game.AddScene(0x20, u"Cave", {u"Moss"});
		Scene& m_dock = m_game.AddScene(0x30, u"Dock");
	};

	TEST_F(SceneStackTest, RequestsWaitForTheNextPrepareUpdateAndTheChangingTickRunsNoPasses)
	{
		SignalLog signals(m_scenes);
		m_scenes.ActivateAndStart(m_town);
		EXPECT_EQ(takeCalls(), started("Town"));
		EXPECT_EQ(signals.Take(), (Calls{"activated Town", "changed Town"}));
		m_game.Tick();
		EXPECT_EQ(takeCalls(), passes("Town"));

		// Only the last request counts; nothing happens before the next tick.
		m_scenes.ActivateScene(m_dock);
		m_scenes.ActivateScene(m_cave);
		EXPECT_TRUE(m_scenes.IsTransitioning());
		EXPECT_EQ(m_scenes.GetActiveScene(), &m_town);
		EXPECT_TRUE(takeCalls().empty());

		m_game.Tick();
		EXPECT_EQ(takeCalls(), concatCalls({ended("Town"), started("Cave")}));
		EXPECT_EQ(signals.Take(), (Calls{"changed null", "activated Cave", "changed Cave"}));
		EXPECT_FALSE(m_scenes.IsTransitioning());
		EXPECT_EQ(m_scenes.GetActiveScene(), &m_cave);
		EXPECT_TRUE(m_scenes.GetActiveSceneRuntime()->IsPrimary());
		EXPECT_FALSE(m_town.IsLoaded());
		EXPECT_FALSE(m_dock.IsLoaded());
		EXPECT_EQ(m_manager.GetUseCount(m_cave), 1);

		m_game.Tick();
		EXPECT_EQ(takeCalls(), passes("Cave"));
	}

	TEST_F(SceneStackTest, ActivatingTheActiveSceneIsIgnoredWhileReloadingMakesItAnew)
	{
		SignalLog signals(m_scenes);
		m_scenes.ActivateAndStart(m_town);
		const SceneRuntime* first = m_scenes.GetActiveSceneRuntime();
		signals.Take();
		takeCalls();

		m_scenes.ActivateScene(m_town);
		EXPECT_FALSE(m_scenes.IsTransitioning());
		m_game.Tick();
		EXPECT_EQ(m_scenes.GetActiveSceneRuntime(), first);
		takeCalls();

		test::game::sceneEvents().clear();
		m_scenes.ActivateOrReloadScene(m_town);
		m_game.Tick();
		// The new runtime may take the freed one's address: the old one's end
		// and the new one's start show that it was made anew.
		EXPECT_NE(m_scenes.GetActiveSceneRuntime(), nullptr);
		EXPECT_EQ(takeCalls(), concatCalls({ended("Town"), started("Town")}));
		EXPECT_EQ(signals.Take(), (Calls{"changed null", "activated Town", "changed Town"}));
		// Unloaded with its last user, then read again.
		const Calls& events = test::game::sceneEvents();
		EXPECT_NE(std::find(events.begin(), events.end(), "Chest OnUnload Town"), events.end());
		EXPECT_EQ(std::count(events.begin(), events.end(), "Chest OnPostLoad Town"), 1);
		EXPECT_EQ(m_manager.GetUseCount(m_town), 1);
	}

	TEST_F(SceneStackTest, PushSuspendsTheActiveRuntimeAndPopResumesIt)
	{
		SignalLog signals(m_scenes);
		m_scenes.ActivateAndStart(m_town);
		SceneRuntime* town = m_scenes.GetActiveSceneRuntime();
		EXPECT_TRUE(m_game.m_pSaves->CanSave());
		signals.Take();
		takeCalls();

		m_scenes.PushScene(m_cave);
		m_game.Tick();
		EXPECT_EQ(takeCalls(), concatCalls({{"Town.OnDisable(false)"}, started("Cave")}));
		EXPECT_EQ(signals.Take(), (Calls{"activated Cave", "changed Cave"}));
		EXPECT_EQ(m_scenes.GetActiveScene(), &m_cave);
		EXPECT_FALSE(m_scenes.GetActiveSceneRuntime()->IsPrimary());
		EXPECT_TRUE(m_scenes.HasSceneOnStack());
		EXPECT_TRUE(m_scenes.HasSpecificSceneOnStack(m_town));
		EXPECT_FALSE(m_scenes.HasSpecificSceneOnStack(m_cave));
		EXPECT_EQ(m_scenes.GetFirstActiveScene(), &m_town);
		EXPECT_EQ(m_scenes.GetFirstActiveSceneRuntime(), town);
		EXPECT_EQ(m_scenes.TryGetRuntimeForScene(m_town), town);
		EXPECT_EQ(m_scenes.TryGetRuntimeForScene(m_dock), nullptr);
		EXPECT_TRUE(m_town.IsLoaded());
		// Saving with a stacked scene is refused.
		EXPECT_EQ(m_game.m_pSaves->CheckCanSave(), SceneGameSystem::STACK_SAVE_ERROR);
		EXPECT_EQ(SceneGameSystem::STACK_SAVE_ERROR.Size(), 105u);
		EXPECT_FALSE(m_game.m_pSaves->CanSave());

		// The suspended runtime gets no passes.
		m_game.Tick();
		EXPECT_EQ(takeCalls(), passes("Cave"));

		m_scenes.PopScene();
		m_game.Tick();
		EXPECT_EQ(takeCalls(), concatCalls({ended("Cave"), {"Town.OnEnable(false)"}}));
		EXPECT_EQ(signals.Take(), (Calls{"changed null", "changed Town"}));
		EXPECT_EQ(m_scenes.GetActiveSceneRuntime(), town);
		EXPECT_FALSE(m_scenes.HasSceneOnStack());
		EXPECT_FALSE(m_cave.IsLoaded());
		m_game.Tick();
		EXPECT_EQ(takeCalls(), passes("Town"));

		// A push applies to whichever scene is pending at the next tick.
		m_scenes.PushScene(m_cave);
		m_scenes.ActivateScene(m_dock);
		m_game.Tick();
		EXPECT_EQ(m_scenes.GetActiveScene(), &m_dock);
		EXPECT_TRUE(m_scenes.HasSpecificSceneOnStack(m_town));
		EXPECT_FALSE(m_cave.IsLoaded());
	}

	TEST_F(SceneStackTest, PoppingAnEmptyStackIsIgnoredWithAWarning)
	{
		const test::LogCapture log;
		// Without any scene, and with a scene but nothing stacked.
		m_scenes.PopScene();
		m_game.Tick();
		m_scenes.ActivateAndStart(m_town);
		takeCalls();
		m_scenes.PopScene();
		EXPECT_TRUE(m_scenes.IsTransitioning());
		m_game.Tick();

		EXPECT_FALSE(m_scenes.IsTransitioning());
		EXPECT_EQ(m_scenes.GetActiveScene(), &m_town);
		EXPECT_EQ(takeCalls(), passes("Town"));
		const Calls messages = log.Messages("GAME");
		EXPECT_EQ(std::count(messages.begin(), messages.end(), "Warning: Ignored a request to pop the scene stack, which holds no scene."), 2);
	}

	TEST_F(SceneStackTest, EndAndResetRemoveTheActiveAndOnlyTheTopStackedRuntime)
	{
		m_scenes.ActivateAndStart(m_town);
		m_scenes.PushScene(m_cave);
		m_game.Tick();
		m_scenes.PushScene(m_dock);
		m_game.Tick();
		m_scenes.ActivateLayer_Ev(m_game.Layer(m_town, u"Water"), true);
		SignalLog signals(m_scenes);
		takeCalls();

		m_scenes.Reset();
		EXPECT_EQ(takeCalls(), concatCalls({ended("Dock"), {"Cave.End", "Cave.deleted"}}));
		EXPECT_EQ(signals.Take(), (Calls{"changed null"}));
		EXPECT_EQ(m_scenes.GetActiveScene(), nullptr);
		EXPECT_FALSE(m_dock.IsLoaded());
		EXPECT_FALSE(m_cave.IsLoaded());
		EXPECT_TRUE(m_scenes.HasSpecificSceneOnStack(m_town));
		EXPECT_FALSE(m_scenes.IsSceneLayerActive(m_game.Layer(m_town, u"Water")));
		EXPECT_EQ(m_game.m_pSaves->CheckCanSave(), SceneGameSystem::STACK_SAVE_ERROR);

		// End tells no listener.
		m_scenes.End();
		EXPECT_EQ(takeCalls(), (Calls{"Town.End", "Town.deleted"}));
		EXPECT_TRUE(signals.Take().empty());
		EXPECT_FALSE(m_scenes.HasSceneOnStack());
		EXPECT_FALSE(m_town.IsLoaded());
		EXPECT_EQ(m_game.m_pSaves->CheckCanSave(), SceneGameSystem::NO_SCENE_SAVE_ERROR);
	}

	TEST_F(SceneStackTest, GameResetStartsTheStartSceneAtTheSaveSystemsNextPreUpdate)
	{
		const test::LogCapture log;
		m_scenes.ActivateStartScene();
		EXPECT_EQ(m_scenes.GetActiveScene(), nullptr);
		EXPECT_EQ(log.Messages("GAME"), (Calls{"Error: The project 'Orsolund' names no start scene to activate."}));

		m_game.m_pSceneSettings->SetStartScene(&m_town);
		m_scenes.ActivateAndStart(m_cave);
		m_scenes.ActivateLayer_Ev(m_game.Layer(m_cave, u"Moss"), true);
		takeCalls();
		m_scenes.ResetGame();
		EXPECT_TRUE(m_game.m_pSaves->IsResetPending());
		EXPECT_EQ(m_scenes.GetActiveScene(), &m_cave);

		m_game.Tick();
		EXPECT_FALSE(m_game.m_pSaves->IsResetPending());
		EXPECT_EQ(m_scenes.GetActiveScene(), &m_town);
		EXPECT_TRUE(m_scenes.GetActiveSceneRuntime()->IsStarted());
		EXPECT_FALSE(m_cave.IsLoaded());
		EXPECT_FALSE(m_scenes.IsSceneLayerActive(m_game.Layer(m_cave, u"Moss")));
		const Calls calls = takeCalls();
		EXPECT_NE(std::find(calls.begin(), calls.end(), "Cave.deleted"), calls.end());
		EXPECT_NE(std::find(calls.begin(), calls.end(), "Town.Start"), calls.end());
	}

	TEST_F(SceneStackTest, ScriptLayerChangesReachTheRunningScenesSystemsAtTheNextPrepareUpdate)
	{
		m_scenes.ActivateAndStart(m_town);
		takeCalls();
		EXPECT_TRUE(m_scenes.GetActiveLayers(m_town).IsEmpty());

		// Ruins has order 2, Water order 0: the table keeps layer order.
		m_scenes.ActivateLayer_Ev(m_game.Layer(m_town, u"Ruins"), true);
		m_scenes.ToggleLayer(m_game.Layer(m_town, u"Water"));
		const auto active = m_scenes.GetActiveLayers(m_town);
		ASSERT_EQ(active.Size(), 2u);
		EXPECT_EQ(active[0].first->GetName(), u"Water");
		EXPECT_TRUE(active[0].second);
		EXPECT_EQ(active[1].first->GetName(), u"Ruins");
		EXPECT_TRUE(probeCalls().empty());

		m_game.Tick();
		EXPECT_EQ(probeCalls(), concatCalls({{"Town.Layers Water+ Ruins+"}, passes("Town")}));
		EXPECT_FALSE(m_scenes.GetActiveLayers(m_town)[0].second);
		probeCalls().clear();
		// Nothing changed, nothing handed over.
		m_game.Tick();
		EXPECT_TRUE(takeLayerCalls().empty());

		m_scenes.ToggleLayer(m_game.Layer(m_town, u"Water"));
		m_game.Tick();
		EXPECT_EQ(takeLayerCalls(), (Calls{"Town.Layers Ruins-"}));

		// The direct path hands the set over at once, unflagged.
		m_scenes.ActivateLayerDirect(m_game.Layer(m_town, u"Fog"), true);
		EXPECT_EQ(takeLayerCalls(), (Calls{"Town.Layers Fog- Ruins-"}));
	}

	TEST_F(SceneStackTest, LayersOfASceneThatDoesNotRunReachItsSystemsWhenItStarts)
	{
		m_scenes.ActivateAndStart(m_town);
		m_scenes.ActivateLayer_Ev(m_game.Layer(m_cave, u"Moss"), true);
		EXPECT_TRUE(m_scenes.IsSceneLayerActive(m_game.Layer(m_cave, u"Moss")));
		probeCalls().clear();
		m_game.Tick();
		EXPECT_TRUE(takeLayerCalls().empty());

		// Handed over once, in the start's first phase, unflagged.
		m_scenes.ActivateScene(m_cave);
		m_game.Tick();
		const Calls calls = probeCalls();
		const auto layers = std::find(calls.begin(), calls.end(), "Cave.Layers Moss-");
		ASSERT_NE(layers, calls.end());
		EXPECT_LT(layers, std::find(calls.begin(), calls.end(), "Cave.PrepareStart"));
		EXPECT_EQ(takeLayerCalls().size(), 1u);
	}

	TEST_F(SceneStackTest, GlobalLayersSwitchTheirLayersInEveryScene)
	{
		GlobalLayer& night = m_game.m_pSceneSettings->AddGlobalLayer(u"Night");
		SceneLayer& lamps = m_town.AddLayer(m_manager.CreateSceneLayer(m_town, m_game.m_game, u"Lamps", m_game.m_engine.context));
		SceneLayer& torches = m_cave.AddLayer(m_manager.CreateSceneLayer(m_cave, m_game.m_game, u"Torches", m_game.m_engine.context));
		lamps.SetGlobalLayer(&night);
		torches.SetGlobalLayer(&night);
		m_scenes.ActivateAndStart(m_town);
		probeCalls().clear();

		m_scenes.ActivateGlobalLayer(night, true);
		EXPECT_TRUE(m_scenes.IsGlobalLayerActive(night));
		EXPECT_TRUE(m_scenes.IsSceneLayerActive(lamps));
		EXPECT_TRUE(m_scenes.IsSceneLayerActive(torches));
		m_game.Tick();
		EXPECT_EQ(takeLayerCalls(), (Calls{"Town.Layers Lamps-"}));
		m_scenes.ActivateGlobalLayer(night, true);
		m_game.Tick();
		EXPECT_TRUE(takeLayerCalls().empty());
		EXPECT_EQ(m_scenes.GetActiveLayers(m_cave).Size(), 1u);

		// Scripts cannot switch an attached layer, on or off.
		const test::LogCapture log;
		for (int attempt = 0; attempt < 2; ++attempt)
		{
			try
			{
				m_scenes.ToggleLayer(lamps);
				FAIL() << "no exception";
			}
			catch (const VLRuntimeError& error)
			{
				EXPECT_STREQ(error.what(), "Layer 'Town - Lamps' cannot be activated, as its global (with layer 'Night (0)')");
			}
			m_scenes.ActivateGlobalLayer(night, attempt == 1);
		}
		EXPECT_EQ(log.Messages("GAME").size(), 2u);
		EXPECT_EQ(log.Messages("GAME")[0], "Error: Layer 'Town - Lamps' cannot be activated, as its global (with layer 'Night (0)')");

		// Deactivating the scene's layers keeps those of active global layers, at once.
		m_scenes.ActivateLayer_Ev(m_game.Layer(m_town, u"Water"), true);
		probeCalls().clear();
		m_scenes.DeactivateLayers(m_town);
		EXPECT_EQ(takeLayerCalls(), (Calls{"Town.Layers Lamps-"}));

		// Switching the global layer off reaches the scene that does not run as well.
		m_scenes.ActivateGlobalLayer(night, false);
		EXPECT_FALSE(m_scenes.IsSceneLayerActive(torches));
		EXPECT_TRUE(m_scenes.GetActiveLayers(m_cave).IsEmpty());
		EXPECT_TRUE(m_scenes.GetActiveLayers(m_town).IsEmpty());
	}

	TEST_F(SceneStackTest, NonSerializableLayersLastOnlyWhileTheirSceneIsLoaded)
	{
		m_game.Layer(m_town, u"Fog").SetSerializable(false);
		m_game.Layer(m_cave, u"Moss").SetSerializable(false);
		m_scenes.ActivateAndStart(m_town);

		try
		{
			m_scenes.ActivateLayer_Ev(m_game.Layer(m_cave, u"Moss"), true);
			FAIL() << "no exception";
		}
		catch (const VLRuntimeError& error)
		{
			EXPECT_STREQ(error.what(), "Layer 'Cave - Moss' cannot be activated, as it is non-serializable, and its scene is not currently active.");
		}
		EXPECT_FALSE(m_scenes.IsSceneLayerActive(m_game.Layer(m_cave, u"Moss")));

		m_scenes.ActivateLayer_Ev(m_game.Layer(m_town, u"Fog"), true);
		m_scenes.ActivateLayer_Ev(m_game.Layer(m_town, u"Water"), true);
		m_scenes.ActivateScene(m_cave);
		m_game.Tick();
		EXPECT_FALSE(m_scenes.IsSceneLayerActive(m_game.Layer(m_town, u"Fog")));
		EXPECT_TRUE(m_scenes.IsSceneLayerActive(m_game.Layer(m_town, u"Water")));
	}

	TEST_F(SceneStackTest, F12DuringPlayAsksForAGameReset)
	{
		input::Module module;
		input::Context inputContext{module};
		m_game.m_engine.context.input = &inputContext;
		const player::PlayerContext player(GameContext(&m_game.m_engine.context, m_game.m_pRuntime.Get()), nullptr);
		m_game.m_pSceneSettings->SetStartScene(&m_town);

		ScenePlayerSystem system;
		system.Init(player);
		system.Init(player);
		EXPECT_EQ(module.onRawInput.Size(), 1u);
		// Its start activates the start scene at once.
		system.Start();
		EXPECT_EQ(m_scenes.GetActiveScene(), &m_town);

		const test::LogCapture log;
		input::RawState state;
		state.SetPressed(input::Keys::F11, true);
		module.onRawInput.Emit(state);
		EXPECT_FALSE(m_game.m_pSaves->IsResetPending());
		state.SetPressed(input::Keys::F12, true);
		module.onRawInput.Emit(state);
		EXPECT_TRUE(m_game.m_pSaves->IsResetPending());
		EXPECT_EQ(log.Messages("GAME"), (Calls{"Info: Resetting player due to user-request."}));
		module.onRawInput.Clear();
	}

	// The engine's loop runs the game's ticks on a clock that moves one
	// second after each frame's ticks; a frame adds at most 0.2 s, twelve
	// ticks. An activation sets the loop's accumulated time to one step: the
	// frame whose tick activates a scene ends with that tick, and the next
	// frame measures its time from the end of that one.
	TEST(SceneStackEngineTest, SceneActivationResetsTheLoopTimerToOneTimeStep)
	{
		const test::GameFolder& folder = test::GameFolder::Get();
		folder.WriteEngineData(0);
		test::EnginePointer engine = test::createEngine();
		test::FakeClock clock;
		api::EngineTestAccess::SetLoopClock(*engine, core::bind<&test::FakeClock::Now>(&clock));

		SceneGame game;
		game.m_engine.context.engine = engine.get();
		Scene& town = game.AddScene(0x10, u"Town");
		Scene& cave = game.AddScene(0x20, u"Cave");
		Scene& dock = game.AddScene(0x30, u"Dock");
		SceneGameSystem& scenes = *game.m_pScenes;

		// What the game asks for after the ticks of each frame.
		const std::vector<std::function<void()>> requests = {
			[&] { scenes.ActivateAndStart(town); },
			[] {},
			[&] { scenes.ActivateScene(cave); },
			[] {},
			[&] { scenes.PushScene(dock); },
			[] {},
			// A pop resumes a runtime without a reset.
			[&] { scenes.PopScene(); },
			[] {},
			[] {},
		};
		std::vector<int> ticks = {0};
		std::size_t frame = 0;
		test::HookState::s_hooks = {
			.run =
				[&](float)
			{
				requests[frame]();
				clock.now += 1.0;
				if (++frame == requests.size())
					return false;
				ticks.push_back(0);
				return true;
			},
			.tick =
				[&](float timeStep)
			{
				game.m_pRuntime->Update(timeStep);
				++ticks.back();
			},
		};
		{
			const file::WorkingDirectory bin = folder.EnterBin();
			engine->Run<test::HookState>();
		}
		test::HookState::s_hooks = {};
		EXPECT_EQ(ticks, (std::vector<int>{0, 1, 12, 1, 0, 1, 0, 12, 12}));
		EXPECT_EQ(scenes.GetActiveScene(), &cave);
	}
}
