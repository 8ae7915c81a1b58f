#include "sdk/File/FileStream.h"
#include "sdk/File/FileStreamStore.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
	// A stream of records the way engine data is laid out: a count, then per
	// record a number, a flag and a name.
	std::string makeRecords(bool debug, int count)
	{
		vl::file::OutFileStreamStoreMemory out(debug);
		out.WriteInt(count);
		for (int i = 0; i < count; ++i)
		{
			out.WriteInt(i);
			out.WriteBool(i % 2 == 0);
			out.WriteString("EntityName");
		}
		return out.TakeData();
	}

	void readRecords(benchmark::State& state, bool debug)
	{
		const std::string bytes = makeRecords(debug, 1000);
		for (auto _ : state)
		{
			vl::file::InFileStream in{vl::sys::StringView(bytes)};
			const int count = in.ReadInt();
			std::size_t total = 0;
			for (int i = 0; i < count; ++i)
			{
				total += static_cast<std::size_t>(in.ReadInt());
				total += in.ReadBool() ? 1u : 0u;
				total += in.ReadStringView().Size();
			}
			benchmark::DoNotOptimize(total);
		}
		state.SetItemsProcessed(state.iterations() * 1000);
		state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
	}
}

static void BM_ReadPlainStream(benchmark::State& state)
{
	readRecords(state, false);
}
BENCHMARK(BM_ReadPlainStream);

static void BM_ReadDebugStream(benchmark::State& state)
{
	readRecords(state, true);
}
BENCHMARK(BM_ReadDebugStream);

static void BM_WriteDebugStream(benchmark::State& state)
{
	for (auto _ : state)
		benchmark::DoNotOptimize(makeRecords(true, 1000));
	state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_WriteDebugStream);
