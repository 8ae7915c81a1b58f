// One frame of an engine that has nothing to do: the message pump, the
// frame timing, rendering and presenting on the null render back end, the
// input distribution and the state's frame. Run headless
// (SDL_VIDEODRIVER=offscreen); "frames/s" is the engine's ceiling.

#include "engine/Api/BaseEngine.h"
#include "engine/Core/StateMachine.h"
#include "engine/System/Compression.h"
#include "platform/window/Instance.h"
#include "sdk/File/FileStreamStore.h"
#include "sdk/File/WorkingDirectory.h"
#include "sdk/System/MessagePump.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
	// Each frame is one iteration; the state quits when the benchmark has
	// measured enough.
	class BenchState final : public vl::core::BaseState
	{
	public:
		static inline benchmark::State* s_pBench = nullptr;

		BenchState(const vl::core::BaseContext& context, vl::api::BaseEngine&) : BaseState(context) {}
		void Init() override {}
		void Run(float) override
		{
			if (!s_pBench->KeepRunning())
				NotifyQuit();
		}
		void Tick(float) override {}
		void Render(double alpha) override { benchmark::DoNotOptimize(alpha); }
	};

	// "bin" and "Game/EngineData.vpak" in a fresh folder. The engine data
	// holds the one engine extension's part, the asset area's empty "Engine"
	// block (a debug stream checks the count of parts).
	std::filesystem::path makeGameFolder()
	{
		std::string pattern = (std::filesystem::temp_directory_path() / "vlbench-XXXXXX").string();
		const std::filesystem::path root = ::mkdtemp(pattern.data());
		std::filesystem::create_directories(root / "bin");
		std::filesystem::create_directories(root / "Game");
		vl::file::OutFileStreamStoreMemory store(true);
		store.WriteCustomValueCheck(std::uint8_t(1));
		store.WriteInt(0);
		vl::sys::Compression::Compress(store, (root / "Game" / "EngineData.vpak").u16string());
		return root;
	}

	void BM_EmptyEngineFrame(benchmark::State& state)
	{
		const std::filesystem::path root = makeGameFolder();
		{
			vl::api::BaseEngine& engine = vl::api::createEngine(vl::platform::Instance::GetCurrent(), false);
			{
				const vl::file::WorkingDirectory bin((root / "bin").u16string(), false, false);
				BenchState::s_pBench = &state;
				engine.Run<BenchState>();
			}
			delete &engine;
			// The main window's destruction posts a quit message.
			vl::sys::pumpMessages();
		}
		std::filesystem::remove_all(root);
		state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
	}
	BENCHMARK(BM_EmptyEngineFrame)->Unit(benchmark::kMicrosecond);
}
