// Entity scripts with the game loop: 10,000 entities of one prefab whose
// "EventTickTrigger" handler adds one to the entity's script variable.
// The figure to compare is BM_EntityTick (the scene's EventDataSystem fires
// "EventTickTrigger" on every entity: its Update pass alone) against
// BM_DirectHandlerStarts (the same compiled handler started on the same
// 10,000 script objects directly through Interpreter::Start in a loop).
// BM_EntityAllPasses adds the other two passes of a frame (PreUpdate resumes
// suspended frames, PostUpdate fires "EventPostUpdateTrigger"); the class here
// has neither, so they only walk the entities.
// BM_TickAgainstDirect times the two sides in turn in every iteration (thread CPU time) (which
// goes first alternates), so that both meet the same load of a shared machine;
// its counters are the time of each side per iteration and their ratio.
// Every benchmark checks that each entity's Count grew by one per pass: both
// sides run the handler on every object, nothing is skipped.

#include "tests/engine/Event/Integration/EntityScriptTestSupport.h"

#include "engine/Event/Runtime/Interpreter.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <vector>

using namespace vl;

namespace
{
	constexpr int BenchEntityCount = 10000;
	constexpr float BenchEntityStep = 1.0f / 60.0f;

	struct EntityBenchWorld
	{
		EntityBenchWorld()
		{
			ecs::EntityManager& manager = scene.Manager();
			for (int uid = 0; uid < BenchEntityCount; ++uid)
			{
				ecs::Entity& created = manager.CreateEntity(u"Ticker", uid, &prefab.Prefab(), 0);
				manager.PostCreateEntity(*manager.GetEntityByUID(created.GetUID()));
			}
			manager.UpdateRuntimeState();
			for (ecs::Entity& entity : manager.AllEntities())
			{
				entities.push_back(&entity);
				objects.push_back(&entity.GetPool().GetData<event::EventData>(entity).GetUnit().GetObject());
			}
		}

		event::test::EntityScriptCode code;
		event::test::EntityScriptPrefab prefab{u"Ticker", 0xB1, code, code.QuietTable()};
		event::test::EntityScriptGame game;
		event::test::EntityScriptScene scene{game, u"Field", 0xF1};
		std::vector<ecs::Entity*> entities;
		std::vector<event::RuntimeInstanceObject*> objects;
	};

	EntityBenchWorld& benchWorld()
	{
		static EntityBenchWorld world;
		return world;
	}

	// The sum of the handler's variable over all objects.
	std::int64_t benchCountSum(const EntityBenchWorld& world)
	{
		std::int64_t sum = 0;
		for (const event::RuntimeInstanceObject* object : world.objects)
			sum += *reinterpret_cast<const std::int32_t*>(object->GetVariableData());
		return sum;
	}

	// Fails the benchmark unless the handler ran once per entity in each of the passes.
	void checkBenchRuns(benchmark::State& state, const EntityBenchWorld& world, std::int64_t before, std::int64_t passes)
	{
		if (benchCountSum(world) - before != passes * BenchEntityCount)
			state.SkipWithError("the handler did not run once per entity and pass");
	}

	void startDirectHandlers(const EntityBenchWorld& world, event::CodeEntry tick)
	{
		for (event::RuntimeInstanceObject* object : world.objects)
			event::g_interpreter.Start(tick, BenchEntityStep, object);
	}

	// PreUpdate + Update + PostUpdate: one whole frame of the data system.
	void BM_EntityAllPasses(benchmark::State& state)
	{
		EntityBenchWorld& world = benchWorld();
		const ecs::BaseDataSystem::EntityView view(world.entities.data(), static_cast<std::uint32_t>(world.entities.size()));
		event::EventDataSystem& system = world.scene.System();
		const std::int64_t before = benchCountSum(world);
		for (auto _ : state)
		{
			system.PreUpdate(view, BenchEntityStep);
			system.Update(view, BenchEntityStep);
			system.PostUpdate(view, BenchEntityStep);
		}
		checkBenchRuns(state, world, before, state.iterations());
		state.SetItemsProcessed(state.iterations() * BenchEntityCount);
	}
	BENCHMARK(BM_EntityAllPasses)->Unit(benchmark::kMicrosecond);

	// The tick of the entities: the Update pass alone, which runs the handler.
	void BM_EntityTick(benchmark::State& state)
	{
		EntityBenchWorld& world = benchWorld();
		const ecs::BaseDataSystem::EntityView view(world.entities.data(), static_cast<std::uint32_t>(world.entities.size()));
		event::EventDataSystem& system = world.scene.System();
		const std::int64_t before = benchCountSum(world);
		for (auto _ : state)
			system.Update(view, BenchEntityStep);
		checkBenchRuns(state, world, before, state.iterations());
		state.SetItemsProcessed(state.iterations() * BenchEntityCount);
	}
	BENCHMARK(BM_EntityTick)->Unit(benchmark::kMicrosecond);

	void BM_DirectHandlerStarts(benchmark::State& state)
	{
		EntityBenchWorld& world = benchWorld();
		const event::CodeEntry tick = world.code.QuietTick();
		const std::int64_t before = benchCountSum(world);
		for (auto _ : state)
			startDirectHandlers(world, tick);
		checkBenchRuns(state, world, before, state.iterations());
		state.SetItemsProcessed(state.iterations() * BenchEntityCount);
	}
	BENCHMARK(BM_DirectHandlerStarts)->Unit(benchmark::kMicrosecond);

	// The thread's CPU time in seconds: the machine is shared, and time spent
	// in other processes must not count for either side.
	double benchThreadSeconds()
	{
		timespec now{};
		clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
		return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
	}

	void BM_TickAgainstDirect(benchmark::State& state)
	{
		EntityBenchWorld& world = benchWorld();
		const ecs::BaseDataSystem::EntityView view(world.entities.data(), static_cast<std::uint32_t>(world.entities.size()));
		event::EventDataSystem& system = world.scene.System();
		const event::CodeEntry tick = world.code.QuietTick();
		const std::int64_t before = benchCountSum(world);
		double tickTime = 0.0;
		double directTime = 0.0;
		bool tickFirst = true;
		for (auto _ : state)
		{
			const double start = benchThreadSeconds();
			if (tickFirst)
				system.Update(view, BenchEntityStep);
			else
				startDirectHandlers(world, tick);
			const double middle = benchThreadSeconds();
			if (tickFirst)
				startDirectHandlers(world, tick);
			else
				system.Update(view, BenchEntityStep);
			const double end = benchThreadSeconds();
			tickTime += tickFirst ? middle - start : end - middle;
			directTime += tickFirst ? end - middle : middle - start;
			tickFirst = !tickFirst;
			state.SetIterationTime(end - start);
		}
		checkBenchRuns(state, world, before, 2 * state.iterations());
		const double iterations = static_cast<double>(state.iterations());
		state.counters["tick_us"] = tickTime * 1e6 / iterations;
		state.counters["direct_us"] = directTime * 1e6 / iterations;
		state.counters["ratio"] = tickTime / directTime;
	}
	BENCHMARK(BM_TickAgainstDirect)->UseManualTime()->Unit(benchmark::kMicrosecond);
}
