// Loading a binary asset block of small assets against a plain field-by-field
// read of the same bytes. Run from a scratch folder: the block load enters
// (and creates) a folder named like the block.

#include "engine/Asset2/AssetIO.h"
#include "engine/Asset2/BlockHandler.h"
#include "engine/Asset2/Declaration.h"
#include "engine/Asset2/IO.h"
#include "engine/Asset2/Registry.h"
#include "engine/Asset2/Storage.h"
#include "sdk/File/FileStream.h"

#include <benchmark/benchmark.h>

#include <sstream>
#include <string>
#include <vector>

namespace
{
	using namespace vl;
	using namespace vl::asset2;

	class BenchAsset final : public Asset<BenchAsset>
	{
	public:
		static AssetDeclaration GenerateDeclaration() { return AssetDeclaration(u"BenchAsset", {}, false, false); }
		std::string data;
	};
	class BenchIO final : public AssetIO<BenchAsset>
	{
		void OnLoad(BenchAsset& asset, sys::StringView data) const override { asset.data = data.ToString(); }
	};
	constexpr sys::WStringLiteral Extensions[] = {u"bench"};

	struct World
	{
		World() { registry.RegisterAsset<BenchAsset, BenchIO>(u"Bench", Extensions); }
		Registry registry{storage};
		Storage storage{registry.MakeLoadDelegate()};
		IO io{registry, storage};
	};

	// 32 bytes of data per asset, names "Hero_{i}" in "Game\Textures\".
	std::string makeBlock(int count, bool debug)
	{
		World world;
		sys::Vector<sys::SharedPtr<BaseAsset>, std::uint32_t> assets;
		for (int i = 0; i < count; ++i)
		{
			sys::SharedPtr<BaseAsset> asset = world.storage.AquireAssetByUID(0x1000 + std::uint64_t(i), BenchAsset::GetStaticType());
			std::string name = "Hero_" + std::to_string(i);
			asset->GetAssetData().Setup(std::u16string(name.begin(), name.end()), u"", u"Game\\Textures\\");
			world.storage.AddLoadedAsset(*asset, std::string(32, char('a' + i % 26)));
			assets.PushBack(asset);
		}
		std::ostringstream bytes;
		file::OutFileStream stream(bytes, debug);
		world.io.SaveBlockBinary(assets, stream);
		return bytes.str();
	}

	const std::string& block(int count, bool debug)
	{
		static std::string cached[2][2];
		std::string& bytes = cached[count == 10000 ? 0 : 1][debug ? 1 : 0];
		if (bytes.empty())
			bytes = makeBlock(count, debug);
		return bytes;
	}

	void loadBlock(benchmark::State& state, bool debug)
	{
		const int count = static_cast<int>(state.range(0));
		const std::string& bytes = block(count, debug);
		for (auto _ : state)
		{
			state.PauseTiming();
			{
				World world;
				BlockHandler handler(world.io, core::Scope::Game, false, u"Game");
				file::InFileStream stream(bytes, debug);
				state.ResumeTiming();
				handler.LoadBinary(stream);
				benchmark::DoNotOptimize(handler.GetAssets().Size());
				state.PauseTiming();
			}
			state.ResumeTiming();
		}
		state.SetItemsProcessed(state.iterations() * count);
	}

	void BM_LoadBlockBinary(benchmark::State& state) { loadBlock(state, false); }
	void BM_LoadBlockBinaryDebug(benchmark::State& state) { loadBlock(state, true); }

	// The same bytes read field by field into owned records.
	void BM_PlainStreamBaseline(benchmark::State& state)
	{
		struct Record
		{
			std::uint64_t uid;
			std::u16string type;
			std::u16string name;
			std::u16string path;
			std::int64_t time;
			bool addressable;
			std::string data;
		};
		const int count = static_cast<int>(state.range(0));
		const std::string& bytes = block(count, false);
		for (auto _ : state)
		{
			file::InFileStream stream(bytes, false);
			std::vector<Record> records(static_cast<std::size_t>(stream.ReadInt()));
			for (Record& record : records)
			{
				record.uid = stream.ReadUInt64();
				record.type = stream.ReadWideString();
				record.name = stream.ReadWideString();
				record.path = stream.ReadWideString();
				record.time = stream.ReadSystemTime();
				record.addressable = stream.ReadBool();
			}
			for (Record& record : records)
				record.data = stream.ReadDataView().ToString();
			benchmark::DoNotOptimize(records.data());
		}
		state.SetItemsProcessed(state.iterations() * count);
	}

	void BM_UnloadBlock(benchmark::State& state)
	{
		const int count = static_cast<int>(state.range(0));
		const std::string& bytes = block(count, false);
		for (auto _ : state)
		{
			state.PauseTiming();
			{
				World world;
				BlockHandler handler(world.io, core::Scope::Game, false, u"Game");
				file::InFileStream stream(bytes, false);
				handler.LoadBinary(stream);
				state.ResumeTiming();
				handler.Unload();
				state.PauseTiming();
			}
			state.ResumeTiming();
		}
		state.SetItemsProcessed(state.iterations() * count);
	}
}

BENCHMARK(BM_LoadBlockBinary)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainStreamBaseline)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBlockBinaryDebug)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnloadBlock)->Arg(10000)->Unit(benchmark::kMillisecond);
