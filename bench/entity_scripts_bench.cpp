// Entity scripts with the game loop: 10,000 entities of one prefab whose
// "EventTickTrigger" handler adds one to the entity's script variable.
// The figure to compare is BM_EntityTick (the scene's EventDataSystem fires
// "EventTickTrigger" on every entity: its Update pass alone) against
// BM_DirectHandlerStarts (the same compiled handler started on the same
// 10,000 script objects directly through Interpreter::Start in a loop).
// BM_EntityAllPasses adds the other two passes of a frame (PreUpdate resumes
// suspended frames, PostUpdate fires "EventPostUpdateTrigger"); the class here
// has neither, so they only walk the entities.

#include "tests/engine/Event/Integration/EntityScriptTestSupport.h"

#include "engine/Event/Runtime/Interpreter.h"

#include <benchmark/benchmark.h>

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

	// PreUpdate + Update + PostUpdate: one whole frame of the data system.
	void BM_EntityAllPasses(benchmark::State& state)
	{
		EntityBenchWorld& world = benchWorld();
		const ecs::BaseDataSystem::EntityView view(world.entities.data(), static_cast<std::uint32_t>(world.entities.size()));
		event::EventDataSystem& system = world.scene.System();
		for (auto _ : state)
		{
			system.PreUpdate(view, BenchEntityStep);
			system.Update(view, BenchEntityStep);
			system.PostUpdate(view, BenchEntityStep);
		}
		state.SetItemsProcessed(state.iterations() * BenchEntityCount);
	}
	BENCHMARK(BM_EntityAllPasses)->Unit(benchmark::kMicrosecond);

	// The tick of the entities: the Update pass alone, which runs the handler.
	void BM_EntityTick(benchmark::State& state)
	{
		EntityBenchWorld& world = benchWorld();
		const ecs::BaseDataSystem::EntityView view(world.entities.data(), static_cast<std::uint32_t>(world.entities.size()));
		event::EventDataSystem& system = world.scene.System();
		for (auto _ : state)
			system.Update(view, BenchEntityStep);
		state.SetItemsProcessed(state.iterations() * BenchEntityCount);
	}
	BENCHMARK(BM_EntityTick)->Unit(benchmark::kMicrosecond);

	void BM_DirectHandlerStarts(benchmark::State& state)
	{
		EntityBenchWorld& world = benchWorld();
		const event::CodeEntry tick = world.code.QuietTick();
		for (auto _ : state)
			for (event::RuntimeInstanceObject* object : world.objects)
				event::g_interpreter.Start(tick, BenchEntityStep, object);
		state.SetItemsProcessed(state.iterations() * BenchEntityCount);
	}
	BENCHMARK(BM_DirectHandlerStarts)->Unit(benchmark::kMicrosecond);
}
