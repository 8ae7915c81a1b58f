#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

#include <benchmark/benchmark.h>

static void BM_FormatLogLine(benchmark::State& state)
{
	const std::string module = "ASSET2";
	for (auto _ : state)
		benchmark::DoNotOptimize(vl::sys::format("[{}] Loaded {} assets in {} ms.", module, 1234, 56u));
}
BENCHMARK(BM_FormatLogLine);

static void BM_Utf8RoundTrip(benchmark::State& state)
{
	const std::u16string text(4096, u'\u00E9');
	for (auto _ : state)
		benchmark::DoNotOptimize(vl::sys::fromUtf8(vl::sys::toUtf8(text)));
	state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(BM_Utf8RoundTrip);
