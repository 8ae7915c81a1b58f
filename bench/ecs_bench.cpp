// The entity manager at scale: walking a component cache the way a system
// does, against the same pass over two plain arrays; creating and removing
// entities at run time with a cache present, against a packed-array registry
// of the kind game engines use (written below, in this file). Per-entity
// figures are the reciprocal of the items-per-second counters.
//
// Creating a million entities touches several hundred megabytes of fresh
// memory; the allocator would hand blocks of that size straight back to the
// system and fault them in anew on every run, so the figures would measure
// the kernel's page faults rather than the entity manager. The heap is
// therefore kept (no mmap blocks, no trimming) and every timed run follows
// an untimed one of the same size, as in a game that has run for a while.
// The first million of the process (the first benchmark, so that nothing has
// warmed the heap) is measured once on its own, with the memory it took.

#include "engine/Core/BaseContext.h"
#include "engine/Entity/Data/Component.h"
#include "engine/Entity/Data/ComponentRegistry.h"
#include "engine/Entity/Package.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityManager.h"
#include "engine/Entity/Runtime/MessageManager.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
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
	// A packed-array registry: entity ids from a free list (with a version
	// in the high bits, so that a reused id differs); per component type a
	// sparse index (id to dense position) and dense arrays of ids and
	// components; removal moves the last component into the hole.
	class PackedRegistry
	{
	public:
		using Id = std::uint32_t;
		static constexpr Id INDEX_BITS = 22;
		static constexpr Id INDEX_MASK = (Id(1) << INDEX_BITS) - 1;
		static constexpr Id NONE = 0xFFFFFFFFu;

		template <class T>
		class Storage
		{
		public:
			void Emplace(Id id, const T& value)
			{
				const Id index = id & INDEX_MASK;
				if (index >= m_vSparse.size())
					m_vSparse.resize(std::max<std::size_t>(index + 1, m_vSparse.size() * 2), NONE);
				m_vSparse[index] = static_cast<Id>(m_vDense.size());
				m_vDense.push_back(id);
				m_vComponents.push_back(value);
			}

			void Remove(Id id)
			{
				const Id index = id & INDEX_MASK;
				if (index >= m_vSparse.size() || m_vSparse[index] == NONE)
					return;
				const Id position = m_vSparse[index];
				const Id last = m_vDense.back();
				m_vDense[position] = last;
				m_vComponents[position] = m_vComponents.back();
				m_vSparse[last & INDEX_MASK] = position;
				m_vSparse[index] = NONE;
				m_vDense.pop_back();
				m_vComponents.pop_back();
			}

			std::size_t Size() const noexcept { return m_vDense.size(); }

		private:
			std::vector<Id> m_vSparse;
			std::vector<Id> m_vDense;
			std::vector<T> m_vComponents;
		};

		Id Create()
		{
			if (m_freeHead == NONE)
			{
				const Id id = static_cast<Id>(m_vEntities.size());
				m_vEntities.push_back(id);
				return id;
			}
			const Id index = m_freeHead;
			const Id next = m_vEntities[index] & INDEX_MASK;
			m_freeHead = next == INDEX_MASK ? NONE : next;
			// The version moved on when the id was freed.
			m_vEntities[index] = (m_vEntities[index] & ~INDEX_MASK) | index;
			return m_vEntities[index];
		}

		void Destroy(Id id)
		{
			positions.Remove(id);
			velocities.Remove(id);
			const Id index = id & INDEX_MASK;
			const Id version = (id >> INDEX_BITS) + 1;
			m_vEntities[index] = (version << INDEX_BITS) | (m_freeHead == NONE ? INDEX_MASK : m_freeHead);
			m_freeHead = index;
		}

		Storage<Position> positions;
		Storage<Velocity> velocities;

	private:
		std::vector<Id> m_vEntities;
		Id m_freeHead = NONE;
	};

	void packedCreate(PackedRegistry& registry, std::int64_t count, std::vector<PackedRegistry::Id>& ids)
	{
		ids.clear();
		for (std::int64_t i = 0; i < count; ++i)
		{
			const PackedRegistry::Id id = registry.Create();
			registry.positions.Emplace(id, Position());
			registry.velocities.Emplace(id, Velocity());
			ids.push_back(id);
		}
	}

	void baselineCreate(benchmark::State& state)
	{
		std::vector<PackedRegistry::Id> ids;
		ids.reserve(state.range(0));
		for (auto _ : state)
		{
			packedCreate(*std::make_unique<PackedRegistry>(), state.range(0), ids);
			auto registry = std::make_unique<PackedRegistry>();
			const auto start = std::chrono::steady_clock::now();
			packedCreate(*registry, state.range(0), ids);
			state.SetIterationTime(secondsSince(start));
			benchmark::DoNotOptimize(registry->positions.Size());
		}
		state.SetItemsProcessed(state.iterations() * state.range(0));
	}

	void baselineRemove(benchmark::State& state)
	{
		std::vector<PackedRegistry::Id> ids;
		ids.reserve(state.range(0));
		for (auto _ : state)
		{
			{
				PackedRegistry warm;
				packedCreate(warm, state.range(0), ids);
				for (const PackedRegistry::Id id : ids)
					warm.Destroy(id);
			}
			auto registry = std::make_unique<PackedRegistry>();
			packedCreate(*registry, state.range(0), ids);
			const auto start = std::chrono::steady_clock::now();
			for (const PackedRegistry::Id id : ids)
				registry->Destroy(id);
			state.SetIterationTime(secondsSince(start));
			if (registry->positions.Size() != 0 || registry->velocities.Size() != 0)
				state.SkipWithError("not every entity was removed");
		}
		state.SetItemsProcessed(state.iterations() * state.range(0));
	}

	struct MemoryUse
	{
		double residentBytes;
		double pageFaults;
	};

	MemoryUse currentMemoryUse()
	{
		long pages = 0;
		long resident = 0;
		std::ifstream("/proc/self/statm") >> pages >> resident;
		rusage usage{};
		getrusage(RUSAGE_SELF, &usage);
		return {static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)), static_cast<double>(usage.ru_minflt)};
	}

	// The first million entities of the process, from a heap that nothing
	// has warmed. The growth of the resident memory while they are made is
	// what they hold (with the slack of their arrays and tables).
	void createFirstMillion(benchmark::State& state)
	{
		for (auto _ : state)
		{
			auto world = std::make_unique<World>();
			const MemoryUse before = currentMemoryUse();
			const auto start = std::chrono::steady_clock::now();
			world->Create(state.range(0));
			state.SetIterationTime(secondsSince(start));
			const MemoryUse after = currentMemoryUse();
			state.counters["bytes_per_entity"] = (after.residentBytes - before.residentBytes) / static_cast<double>(state.range(0));
			state.counters["page_faults"] = after.pageFaults - before.pageFaults;
		}
		state.SetItemsProcessed(state.iterations() * state.range(0));
	}
}

// First, so that it meets a heap no other benchmark has warmed.
BENCHMARK(createFirstMillion)->Arg(1'000'000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(cachePass)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(plainPass)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(createEntities)->Arg(100'000)->Arg(1'000'000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(baselineCreate)->Arg(100'000)->Arg(1'000'000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(destroyEntities)->Arg(100'000)->Arg(1'000'000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(baselineRemove)->Arg(100'000)->Arg(1'000'000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
