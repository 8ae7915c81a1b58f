// Loading a binary asset block of script class assets against a plain
// field-by-field read of the same class records. Each class has 8 variables,
// 4 methods (2 attributes, 1 return, 2 local variables each), 2 macros,
// 2 custom triggers and 1 delegate. Run from a scratch folder: the block load
// enters (and creates) a folder named like the block.

#include "engine/Asset2/BlockHandler.h"
#include "engine/Asset2/IO.h"
#include "engine/Asset2/Registry.h"
#include "engine/Asset2/Storage.h"
#include "engine/Event/Model/CustomTrigger.h"
#include "engine/Event/Model/EventAsset.h"
#include "engine/Event/Model/IO.h"
#include "engine/Event/Model/Method.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Model/Variable.h"
#include "sdk/File/FileStream.h"

#include <benchmark/benchmark.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
	using namespace vl;

	constexpr sys::WStringLiteral BenchEventExtensions[] = {u"event"};

	struct ScriptBenchWorld
	{
		ScriptBenchWorld()
		{
			static const bool blocks = [] {
				event::Registry::RegisterScope(event::GLOBAL_SCOPE);
				event::Registry::RegisterBlock(u"", u"");
				event::Registry::RegisterBlock(u"Game", u"");
				return true;
			}();
			(void)blocks;
			registry.RegisterAsset<event::EventAsset, event::EventAssetIO>(u"Engine\\Event", BenchEventExtensions, scriptIO);
		}

		event::IO scriptIO;
		asset2::Registry registry{storage};
		asset2::Storage storage{registry.MakeLoadDelegate()};
		asset2::IO io{registry, storage};
	};

	std::u16string benchName(const char* prefix, int index)
	{
		const std::string text = prefix + std::to_string(index);
		return std::u16string(text.begin(), text.end());
	}

	void fillClass(event::Instance& instance)
	{
		const core::TypeId intType(core::VariableType::Int);
		const core::TypeId floatType(core::VariableType::Float);
		for (int i = 0; i < 8; ++i)
		{
			auto variable = sys::Pointer<event::Variable>(
				new event::Variable(benchName("Variable", i), core::Variable::FromValue(std::int32_t(i)), event::Visibility::Public, instance));
			variable->SetStatic(true);
			instance.AddVariable(std::move(variable));
		}
		for (int i = 0; i < 4; ++i)
		{
			event::Method& method = instance.AddMethod(benchName("Method", i), false, event::MethodType::Static, 0);
			event::AttributeContainer::Attributes attributes;
			attributes.EmplaceBack(event::AttributeContainer::MakeAttributeDeclaration(u"Amount", core::Variable::FromValue(std::int32_t(3)), false, false));
			attributes.EmplaceBack(event::AttributeContainer::MakeAttributeDeclaration(u"Scale", core::Variable::FromValue(1.5f), false, false));
			method.SetAttributes(std::move(attributes));
			method.AddReturnValue(u"Result", intType);
			method.AddLocalVariable(u"First", intType);
			method.AddLocalVariable(u"Second", floatType);
		}
		for (int i = 0; i < 2; ++i)
			instance.AddMacro(benchName("Macro", i), 0, event::MacroType::Static);
		for (int i = 0; i < 2; ++i)
			instance.AddCustomTrigger(benchName("Trigger", i), true, false);
		instance.AddDelegate(u"Changed", true);
	}

	// The block, and the class records alone in the same form.
	struct BenchBytes
	{
		std::string block;
		std::string records;
	};

	BenchBytes makeBytes(int count)
	{
		ScriptBenchWorld world;
		sys::Vector<sys::SharedPtr<asset2::BaseAsset>, std::uint32_t> assets;
		std::ostringstream records;
		file::OutFileStream recordStream(records, false);
		for (int i = 0; i < count; ++i)
		{
			sys::SharedPtr<asset2::BaseAsset> asset =
				world.storage.AquireAssetByUID(0x10000 + std::uint64_t(i), event::EventAsset::GetStaticType());
			asset->GetAssetData().Setup(benchName("Class", i), u"", u"Game\\Scripts\\");
			auto& typed = static_cast<event::EventAsset&>(*asset);
			fillClass(typed.SetupInstance(typed));
			world.scriptIO.SaveDataBinary(recordStream, typed.GetInstance());
			world.storage.AddLoadedAsset(*asset, std::string());
			assets.PushBack(asset);
		}
		std::ostringstream block;
		file::OutFileStream stream(block, false);
		world.io.SaveBlockBinary(assets, stream);
		for (const sys::SharedPtr<asset2::BaseAsset>& asset : assets)
			static_cast<event::EventAsset&>(*asset).UnloadInstance();
		return {block.str(), records.str()};
	}

	const BenchBytes& benchBytes(int count)
	{
		static std::map<int, BenchBytes> cached;
		auto found = cached.find(count);
		if (found == cached.end())
			found = cached.emplace(count, makeBytes(count)).first;
		return found->second;
	}

	void BM_LoadScriptClassBlock(benchmark::State& state)
	{
		const int count = static_cast<int>(state.range(0));
		const std::string& bytes = benchBytes(count).block;
		for (auto _ : state)
		{
			state.PauseTiming();
			{
				ScriptBenchWorld world;
				asset2::BlockHandler handler(world.io, core::Scope::Game, false, u"Game");
				file::InFileStream stream(bytes, false);
				state.ResumeTiming();
				handler.LoadBinary(stream);
				benchmark::DoNotOptimize(handler.GetAssets().Size());
				state.PauseTiming();
				handler.Unload();
			}
			state.ResumeTiming();
		}
		state.SetItemsProcessed(state.iterations() * count);
	}

	// The class records read field by field, every name copied into an owned string.
	void BM_PlainClassRecords(benchmark::State& state)
	{
		const int count = static_cast<int>(state.range(0));
		const std::string& bytes = benchBytes(count).records;
		std::vector<std::u16string> names;
		names.reserve(64);
		auto typedValue = [](file::InFileStream& stream) {
			stream.ReadBool();
			stream.ReadByte();
			return stream.ReadInt();
		};
		for (auto _ : state)
		{
			file::InFileStream stream(bytes, false);
			std::int64_t sum = 0;
			for (int index = 0; index < count; ++index)
			{
				names.clear();
				const std::uint8_t methods = stream.ReadByte();
				for (std::uint8_t m = 0; m < methods; ++m)
				{
					names.push_back(stream.ReadWideString());
					sum += stream.ReadByte() + stream.ReadByte() + stream.ReadByte() + stream.ReadByte() + stream.ReadByte() + stream.ReadByte();
					sum += stream.ReadByte();
					const std::uint8_t attributes = stream.ReadByte();
					for (std::uint8_t a = 0; a < attributes; ++a)
					{
						names.push_back(stream.ReadWideString());
						sum += typedValue(stream) + stream.ReadByte();
					}
					const std::uint8_t returns = stream.ReadByte();
					for (std::uint8_t r = 0; r < returns; ++r)
					{
						names.push_back(stream.ReadWideString());
						sum += stream.ReadByte() + stream.ReadByte();
					}
					sum += stream.ReadByte();
					names.push_back(stream.ReadWideString());
					names.push_back(stream.ReadWideString());
					const std::uint8_t locals = stream.ReadByte();
					for (std::uint8_t l = 0; l < locals; ++l)
					{
						names.push_back(stream.ReadWideString());
						sum += typedValue(stream);
					}
					sum += stream.ReadByte();
				}
				const std::uint8_t macros = stream.ReadByte();
				for (std::uint8_t m = 0; m < macros; ++m)
				{
					names.push_back(stream.ReadWideString());
					sum += stream.ReadByte() + stream.ReadByte() + stream.ReadByte() + stream.ReadByte() + stream.ReadByte();
					names.push_back(stream.ReadWideString());
					sum += stream.ReadByte() + stream.ReadByte();
				}
				const std::uint8_t variables = stream.ReadByte();
				for (std::uint8_t v = 0; v < variables; ++v)
				{
					names.push_back(stream.ReadWideString());
					for (int flag = 0; flag < 8; ++flag)
						sum += stream.ReadByte();
					sum += typedValue(stream);
				}
				const std::uint8_t triggers = stream.ReadByte();
				for (std::uint8_t t = 0; t < triggers; ++t)
				{
					names.push_back(stream.ReadWideString());
					sum += stream.ReadByte() + stream.ReadByte() + stream.ReadByte();
				}
				const std::uint8_t delegates = stream.ReadByte();
				for (std::uint8_t d = 0; d < delegates; ++d)
				{
					names.push_back(stream.ReadWideString());
					sum += stream.ReadByte() + stream.ReadByte() + stream.ReadByte();
				}
				benchmark::DoNotOptimize(names.data());
			}
			if (stream.HasData())
				state.SkipWithError("the plain reader did not consume the records");
			benchmark::DoNotOptimize(sum);
		}
		state.SetItemsProcessed(state.iterations() * count);
	}
}

BENCHMARK(BM_LoadScriptClassBlock)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainClassRecords)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
