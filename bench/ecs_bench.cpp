// The entity manager at scale: walking a component cache the way a system
// does, against the same pass over two plain arrays, and creating and
// destroying entities at run time with a cache present. Per-entity figures
// are the reciprocal of the items-per-second counters.
//
// Creating a million entities touches several hundred megabytes of fresh
// memory; the allocator would hand blocks of that size straight back to the
// system and fault them in anew on every run, so the figures would measure
// the kernel's page faults rather than the entity manager. The heap is
// therefore kept (no mmap blocks, no trimming) and every timed run follows
// an untimed one of the same size, as in a game that has run for a while.

#include "engine/Core/BaseContext.h"
#include "engine/Entity/Data/Component.h"
#include "engine/Entity/Data/ComponentRegistry.h"
#include "engine/Entity/Package.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityManager.h"
#include "engine/Entity/Runtime/MessageManager.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <malloc.h>
#include <memory>
#include <vector>

using namespace vl;
using namespace vl::ecs;

namespace
{
	struct Position final : Component<Position>
	{
		float x = 0.0f;
		float y = 0.0f;
		static ComponentDeclaration GenerateDeclaration() { return ComponentDeclaration(u"BenchPosition", {}); }
	};

	struct Velocity final : Component<Velocity>
	{
		float x = 1.0f;
		float y = 0.5f;
		static ComponentDeclaration GenerateDeclaration() { return ComponentDeclaration(u"BenchVelocity", {}); }
	};

	void registerTypes()
	{
		static const bool registered = []
		{
			Package().OnRegisterTypes(core::BaseContext());
			ComponentRegistry::RegisterComponent<Position>(u"Bench", false);
			ComponentRegistry::RegisterComponent<Velocity>(u"Bench", false);
			return true;
		}();
		(void)registered;
	}

	[[maybe_unused]] const bool s_keepHeap = []
	{
		mallopt(M_MMAP_MAX, 0);
		mallopt(M_TRIM_THRESHOLD, -1);
		return true;
	}();

	constexpr float STEP = 1.0f / 60.0f;

	struct World
	{
		MessageManager messages;
		EntityManager manager{messages};

		World()
		{
			registerTypes();
			manager.GetState().SetComponentPoolGroup();
			manager.SetComponentPoolGroup();
			(void)manager.GetCache<Position, Velocity>();
		}

		void Create(std::int64_t count)
		{
			for (std::int64_t i = 0; i < count; ++i)
			{
				Entity& entity = manager.CreateEntity(u"E", manager.CreateNextUID(), nullptr, 0);
				manager.AttachComponent(entity, Position::GetStaticType());
				manager.AttachComponent(*manager.GetEntityByUID(entity.GetUID()), Velocity::GetStaticType());
				manager.PostCreateEntity(*manager.GetEntityByUID(entity.GetUID()));
			}
			manager.UpdateRuntimeState();
		}

		void DestroyAll()
		{
			for (std::uint32_t i = 0; i < manager.AllEntities().Size(); ++i)
				manager.RemoveEntity(manager.AllEntities()[i]);
			manager.UpdateRuntimeState();
		}
	};

	void cachePass(benchmark::State& state)
	{
		World world;
		world.Create(state.range(0));
		auto& cache = world.manager.GetCache<Position, Velocity>();
		if (cache.Size() != state.range(0))
			state.SkipWithError("the cache does not hold every entity");
		for (auto _ : state)
		{
			for (auto& [position, velocity] : cache.GetEntries())
			{
				position->x += velocity->x * STEP;
				position->y += velocity->y * STEP;
			}
			benchmark::ClobberMemory();
		}
		state.SetItemsProcessed(state.iterations() * state.range(0));
	}

	void plainPass(benchmark::State& state)
	{
		std::vector<Position> positions(state.range(0));
		std::vector<Velocity> velocities(state.range(0));
		for (auto _ : state)
		{
			for (std::size_t i = 0; i < positions.size(); ++i)
			{
				positions[i].x += velocities[i].x * STEP;
				positions[i].y += velocities[i].y * STEP;
			}
			benchmark::ClobberMemory();
		}
		state.SetItemsProcessed(state.iterations() * state.range(0));
	}

	double secondsSince(std::chrono::steady_clock::time_point start)
	{
		return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	}

	void createEntities(benchmark::State& state)
	{
		for (auto _ : state)
		{
			std::make_unique<World>()->Create(state.range(0));
			auto world = std::make_unique<World>();
			const auto start = std::chrono::steady_clock::now();
			world->Create(state.range(0));
			state.SetIterationTime(secondsSince(start));
			if (world->manager.AllEntities().Size() != state.range(0))
				state.SkipWithError("not every entity was created");
		}
		state.SetItemsProcessed(state.iterations() * state.range(0));
	}

	void destroyEntities(benchmark::State& state)
	{
		for (auto _ : state)
		{
			{
				World warm;
				warm.Create(state.range(0));
				warm.DestroyAll();
			}
			auto world = std::make_unique<World>();
			world->Create(state.range(0));
			const auto start = std::chrono::steady_clock::now();
			world->DestroyAll();
			state.SetIterationTime(secondsSince(start));
			if (!world->manager.AllEntities().IsEmpty() || world->manager.GetCache<Position, Velocity>().Size() != 0)
				state.SkipWithError("not every entity was removed");
		}
		state.SetItemsProcessed(state.iterations() * state.range(0));
	}
}

BENCHMARK(cachePass)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(plainPass)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(createEntities)->Arg(100'000)->Arg(1'000'000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(destroyEntities)->Arg(100'000)->Arg(1'000'000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
