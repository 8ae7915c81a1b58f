// Name resolution of the script registry: names looked up the way a script in
// a scene block finds them (global names through the scene block's "Global",
// falling back through "Game" to the root; member names from a method scope
// of a class two bases below the class that holds them), against looking the
// same names up directly in the scope that holds them; and the symbol
// registry's lookups by view. A lookup must not allocate: the "allocations"
// counter is per lookup.

#include "engine/Event/Model/Declaration.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Model/RegistryEntry.h"
#include "engine/Event/Bytecode/StaticVariableOffset.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "engine/Event/Runtime/StaticSectionID.h"
#include "sdk/System/Format.h"
#include "sdk/System/SharedPtr.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace
{
	std::atomic<std::uint64_t> s_allocations{0};
}

// The replacements below pair malloc with free; g++ 12 still sees the
// delete operators as a mismatch for the new operators they replace.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size)
{
	++s_allocations;
	if (void* memory = std::malloc(size ? size : 1))
		return memory;
	throw std::bad_alloc();
}

void operator delete(void* memory) noexcept
{
	std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
	std::free(memory);
}

void* operator new(std::size_t size, std::align_val_t alignment)
{
	++s_allocations;
	const std::size_t align = static_cast<std::size_t>(alignment);
	if (void* memory = std::aligned_alloc(align, (size + align - 1) / align * align))
		return memory;
	throw std::bad_alloc();
}

void operator delete(void* memory, std::align_val_t) noexcept
{
	std::free(memory);
}

void operator delete(void* memory, std::size_t, std::align_val_t) noexcept
{
	std::free(memory);
}

namespace
{
	using namespace vl::event;

	constexpr int NAME_COUNT = 10000;

	class BenchEntry final : public RegistryEntry
	{
	public:
		explicit BenchEntry(std::u16string name) : RegistryEntry(TargetType::Const, Declaration::CreateConst(std::move(name), {}, {}), NO_WATCHED_SLOT, false)
		{
		}
		bool CanAdd(const UnitContext&) const override { return true; }
		void CheckIsValidAt(ValidityContext&) const override {}

	private:
		Declaration GenerateDeclaration() const override { return GetDeclaration(); }
		void OnCompile(CompilationContext&) const override {}
	};

	const FullScope BASE_SCOPE{u"Game", u"BenchBase"};
	const FullScope METHOD_SCOPE{u"Game", u"BenchDerived::Update"};
	const FullScope SCENE_GLOBAL{u"Scene_Bench", u"Global"};

	struct Names
	{
		std::vector<std::u16string> global;
		std::vector<std::u16string> member;
	};

	const Names& names()
	{
		static const Names s_names = []
		{
			Names result;
			Registry::RegisterScope(GLOBAL_SCOPE);
			Registry::RegisterBlock(u"", u"");
			Registry::RegisterBlock(u"Game", u"");
			Registry::RegisterBlock(u"Scene_Bench", u"Game");
			Registry::RegisterScope(BASE_SCOPE);
			Registry::RegisterScope({u"Game", u"BenchMiddle"}, BASE_SCOPE);
			Registry::RegisterScope({u"Game", u"BenchDerived"}, {u"Game", u"BenchMiddle"});
			Registry::RegisterScope(METHOD_SCOPE, {u"Game", u"BenchDerived"});
			for (int i = 0; i < NAME_COUNT; ++i)
			{
				result.global.push_back(vl::sys::format(u"GlobalNode{}", i));
				result.member.push_back(vl::sys::format(u"GetMember{}", i));
				registerEntry(GLOBAL_SCOPE, vl::sys::SharedPtr<RegistryEntry>(new BenchEntry(result.global.back())), u"Bench");
				registerEntry(BASE_SCOPE, vl::sys::SharedPtr<RegistryEntry>(new BenchEntry(result.member.back())), u"Bench");
			}
			return result;
		}();
		return s_names;
	}

	void lookUp(benchmark::State& state, const FullScope& scope, const std::vector<std::u16string>& list)
	{
		std::size_t next = 0;
		const std::uint64_t before = s_allocations.load();
		for (auto _ : state)
		{
			const RegistryEntry* entry = Registry::GetEntry(scope, list[next]);
			benchmark::DoNotOptimize(entry);
			if (!entry)
				state.SkipWithError("a name did not resolve");
			next = next + 1 == list.size() ? 0 : next + 1;
		}
		state.counters["allocations"] =
			benchmark::Counter(static_cast<double>(s_allocations.load() - before), benchmark::Counter::kAvgIterations);
	}

	void globalFromSceneBlock(benchmark::State& state)
	{
		lookUp(state, SCENE_GLOBAL, names().global);
	}

	void globalDirect(benchmark::State& state)
	{
		lookUp(state, GLOBAL_SCOPE, names().global);
	}

	void memberFromMethodScope(benchmark::State& state)
	{
		lookUp(state, METHOD_SCOPE, names().member);
	}

	void memberDirect(benchmark::State& state)
	{
		lookUp(state, BASE_SCOPE, names().member);
	}

	void nativeCall(const ExecutionState&) {}

	void symbolLookups(benchmark::State& state)
	{
		static const StaticSectionID s_section(0, u"BenchSection");
		static const StaticVariableOffset s_variable(s_section, 8, u"Score");
		static const bool registered = []
		{
			SymbolRegistry::RegisterNativeCall(std::string("BenchNative"), &nativeCall);
			SymbolRegistry::RegisterSection(s_section);
			SymbolRegistry::RegisterStaticVariable(s_variable);
			return true;
		}();
		(void)registered;
		const std::uint64_t before = s_allocations.load();
		for (auto _ : state)
		{
			benchmark::DoNotOptimize(SymbolRegistry::TryGetNativeCall("BenchNative"));
			benchmark::DoNotOptimize(&SymbolRegistry::GetStaticVariable(u"BenchSection.Score"));
			benchmark::DoNotOptimize(&SymbolRegistry::GetSection(u"BenchSection"));
		}
		state.counters["allocations"] =
			benchmark::Counter(static_cast<double>(s_allocations.load() - before), benchmark::Counter::kAvgIterations);
	}
}

BENCHMARK(symbolLookups);
BENCHMARK(globalFromSceneBlock);
BENCHMARK(globalDirect);
BENCHMARK(memberFromMethodScope);
BENCHMARK(memberDirect);
