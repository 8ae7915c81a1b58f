// Reading and writing a generated YAML document of about 10 MB, shaped like
// a scene: a list of entity maps with scalars, quoted names, flow maps,
// nested lists and a literal block now and then.

#include "engine/YAML/Doc.h"
#include "engine/YAML/RootDoc.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
	using vl::sys::WStringView;
	using vl::yaml::Quotation;

	vl::yaml::OutDoc generateDocument(std::size_t targetBytes)
	{
		auto [doc, scene] = vl::yaml::createRootDocVersion(WStringView(u"Scene"), 2);
		auto& entities = scene.AddList(WStringView(u"Entities"));
		std::size_t estimate = 0;
		for (int index = 0; estimate < targetBytes; ++index)
		{
			auto& entity = entities.AddMap();
			entity.AddValue(WStringView(u"Name"), u"Hero's companion no. " + std::u16string(1, char16_t(u'A' + index % 26)), Quotation::Single);
			entity.AddInt(WStringView(u"UID"), static_cast<std::uint32_t>(index));
			entity.AddValue(WStringView(u"Active"), index % 3 != 0);
			auto& position = entity.AddMap(WStringView(u"Position"));
			position.SetFlow(true);
			position.AddValue(WStringView(u"X"), static_cast<float>(index) * 0.5f);
			position.AddValue(WStringView(u"Y"), -static_cast<float>(index % 97) * 1.25f);
			auto& tags = entity.AddList(WStringView(u"Tags"));
			tags.AddNode(vl::sys::makePointer<vl::yaml::ValueNode>(WStringView(u"enemy"), Quotation::Single));
			tags.AddNode(vl::sys::makePointer<vl::yaml::ValueNode>(WStringView(u"says \"boo\""), Quotation::Double));
			auto& components = entity.AddList(WStringView(u"Components"));
			for (int component = 0; component < 3; ++component)
			{
				auto& map = components.AddMap();
				map.AddValue(WStringView(u"Type"), WStringView(u"Sprite"));
				map.AddValue(WStringView(u"Layer"), component - 1);
				map.AddValue(WStringView(u"Texture"), WStringView(u"Assets\\Sprites\\Hero.png"), Quotation::Single);
			}
			if (index % 10 == 0)
				entity.AddNode(WStringView(u"Script"), vl::sys::makePointer<vl::yaml::LiteralTextNode>(WStringView(u"first line\n\tsecond line\n")));
			estimate += 400;
		}
		return std::move(doc);
	}

	const std::string& documentText()
	{
		static const std::string text = generateDocument(10u << 20).SaveData();
		return text;
	}

	void BM_YamlRead(benchmark::State& state)
	{
		const std::string& text = documentText();
		for (auto _ : state)
		{
			vl::yaml::InDoc doc = vl::yaml::InDoc::LoadData(text);
			benchmark::DoNotOptimize(doc.Root());
		}
		state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
		state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
	}
	BENCHMARK(BM_YamlRead)->Unit(benchmark::kMillisecond);

	void BM_YamlWrite(benchmark::State& state)
	{
		const vl::yaml::InDoc doc = vl::yaml::InDoc::LoadData(documentText());
		std::size_t size = 0;
		for (auto _ : state)
		{
			const std::string text = doc.SaveData();
			size = text.size();
			benchmark::DoNotOptimize(text.data());
		}
		state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
	}
	BENCHMARK(BM_YamlWrite)->Unit(benchmark::kMillisecond);
}
