// The hot operations of reflected values: building, copying and moving
// variables, and hashing and comparing them. Values of up to 20 bytes must
// never reach the allocator.

#include "engine/Core/NativeType.h"
#include "engine/Core/StructHelper.h"
#include "engine/Core/StructRegistry.h"
#include "engine/Core/Variable.h"
#include "engine/Core/VariableView.h"

#include <benchmark/benchmark.h>

using namespace vl::core;

namespace
{
	struct Rect
	{
		std::int32_t x = 0, y = 0, width = 0, height = 0;

		friend bool operator==(const Rect&, const Rect&) = default;
		static StructDeclaration GenerateStructDeclaration()
		{
			StructDeclaration::Entries entries;
			entries.EmplaceBack(makeStructEntry<&Rect::x>(u"X"));
			entries.EmplaceBack(makeStructEntry<&Rect::y>(u"Y"));
			entries.EmplaceBack(makeStructEntry<&Rect::width>(u"Width"));
			entries.EmplaceBack(makeStructEntry<&Rect::height>(u"Height"));
			return StructDeclaration(u"BenchRecti", std::move(entries));
		}
	};

	void registerRect()
	{
		static const bool registered = (StructRegistry::Register<Rect>(), true);
		(void)registered;
	}

	void variableDefaultInt(benchmark::State& state)
	{
		for (auto _ : state)
		{
			Variable value{TypeId(VariableType::Int)};
			benchmark::DoNotOptimize(value.GetDataPointer());
		}
	}
	BENCHMARK(variableDefaultInt);

	void variableCopyStruct(benchmark::State& state)
	{
		registerRect();
		const Variable source = Variable::FromValue(Rect{1, 2, 3, 4});
		for (auto _ : state)
		{
			Variable copy(source);
			benchmark::DoNotOptimize(copy.GetDataPointer());
		}
	}
	BENCHMARK(variableCopyStruct);

	void variableMoveString(benchmark::State& state)
	{
		Variable value = Variable::FromValue(String(u"a text that lives on the heap"));
		for (auto _ : state)
		{
			Variable moved(std::move(value));
			value = std::move(moved);
			benchmark::DoNotOptimize(value.GetDataPointer());
		}
	}
	BENCHMARK(variableMoveString);

	void variableCopyIntArray(benchmark::State& state)
	{
		vl::sys::Vector<std::int32_t, std::uint32_t> elements;
		for (std::int32_t i = 0; i < state.range(0); ++i)
			elements.EmplaceBack(i);
		const Variable source = Variable::FromValue(std::move(elements));
		for (auto _ : state)
		{
			Variable copy(source);
			benchmark::DoNotOptimize(copy.GetDataPointer());
		}
	}
	BENCHMARK(variableCopyIntArray)->Arg(16)->Arg(1024);

	void variableHashAndCompareStruct(benchmark::State& state)
	{
		registerRect();
		const Variable a = Variable::FromValue(Rect{1, 2, 3, 4});
		const Variable b = Variable::FromValue(Rect{1, 2, 3, 4});
		for (auto _ : state)
		{
			benchmark::DoNotOptimize(a.FullHash());
			benchmark::DoNotOptimize(a == b);
		}
	}
	BENCHMARK(variableHashAndCompareStruct);
}
