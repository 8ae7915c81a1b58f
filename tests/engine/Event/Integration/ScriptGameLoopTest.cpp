// The game's script section and the scene sections with the game loop of a
// real engine on a fake clock: a game block ("Game") and two scene blocks
// whose static trigger handlers are compiled to machine code when the player
// links the blocks. Their handlers record what runs; each frame of the loop
// runs exactly one tick, after which the test's step for that frame runs.

#include "tests/engine/Api/EngineTestSupport.h"
#include "tests/engine/Event/Integration/ScriptSectionTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestSupport.h"

#include "engine/Asset2/Context.h"
#include "engine/Asset2/IO.h"
#include "engine/Core/BaseContext.h"
#include "engine/Event/Context.h"
#include "engine/Event/Integration/BuiltinTriggers.h"
#include "engine/Event/Integration/EventGameSystem.h"
#include "engine/Event/Integration/EventSceneSystem.h"
#include "engine/Event/Integration/GameExtension.h"
#include "engine/Event/Integration/PlayerSystem.h"
#include "engine/Event/Integration/SceneExtension.h"
#include "engine/Event/Runtime/Interpreter.h"
#include "engine/Event/Runtime/RuntimeVariable.h"
#include "engine/Event/Runtime/StackOverflowException.h"
#include "engine/Event/Runtime/StaticSectionObject.h"
#include "engine/Game/Context.h"
#include "engine/Game/Game.h"
#include "engine/Game/GameManager.h"
#include "engine/Game/GameRuntime.h"
#include "engine/Game/BaseGameExtention.h"
#include "engine/Game/Scene.h"
#include "engine/Game/SceneGameSystem.h"
#include "engine/Game/SceneManager.h"
#include "engine/Game/SceneRuntime.h"
#include "engine/Game/SceneStorage.h"
#include "engine/Player/Context.h"
#include "engine/Player/PlayerGameSystem.h"
#include "engine/Player/PlayerRegistry.h"
#include "engine/Player/PlayerRuntime.h"
#include "sdk/File/FileStream.h"
#include "sdk/File/SystemPath.h"
#include "sdk/System/StringConversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vl::event
{
	namespace
	{
		constexpr float LoopStep = 0.0625f;
		constexpr std::uint64_t TownUID = 0x70;
		constexpr std::uint64_t CaveUID = 0xCA;
		// The game section's second word: the condition its waiting init handler waits for.
		constexpr std::uint32_t GateOffset = test::SectionCounterOffset + 4;

		std::vector<std::string> s_loopMarks;
		std::set<int> s_failingHandlers;

		std::string loopSceneNameAt(const char* address)
		{
			const game::Scene* scene;
			std::memcpy(&scene, address, sizeof(scene));
			return sys::toUtf8(scene->GetName());
		}

		// What handler `Code` saw: the changed trigger's scene and flag, the update trigger's timestep.
		template <int Code>
		void loopMark(const ExecutionState& state)
		{
			static const char* const names[] = {"", "game.init", "game.changed", "game.update1", "game.update2", "game.update3", "game.unblocked",
				"game.saveLoaded", "town.init", "town.update", "town.saveLoaded", "cave.init", "cave.update", "town.init2", "dock.init"};
			std::string mark = names[Code];
			const char* inputs = state.pFrame + 8;
			if (Code == 2)
			{
				std::uint32_t primary;
				std::memcpy(&primary, inputs, 4);
				mark += " " + loopSceneNameAt(inputs + 4) + (primary ? " primary" : "");
			}
			else if (Code == 3 || Code == 5 || Code == 9 || Code == 12)
			{
				float dt;
				std::memcpy(&dt, inputs, 4);
				mark += " " + std::to_string(dt).substr(0, 6);
			}
			s_loopMarks.push_back(std::move(mark));
		}

		template <int Code>
		void loopFail(const ExecutionState&)
		{
			if (s_failingHandlers.contains(Code))
				throw std::runtime_error("planned failure");
		}

		template <int Code>
		test::SectionHandlers::Writer loopMarking()
		{
			return [](BytecodeGenerator& writer, const StaticVariableOffset&, const StaticVariableOffset&)
			{
				test::appendSectionNative(writer, &loopFail<Code>, "ScriptLoopFail" + std::to_string(Code));
				test::appendSectionNative(writer, &loopMark<Code>, "ScriptLoopMark" + std::to_string(Code));
				writer.WriteReturn();
			};
		}

		// Adds one to the counter, then marks.
		template <int Code>
		test::SectionHandlers::Writer loopCounting()
		{
			return [](BytecodeGenerator& writer, const StaticVariableOffset& counter, const StaticVariableOffset&)
			{
				writer.WriteLoadWord(TargetLocation(StaticLocation{&counter, 0}));
				writer.WritePushIntConst(1);
				writer.WriteAddInt();
				writer.WriteStoreWord(TargetLocation(StaticLocation{&counter, 0}));
				test::appendSectionNative(writer, &loopMark<Code>, "ScriptLoopMark" + std::to_string(Code));
				writer.WriteReturn();
			};
		}

		// Waits in static slot 0 until the section's gate word is set (as
		// BlockUntil compiles), then marks.
		void writeLoopGateWait(BytecodeGenerator& writer, const StaticVariableOffset& counter, const StaticVariableOffset& slots)
		{
			writer.WriteBeginYieldFrameStatic(StaticLocation{&slots, 0}, 8);
			const Label& retry = writer.PlaceLabel(writer.AddFutureLabel(true));
			writer.WriteLoadWord(TargetLocation(StaticLocation{&counter, 4}));
			writer.WriteYieldIfNot(retry);
			test::appendSectionNative(writer, &loopMark<6>, "ScriptLoopMark6");
			writer.WriteReturn();
		}

		std::int32_t loopSectionWord(const StaticSectionObject* section, std::uint32_t offset)
		{
			std::int32_t value;
			std::memcpy(&value, reinterpret_cast<const char*>(section) + offset, 4);
			return value;
		}

		std::vector<std::string> takeLoopMarks() { return std::exchange(s_loopMarks, {}); }

		// One engine, a game of three script blocks and, while it runs, a
		// player. Steps run one per frame, after that frame's tick.
		class ScriptGameLoopTest : public ::testing::Test
		{
		protected:
			using Step = std::function<void()>;

			void SetUp() override
			{
				s_loopMarks.clear();
				s_failingHandlers.clear();
				m_folder = std::make_unique<vl::test::TempDir>();
			}

			// Runs the engine: the first frame builds the game, then one step per frame.
			void Run(std::vector<Step> steps)
			{
				vl::test::GameFolder::Get().WriteEngineData(0);
				vl::test::EnginePointer engine = vl::test::createEngine();
				vl::test::FakeClock clock;
				api::EngineTestAccess::SetLoopClock(*engine, core::bind<&vl::test::FakeClock::Now>(&clock));
				std::size_t frame = 0;
				vl::test::HookState::s_hooks = {
					.constructed = [&](const core::BaseContext& context, api::BaseEngine&) { m_pContext = &context; },
					.run =
						[&](float)
					{
						if (frame == 0)
							BuildGame();
						else if (frame <= steps.size())
							steps[frame - 1]();
						// Exactly one tick in the next frame.
						clock.now += LoopStep;
						if (++frame <= steps.size())
							return true;
						DropGame();
						return false;
					},
					.tick =
						[&](float timeStep)
					{
						if (!m_pPlayer)
							return;
						m_pPlayer->Update(timeStep);
						++m_ticks;
					},
				};
				// The game goes before the engine whose services it uses, also when a step failed.
				struct GameDropper
				{
					ScriptGameLoopTest* test;
					~GameDropper() { test->DropGame(); }
				} dropper{this};
				const file::WorkingDirectory bin = vl::test::GameFolder::Get().EnterBin();
				engine->Run<vl::test::HookState>();
			}

			void BuildGame()
			{
				const core::BaseContext& context = *m_pContext;
				m_pGame = std::make_unique<game::Game>(u"ScriptLoop", file::fromFsPath(m_folder->Path()) + u"\\", true);
				for (const bool preConstruction : {true, false})
				{
					game::GameManager::Extentions extentions = context.game->gameManager.CreateExtentions(context, preConstruction);
					for (const sys::Pointer<game::BaseGameExtention>& extention : extentions)
						extention->SetGame(*m_pGame);
					m_pGame->AddExtentions(std::move(extentions));
				}

				// "Game": counter and gate, one static yield slot.
				GameExtension& project = GameExtension::Get(*m_pGame);
				const std::string nothing;
				file::InFileStream before(sys::StringView(nothing), false);
				project.OnPreLoadBinary(before);
				const std::string gameData = test::sectionBlockData({.memory = 8, .yieldSlots = 1});
				file::InFileStream gameStream{sys::StringView(gameData)};
				project.OnPostLoadBinary(gameStream);
				m_pGameBlock = project.GetBlock();
				m_pGameHandlers = std::make_unique<test::SectionHandlers>(*m_pGameBlock);
				m_pGameHandlers->Add(EventInitTrigger::GetTriggerType(), u"GameInit", loopMarking<1>());
				m_pGameHandlers->Add(EventInitTrigger::GetTriggerType(), u"GameWait", &writeLoopGateWait, true);
				m_pGameHandlers->Add(EventSceneChangedTrigger::GetTriggerType(), u"GameChanged", loopMarking<2>());
				m_pGameHandlers->Add(EventUpdateTrigger::GetTriggerType(), u"GameUpdate1", loopCounting<3>());
				m_pGameHandlers->Add(EventUpdateTrigger::GetTriggerType(), u"GameUpdate2", loopMarking<4>());
				m_pGameHandlers->Add(EventUpdateTrigger::GetTriggerType(), u"GameUpdate3", loopMarking<5>());
				m_pGameHandlers->Add(EventSaveLoadedTrigger::GetTriggerType(), u"GameLoaded", loopMarking<7>());

				// "Town" with a counter; "Cave" without static content but with an init handler.
				m_pTown = &AddScene(TownUID, u"Town", {.memory = 4, .sceneTables = true});
				m_pTownHandlers = std::make_unique<test::SectionHandlers>(*SceneExtension::Get(*m_pTown).GetBlock());
				m_pTownHandlers->Add(EventInitTrigger::GetTriggerType(), u"TownInit", loopMarking<8>());
				m_pTownHandlers->Add(EventInitTrigger::GetTriggerType(), u"TownInit2", loopMarking<13>());
				m_pTownHandlers->Add(EventUpdateTrigger::GetTriggerType(), u"TownUpdate", loopCounting<9>());
				m_pTownHandlers->Add(EventSaveLoadedTrigger::GetTriggerType(), u"TownLoaded", loopMarking<10>());
				m_pCave = &AddScene(CaveUID, u"Cave", {.memory = 0, .sceneTables = true});
				m_pCaveHandlers = std::make_unique<test::SectionHandlers>(*SceneExtension::Get(*m_pCave).GetBlock());
				m_pCaveHandlers->Add(EventInitTrigger::GetTriggerType(), u"CaveInit", loopMarking<11>());
				m_pCaveHandlers->Add(EventUpdateTrigger::GetTriggerType(), u"CaveUpdate", loopMarking<12>());

				StartPlayer();
			}

			game::Scene& AddScene(std::uint64_t uid, std::u16string name, const test::SectionBlockSpec& spec)
			{
				const core::BaseContext& context = *m_pContext;
				auto scene = sys::makePointer<game::Scene>(std::move(name), u"");
				scene->SetUID(uid);
				game::Scene& stored = context.game->sceneStorage.AddScene(std::move(scene));
				context.game->sceneManager.InitScene(stored, *m_pGame, context);
				SceneExtension& extension = SceneExtension::Get(stored);
				extension.OnBeginLoad();
				m_vBlockData.push_back(test::sectionBlockData(spec));
				file::InFileStream stream{sys::StringView(m_vBlockData.back())};
				extension.OnPostLoadBinary(stream);
				context.game->sceneManager.OnNewScene(stored);
				stored.SetKeepLoaded(true);
				return stored;
			}

			// A player runtime (its script player system links the blocks), the
			// sections' saved "Counter" variables, then the start.
			void StartPlayer()
			{
				const core::BaseContext& context = *m_pContext;
				m_pPlayerOwner = context.player->registry->CreateRuntime(context, *m_pGame);
				m_pPlayer = m_pPlayerOwner.Get();
				player::PlayerGameSystem::Get(m_pPlayer->GetGameRuntime()).SetPlayerRuntime(*m_pPlayer);
				// Once: a section keeps the first variable of a name, and the blocks stay linked.
				if (m_vCounters.empty())
					for (RuntimeBlock* block : {m_pGameBlock, SceneExtension::Get(*m_pTown).GetBlock()})
					{
						m_vCounters.push_back(std::make_unique<RuntimeStaticVariable>(core::Variable::FromValue(std::int32_t(0)), block->GetId(),
							test::SectionCounterOffset, u"Counter"));
						block->GetSectionData().AddSerializableVariable(*m_vCounters.back());
					}
				m_pPlayer->Start();
				// The game's start gave the engine the game's time step.
				m_pContext->engine->SetTimeStep(LoopStep);
			}

			// The player no longer ticks; it is deleted with the game.
			void StopPlayer()
			{
				m_pPlayer = nullptr;
				if (m_pPlayerOwner)
					m_vEndedPlayers.push_back(std::move(m_pPlayerOwner));
			}

			void DropGame()
			{
				StopPlayer();
				m_vEndedPlayers.clear();
				if (!m_pGame)
					return;
				m_pGameHandlers.reset();
				m_pTownHandlers.reset();
				m_pCaveHandlers.reset();
				m_pDockHandlers.reset();
				const core::BaseContext& context = *m_pContext;
				for (game::Scene** scene : {&m_pTown, &m_pCave, &m_pDock})
				{
					if (!*scene)
						continue;
					(*scene)->SetKeepLoaded(false);
					context.game->sceneManager.UnloadScene(**scene);
					*scene = nullptr;
				}
				GameExtension::Get(*m_pGame).OnUnload();
				m_pGame.reset();
				m_vCounters.clear();
			}

			const game::GameRuntime& GameRuntime() const { return m_pPlayer->GetGameRuntime(); }
			game::SceneGameSystem& Scenes() const { return game::SceneGameSystem::Get(GameRuntime()); }
			EventGameSystem& Events() const { return EventGameSystem::Get(GameRuntime()); }
			EventSceneSystem& SceneEvents(const game::Scene& scene) const
			{
				return EventSceneSystem::Get(*Scenes().TryGetRuntimeForScene(scene));
			}
			const StaticSectionObject* GameSection() const { return Events().GetEvents().GetSection(); }
			const game::SceneContext* GameSectionContext() const { return &GameSection()->GetContext(); }
			std::u16string SaveFile() const { return file::fromFsPath(m_folder->Path() / "Slot.vsave2"); }
			std::string SavedText() const
			{
				std::ifstream file(m_folder->Path() / "Slot.vsave2");
				std::stringstream text;
				text << file.rdbuf();
				return text.str();
			}
			// The lines logged under "EVENT" at the error level since the capture began.
			std::vector<std::string> LoggedErrors() const
			{
				std::vector<std::string> errors;
				for (const vl::test::LoggedEntry& entry : m_log->Entries())
					if (entry.module == "EVENT" && entry.type == sys::LogType::Error)
						errors.push_back(entry.message);
				return errors;
			}

			std::unique_ptr<vl::test::TempDir> m_folder;
			const core::BaseContext* m_pContext = nullptr;
			std::unique_ptr<game::Game> m_pGame;
			RuntimeBlock* m_pGameBlock = nullptr;
			game::Scene* m_pTown = nullptr;
			game::Scene* m_pCave = nullptr;
			game::Scene* m_pDock = nullptr;
			std::unique_ptr<test::SectionHandlers> m_pDockHandlers;
			// Made after the player: a player system may take the log's hook at its start.
			std::optional<vl::test::LogCapture> m_log;
			std::vector<std::string> m_vBlockData;
			std::unique_ptr<test::SectionHandlers> m_pGameHandlers;
			std::unique_ptr<test::SectionHandlers> m_pTownHandlers;
			std::unique_ptr<test::SectionHandlers> m_pCaveHandlers;
			std::vector<std::unique_ptr<RuntimeStaticVariable>> m_vCounters;
			sys::Pointer<player::PlayerRuntime> m_pPlayerOwner;
			player::PlayerRuntime* m_pPlayer = nullptr;
			// Ended players wait for the loop's end: the scene player system leaves its input action behind.
			std::vector<sys::Pointer<player::PlayerRuntime>> m_vEndedPlayers;
			// Ticks run so far; a frame after a scene change may run none.
			int m_ticks = 0;
		};
	}

	TEST_F(ScriptGameLoopTest, ScenesFireTheStartTriggersInOrderAndEveryTickUpdatesTheRunningSections)
	{
		const std::vector<std::string> gameTick = {"game.update1 0.0625", "game.update2", "game.update3 0.0625"};
		std::vector<std::string> townTick = gameTick;
		townTick.push_back("town.update 0.0625");
		int townTicks = 0;
		std::vector<Step> steps;
		steps.push_back(
			[&]
			{
				// The game section runs from the start, its init waits for the first scene.
				ASSERT_NE(GameSection(), nullptr);
				EXPECT_TRUE(Events().IsInitPending());
				EXPECT_EQ(GameSectionContext(), &Events().GetGameSceneContext());
				// The first tick ran before any scene: only the game section's update handlers, dt as their output.
				EXPECT_EQ(m_ticks, 1);
				EXPECT_EQ(takeLoopMarks(), gameTick);
				Scenes().ActivateAndStart(*m_pTown);
				EXPECT_EQ(takeLoopMarks(), (std::vector<std::string>{"game.init", "game.changed Town primary", "town.init", "town.init2"}));
				EXPECT_FALSE(Events().IsInitPending());
				EXPECT_EQ(GameSectionContext(), &SceneEvents(*m_pTown).GetContext());
				townTicks = -m_ticks;
			});
		steps.push_back(
			[&]
			{
				// Each tick: the game section first, then the scene's.
				ASSERT_EQ(m_ticks, 2);
				EXPECT_EQ(takeLoopMarks(), townTick);
				EXPECT_EQ(loopSectionWord(GameSection(), test::SectionCounterOffset), 2);
				EXPECT_EQ(loopSectionWord(SceneEvents(*m_pTown).GetEvents().GetSection(), test::SectionCounterOffset), 1);
				// The waiting init handler may go on from the next tick.
				std::int32_t open = 1;
				std::memcpy(reinterpret_cast<char*>(Events().GetEvents().GetSection()) + GateOffset, &open, 4);
			});
		steps.push_back(
			[&]
			{
				// Resumed in PreUpdate, before the update handlers.
				ASSERT_EQ(m_ticks, 3);
				std::vector<std::string> expected = {"game.unblocked"};
				expected.insert(expected.end(), townTick.begin(), townTick.end());
				EXPECT_EQ(takeLoopMarks(), expected);
				townTicks += m_ticks;
				Scenes().PushScene(*m_pCave);
			});
		steps.push_back(
			[&]
			{
				// The push's tick: only the changed and the new scene's init triggers fire, and
				// neither the covered scene nor the new one gets that tick's passes.
				ASSERT_EQ(m_ticks, 4);
				std::vector<std::string> expected = {"game.changed Cave", "cave.init"};
				expected.insert(expected.end(), gameTick.begin(), gameTick.end());
				EXPECT_EQ(takeLoopMarks(), expected);
				EXPECT_EQ(GameSectionContext(), &SceneEvents(*m_pCave).GetContext());
				// Without static content: no section object, and its update handlers never run.
				EXPECT_EQ(SceneEvents(*m_pCave).GetEvents().GetSection(), nullptr);
				EXPECT_TRUE(SceneEvents(*m_pCave).GetEvents().IsStarted());
			});
		steps.push_back(
			[&]
			{
				// Whatever ticks ran: the game section's only.
				const std::vector<std::string> marks = takeLoopMarks();
				for (std::size_t index = 0; index < marks.size(); ++index)
					EXPECT_EQ(marks[index], gameTick[index % gameTick.size()]);
				EXPECT_EQ(marks.size(), gameTick.size() * static_cast<std::size_t>(m_ticks - 4));
				Scenes().PopScene();
			});
		steps.push_back(
			[&]
			{
				// The ended scene gave the game scene context back, the uncovered one lent its own.
				EXPECT_EQ(GameSectionContext(), &SceneEvents(*m_pTown).GetContext());
				EXPECT_EQ(loopSectionWord(GameSection(), test::SectionCounterOffset), m_ticks);
				EXPECT_EQ(loopSectionWord(SceneEvents(*m_pTown).GetEvents().GetSection(), test::SectionCounterOffset), townTicks);
				EventSceneSystem& town = SceneEvents(*m_pTown);
				town.OnDisable(true);
				town.OnEnable(true);
				EXPECT_EQ(GameSectionContext(), &town.GetContext());
				town.OnDisable(false);
				EXPECT_EQ(GameSectionContext(), &Events().GetGameSceneContext());
				town.OnEnable(false);
				EXPECT_EQ(GameSectionContext(), &town.GetContext());
				takeLoopMarks();
			});
		Run(std::move(steps));
	}

	TEST_F(ScriptGameLoopTest, AScriptErrorInOneHandlerIsLoggedAndTheOthersRun)
	{
		char* stackBefore = nullptr;
		std::vector<Step> steps;
		steps.push_back(
			[&]
			{
				takeLoopMarks();
				m_log.emplace();
				// The game section's second update handler and the scene's first init handler fail.
				s_failingHandlers = {4, 8};
				stackBefore = g_interpreter.GetPrimaryStack().GetPosition();
				Scenes().ActivateAndStart(*m_pTown);
				EXPECT_EQ(takeLoopMarks(), (std::vector<std::string>{"game.init", "game.changed Town primary", "town.init2"}));
				const std::vector<std::string> errors = LoggedErrors();
				ASSERT_EQ(errors.size(), 1u);
				EXPECT_EQ(errors[0].rfind("Exception while executing trigger 'EventInitTrigger':\n\nplanned failure", 0), 0u) << errors[0];
				EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), stackBefore);
			});
		steps.push_back(
			[&]
			{
				EXPECT_EQ(takeLoopMarks(), (std::vector<std::string>{"game.update1 0.0625", "game.update3 0.0625", "town.update 0.0625"}));
				const std::vector<std::string> errors = LoggedErrors();
				ASSERT_EQ(errors.size(), 2u);
				EXPECT_EQ(errors[1].rfind("Exception while executing trigger 'EventUpdateTrigger(timestep)':\n\nplanned failure", 0), 0u) << errors[1];
				// Each handler's timestep is gone from the script stack, the failing one's too.
				EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), stackBefore);

				// Another error passes on: a timestep that does not fit on the script stack.
				Stack& stack = g_interpreter.GetPrimaryStack();
				char* const position = stack.GetPosition();
				stack.SetPosition(stack.GetTop() - Stack::DEFAULT_SIZE + 2);
				EXPECT_THROW(Events().Update(LoopStep), StackOverflowException);
				stack.SetPosition(position);
				EXPECT_TRUE(takeLoopMarks().empty());
				EXPECT_EQ(LoggedErrors().size(), 2u);
				m_log.reset();
			});
		Run(std::move(steps));
	}

	TEST_F(ScriptGameLoopTest, SaveGamesKeepTheSectionVariablesAndTheirLoadFiresSaveLoadedOnTheGameSectionOnly)
	{
		const auto counters = [&] {
			return std::make_pair(loopSectionWord(GameSection(), test::SectionCounterOffset),
				loopSectionWord(SceneEvents(*m_pTown).GetEvents().GetSection(), test::SectionCounterOffset));
		};
		const auto contains = [](const std::vector<std::string>& marks, const std::string& mark)
		{ return std::find(marks.begin(), marks.end(), mark) != marks.end(); };
		int ticksAtLoad = 0;
		std::vector<Step> steps;
		steps.push_back([&] { Scenes().ActivateAndStart(*m_pTown); });
		steps.push_back([] {});
		steps.push_back(
			[&]
			{
				// Three ticks of the game section, two of the scene's.
				EXPECT_EQ(counters(), std::make_pair(3, 2));
				GameRuntime().SaveState(SaveFile());
				const std::string saved = SavedText();
				const std::size_t events = saved.find("Events:");
				ASSERT_NE(events, std::string::npos) << saved;
				const std::string scripts = saved.substr(events);
				for (const char* part : {"Game:", "Scene_0000000000000070:", "StaticSection:", "Counter"})
					EXPECT_NE(scripts.find(part), std::string::npos) << part << "\n" << saved;
				takeLoopMarks();
			});
		steps.push_back(
			[&]
			{
				EXPECT_EQ(counters(), std::make_pair(4, 3));
				// Loading resets the sections; the game's init does not fire again.
				ASSERT_TRUE(GameRuntime().LoadState(SaveFile(), true, true));
				EXPECT_EQ(counters(), std::make_pair(3, 2));
				const std::vector<std::string> marks = takeLoopMarks();
				EXPECT_FALSE(contains(marks, "game.init"));
				EXPECT_EQ(std::count(marks.begin(), marks.end(), "game.saveLoaded"), 1);
				EXPECT_FALSE(contains(marks, "town.saveLoaded"));
				EXPECT_TRUE(contains(marks, "town.init"));
			});
		steps.push_back(
			[&]
			{
				// A later run of the same game: a new game runtime loads the save.
				StopPlayer();
				takeLoopMarks();
				StartPlayer();
				EXPECT_EQ(loopSectionWord(GameSection(), test::SectionCounterOffset), 0);
				ASSERT_TRUE(GameRuntime().LoadState(SaveFile(), true, true));
				EXPECT_EQ(counters(), std::make_pair(3, 2));
				const std::vector<std::string> marks = takeLoopMarks();
				// The first scene start of this game system fires its init before the loaded trigger.
				EXPECT_EQ(std::count(marks.begin(), marks.end(), "game.init"), 1);
				EXPECT_EQ(std::count(marks.begin(), marks.end(), "game.saveLoaded"), 1);
				EXPECT_FALSE(contains(marks, "town.saveLoaded"));
				ticksAtLoad = m_ticks;
			});
		steps.push_back(
			[&]
			{
				const int ran = m_ticks - ticksAtLoad;
				EXPECT_EQ(counters(), std::make_pair(3 + ran, 2 + ran));
			});
		Run(std::move(steps));
	}

	TEST_F(ScriptGameLoopTest, ThePlayerLinksEveryBlockAtItsStartAndAfterEachBlockLoad)
	{
		std::vector<Step> steps;
		steps.push_back(
			[&]
			{
				// Linked by the player's start: the blocks have machine code.
				EXPECT_NE(m_pGameBlock->GetGeneratedCode(), nullptr);
				EXPECT_NE(SceneExtension::Get(*m_pTown).GetBlock()->GetGeneratedCode(), nullptr);
				asset2::IO& io = *m_pContext->asset2->io;
				const std::uint32_t connections = io.onBlockPostLoaded.Size();
				m_log.emplace();

				// A scene block that finishes loading later is linked then.
				m_pDock = &AddScene(0xD0C, u"Dock", {.memory = 4, .sceneTables = true});
				RuntimeBlock& dock = *SceneExtension::Get(*m_pDock).GetBlock();
				m_pDockHandlers = std::make_unique<test::SectionHandlers>(dock);
				m_pDockHandlers->Add(EventInitTrigger::GetTriggerType(), u"DockInit", loopMarking<14>());
				EXPECT_TRUE(dock.NeedsLink());
				io.NotifyBlockLoaded(dock.GetName());
				EXPECT_FALSE(dock.NeedsLink());
				EXPECT_NE(dock.GetGeneratedCode(), nullptr);

				// A second initialisation links again and keeps one connection.
				PlayerSystem& system = PlayerSystem::Get(*m_pPlayer);
				system.Init(player::PlayerContext(m_pPlayer->MakeGameContext(*m_pContext), m_pPlayer));
				EXPECT_EQ(io.onBlockPostLoaded.Size(), connections);
				std::vector<std::string> links;
				for (const std::string& message : m_log->Messages("EVENT"))
					if (message.rfind("Info: Done linking", 0) == 0)
						links.push_back(message.substr(0, message.find(',')));
				EXPECT_EQ(links, (std::vector<std::string>{"Info: Done linking 1 blocks", "Info: Done linking 0 blocks"}));
				m_log.reset();

				Scenes().ActivateAndStart(*m_pDock);
				EXPECT_EQ(takeLoopMarks().back(), "dock.init");
			});
		Run(std::move(steps));
	}
}
