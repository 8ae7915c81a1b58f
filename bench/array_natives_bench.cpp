// The Int array natives as compiled scripts call them (through the address
// the symbol registry holds, with their arguments on a script stack) against
// the same work done on a vector directly: appending a million elements, and
// a search that runs through 100,000 elements without a match.

#include "engine/Core/BaseTypeRegistry.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "engine/Event/Nodes/ArrayIntrinsicLibrary.h"
#include "engine/Event/Runtime/ExecutionState.h"
#include "engine/Event/Runtime/Stack.h"
#include "sdk/System/Vector.h"

#include <benchmark/benchmark.h>

#include <cstdint>

using namespace vl;
using IntVector = sys::Vector<int, std::uint32_t>;

namespace
{
	constexpr int kAppendCount = 1'000'000;
	constexpr int kSearchCount = 100'000;

	event::NativeCallFunction arrayNative(const char* name)
	{
		static const bool registered = []
		{
			core::BaseTypeRegistry::RegisterType(u"Int", core::TypeId(core::VariableType::Int));
			event::registerArrayIntrinsics();
			return true;
		}();
		(void)registered;
		return event::SymbolRegistry::GetNativeCall(name).function;
	}

	void appendThroughNative(benchmark::State& state)
	{
		const event::NativeCallFunction append = arrayNative("AppendArrayElement<Int>");
		event::Stack stack(4096);
		event::ExecutionState execution;
		execution.pStack = &stack;
		for (auto _ : state)
		{
			IntVector array;
			for (int value = 0; value < kAppendCount; ++value)
			{
				stack.Push(static_cast<void*>(&array));
				stack.Push(value);
				append(execution);
			}
			benchmark::DoNotOptimize(array.Data());
		}
		state.SetItemsProcessed(state.iterations() * kAppendCount);
	}
	BENCHMARK(appendThroughNative)->Unit(benchmark::kMillisecond);

	void appendToVector(benchmark::State& state)
	{
		for (auto _ : state)
		{
			IntVector array;
			for (int value = 0; value < kAppendCount; ++value)
				array.PushBack(value);
			benchmark::DoNotOptimize(array.Data());
		}
		state.SetItemsProcessed(state.iterations() * kAppendCount);
	}
	BENCHMARK(appendToVector)->Unit(benchmark::kMillisecond);

	IntVector searchedArray()
	{
		IntVector array;
		for (int value = 0; value < kSearchCount; ++value)
			array.PushBack(value);
		return array;
	}

	void searchThroughNative(benchmark::State& state)
	{
		const event::NativeCallFunction search = arrayNative("ArrayContainsIndex<Int>");
		IntVector array = searchedArray();
		event::Stack stack(4096);
		event::ExecutionState execution;
		execution.pStack = &stack;
		for (auto _ : state)
		{
			stack.Push(static_cast<void*>(&array));
			stack.Push(-1);
			search(execution);
			benchmark::DoNotOptimize(stack.Pop<std::int32_t>());
		}
		state.SetItemsProcessed(state.iterations() * kSearchCount);
	}
	BENCHMARK(searchThroughNative)->Unit(benchmark::kMicrosecond);

	void searchWithLoop(benchmark::State& state)
	{
		IntVector array = searchedArray();
		for (auto _ : state)
		{
			int wanted = -1;
			benchmark::DoNotOptimize(wanted);
			std::int32_t found = -1;
			for (std::uint32_t index = 0; index < array.Size(); ++index)
				if (array[index] == wanted)
				{
					found = static_cast<std::int32_t>(index);
					break;
				}
			benchmark::DoNotOptimize(found);
		}
		state.SetItemsProcessed(state.iterations() * kSearchCount);
	}
	BENCHMARK(searchWithLoop)->Unit(benchmark::kMicrosecond);
}
