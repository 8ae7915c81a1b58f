// Per-tick cost of the script sections: the game's section and one scene's
// section, each with one update handler that adds one to a static variable,
// driven through the script game and scene systems (pre-update and update),
// against starting the same two compiled handlers directly through the
// interpreter's entry operation.
//
// Both sides do the same script work: the same two handlers, each started
// once per tick (two starts per tick), on the same section memory. Each
// benchmark reports "runs_per_tick", read from the two counters the handlers
// add to, so a side that skipped or doubled a start would show it. The
// systems also put the timestep the update trigger hands its handlers on the
// script stack; the direct starts pass none (these handlers do not read it).
// BM_SectionsAgainstDirect times both sides in turn, a batch of ticks each per
// iteration (which goes first alternates, thread CPU time), so that both meet
// the same load of a shared machine; its counters are each side's time per
// tick and their ratio.

#include "tests/engine/Event/Integration/ScriptSectionTestSupport.h"
#include "tests/support/GameFillers.h"

#include "engine/Core/BaseContext.h"
#include "engine/Event/Context.h"
#include "engine/Event/Integration/BuiltinTriggers.h"
#include "engine/Event/Integration/EventGameSystem.h"
#include "engine/Event/Integration/EventSceneSystem.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Runtime/Interpreter.h"
#include "engine/Event/Runtime/RuntimeStorage.h"
#include "engine/Event/Runtime/StaticSectionObject.h"
#include "engine/Game/Game.h"
#include "engine/Game/GameRuntime.h"
#include "engine/Game/Scene.h"
#include "engine/Game/SceneRuntime.h"
#include "sdk/File/FileStream.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

using namespace vl;

namespace
{
	constexpr float BenchStep = 1.0f / 60.0f;

	void writeCountingHandler(event::BytecodeGenerator& writer, const event::StaticVariableOffset& counter, const event::StaticVariableOffset&)
	{
		writer.WriteLoadWord(event::TargetLocation(event::StaticLocation{&counter, 0}));
		writer.WritePushIntConst(1);
		writer.WriteAddInt();
		writer.WriteStoreWord(event::TargetLocation(event::StaticLocation{&counter, 0}));
		writer.WriteReturn();
	}

	// A game with its block "Game" and one running scene, each section with one counting update handler.
	struct SectionBenchWorld
	{
		SectionBenchWorld()
		{
			event::Registry::RegisterBlock(u"", u"");
			event::test::takeStaticTriggerTypes();
			eventContext.runtimeStorage = &storage;
			baseContext.event = &eventContext;
			scene.SetUID(0xBE);
			AddBlock(u"Game");
			AddBlock(game::makeSceneAssetBlockName(scene));
			storage.LinkBlocks();

			game::GameRuntime::Systems gameSystems;
			for (unsigned i = 0; i <= event::EventGameSystem::GetStaticType(); ++i)
			{
				if (i == event::EventGameSystem::GetStaticType())
					gameSystems.EmplaceBack(sys::makePointer<event::EventGameSystem>());
				else
					gameSystems.EmplaceBack(sys::makePointer<test::impl::FillerGameSystem>());
			}
			gameRuntime.SetSystems(std::move(gameSystems));
			gameSystem = &event::EventGameSystem::Get(gameRuntime);
			gameSystem->Init(game::GameContext(&baseContext, &gameRuntime));
			gameSystem->Start();

			game::SceneRuntime::Systems sceneSystems;
			for (unsigned i = 0; i <= event::EventSceneSystem::GetStaticType(); ++i)
			{
				if (i == event::EventSceneSystem::GetStaticType())
					sceneSystems.EmplaceBack(sys::makePointer<event::EventSceneSystem>());
				else
					sceneSystems.EmplaceBack(sys::makePointer<test::impl::FillerSceneSystem>());
			}
			sceneRuntime.SetGameContext(game::GameContext(&baseContext, &gameRuntime));
			sceneRuntime.SetSystems(std::move(sceneSystems));
			for (const sys::Pointer<game::BaseSceneSystem>& system : sceneRuntime.GetSystems())
			{
				system->SetScene(sceneRuntime);
				system->Init(sceneRuntime.GetContext());
			}
			sceneSystem = &event::EventSceneSystem::Get(sceneRuntime);
			sceneRuntime.Start();
		}

		~SectionBenchWorld()
		{
			sceneSystem->End();
			gameSystem->End();
			handlers.clear();
		}

		void AddBlock(std::u16string name)
		{
			event::RuntimeBlock& block = storage.AddBlock(std::move(name));
			const std::string data = event::test::sectionBlockData({.memory = 4});
			file::InFileStream stream{sys::StringView(data)};
			block.LoadBinary(stream);
			handlers.push_back(std::make_unique<event::test::SectionHandlers>(block));
			handlers.back()->Add(event::EventUpdateTrigger::GetTriggerType(), u"Counting", &writeCountingHandler);
		}

		event::CodeEntry UpdateEntry(sys::WStringView block) const
		{
			return storage.GetBlock(block).GetSectionData().GetStaticTriggers()[event::EventUpdateTrigger::GetTriggerType()][0];
		}

		// The sum of both sections' counters (wrapping, as the handlers' Int adds do).
		std::uint32_t CounterSum() const
		{
			std::uint32_t sum = 0;
			for (event::StaticSectionObject* section : {gameSystem->GetEvents().GetSection(), sceneSystem->GetEvents().GetSection()})
			{
				std::uint32_t counter;
				std::memcpy(&counter, section->GetMemory(), sizeof(counter));
				sum += counter;
			}
			return sum;
		}

		event::RuntimeStorage storage;
		event::Context eventContext;
		core::BaseContext baseContext;
		std::vector<std::unique_ptr<event::test::SectionHandlers>> handlers;
		game::Game gameDefinition{u"Bench"};
		game::GameRuntime gameRuntime{gameDefinition};
		game::Scene scene{u"Bench", u""};
		game::SceneRuntime sceneRuntime{scene, true};
		event::EventGameSystem* gameSystem = nullptr;
		event::EventSceneSystem* sceneSystem = nullptr;
	};

	SectionBenchWorld& sectionBenchWorld()
	{
		static SectionBenchWorld world;
		return world;
	}

	void reportRunsPerTick(benchmark::State& state, std::uint32_t runs)
	{
		state.counters["runs_per_tick"] = state.iterations() ? double(runs) / double(state.iterations()) : 0.0;
	}

	void BM_SectionsThroughTheSystems(benchmark::State& state)
	{
		SectionBenchWorld& world = sectionBenchWorld();
		const std::uint32_t before = world.CounterSum();
		for (auto _ : state)
		{
			world.gameSystem->PreUpdate(BenchStep);
			world.gameSystem->Update(BenchStep);
			world.sceneSystem->PreUpdate(BenchStep);
			world.sceneSystem->Update(BenchStep);
		}
		reportRunsPerTick(state, world.CounterSum() - before);
	}
	BENCHMARK(BM_SectionsThroughTheSystems);

	void BM_SameHandlersStartedDirectly(benchmark::State& state)
	{
		SectionBenchWorld& world = sectionBenchWorld();
		const event::CodeEntry game = world.UpdateEntry(u"Game");
		const event::CodeEntry scene = world.UpdateEntry(game::makeSceneAssetBlockName(world.scene));
		const std::uint32_t before = world.CounterSum();
		for (auto _ : state)
		{
			event::g_interpreter.Start(game, 0.0f, nullptr);
			event::g_interpreter.Start(scene, 0.0f, nullptr);
		}
		reportRunsPerTick(state, world.CounterSum() - before);
	}
	BENCHMARK(BM_SameHandlersStartedDirectly);

	double threadSeconds()
	{
		timespec now{};
		clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
		return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
	}

	void BM_SectionsAgainstDirect(benchmark::State& state)
	{
		// Enough ticks per batch that the clock reads cost nothing worth counting.
		constexpr int BatchTicks = 2000;
		SectionBenchWorld& world = sectionBenchWorld();
		const event::CodeEntry game = world.UpdateEntry(u"Game");
		const event::CodeEntry scene = world.UpdateEntry(game::makeSceneAssetBlockName(world.scene));
		const auto throughSystems = [&]
		{
			for (int tick = 0; tick < BatchTicks; ++tick)
			{
				world.gameSystem->PreUpdate(BenchStep);
				world.gameSystem->Update(BenchStep);
				world.sceneSystem->PreUpdate(BenchStep);
				world.sceneSystem->Update(BenchStep);
			}
		};
		const auto direct = [&]
		{
			for (int tick = 0; tick < BatchTicks; ++tick)
			{
				event::g_interpreter.Start(game, 0.0f, nullptr);
				event::g_interpreter.Start(scene, 0.0f, nullptr);
			}
		};
		const std::uint32_t before = world.CounterSum();
		double systemsTime = 0.0;
		double directTime = 0.0;
		bool systemsFirst = true;
		for (auto _ : state)
		{
			const double start = threadSeconds();
			systemsFirst ? throughSystems() : direct();
			const double middle = threadSeconds();
			systemsFirst ? direct() : throughSystems();
			const double end = threadSeconds();
			systemsTime += systemsFirst ? middle - start : end - middle;
			directTime += systemsFirst ? end - middle : middle - start;
			systemsFirst = !systemsFirst;
			state.SetIterationTime(end - start);
		}
		const double ticks = static_cast<double>(state.iterations()) * BatchTicks;
		state.counters["runs_per_tick"] = ticks > 0 ? double(world.CounterSum() - before) / (2.0 * ticks) : 0.0;
		state.counters["systems_ns"] = ticks > 0 ? systemsTime * 1e9 / ticks : 0.0;
		state.counters["direct_ns"] = ticks > 0 ? directTime * 1e9 / ticks : 0.0;
		state.counters["ratio"] = directTime > 0 ? systemsTime / directTime : 0.0;
	}
	BENCHMARK(BM_SectionsAgainstDirect)->UseManualTime()->Unit(benchmark::kMicrosecond);
}
