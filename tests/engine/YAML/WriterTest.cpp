#include "engine/YAML/Doc.h"
#include "engine/YAML/IO.h"
#include "engine/YAML/RootDoc.h"
#include "engine/System/ModuleLog.h"
#include "sdk/File/FileException.h"
#include "sdk/File/Path.h"
#include "sdk/System/StringConversion.h"
#include "tests/engine/YAML/TreeText.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace vl::yaml
{
	namespace
	{
		const std::string sampleText =
			"Sample:\n"
			"\tVersion: 2\n"
			"\tName: 'Hero''s sword'\n"
			"\tNote: \"say \\\"hi\\\"\"\n"
			"\tCount: -5\n"
			"\tPosition: {X: 10, Y: -4}\n"
			"\tTags:\n"
			"\t\t- 'red'\n"
			"\t\t- ''\n"
			"\tEmpty: []\n"
			"\tNodes:\n"
			"\t\t- UID: 7\n"
			"\t\t  Comment: ''\n"
			"\t\t  Inputs:\n"
			"\t\t\t- Target: {UID: 3, Slot: 0}\n"
			"\tScript: |\n"
			"\t\tfirst line\n"
			"\t\t\tsecond line\n"
			"\tNothing:\n"
			"\t\tnull";

		using vl::test::withCrLf;

		OutDoc buildSample()
		{
			auto [doc, sample] = createRootDocVersion(u"Sample", 2);
			sample.AddValue(u"Name", u"Hero's sword", Quotation::Single);
			sample.AddValue(u"Note", u"say \"hi\"", Quotation::Double);
			sample.AddValue(u"Count", -5);
			auto& position = sample.AddMap(u"Position");
			position.SetFlow(true);
			position.AddValue(u"X", 10);
			position.AddValue(u"Y", -4);
			auto& tags = sample.AddList(u"Tags");
			tags.AddNode(sys::makePointer<ValueNode>(u"red", Quotation::Single));
			tags.AddNode(sys::makePointer<ValueNode>(u"", Quotation::Single));
			sample.AddList(u"Empty");
			auto& node = sample.AddList(u"Nodes").AddMap();
			node.AddInt(u"UID", 7);
			node.AddValue(u"Comment", u"", Quotation::Single);
			auto& target = node.AddList(u"Inputs").AddMap().AddMap(u"Target");
			target.SetFlow(true);
			target.AddValue(u"UID", 3);
			target.AddValue(u"Slot", 0);
			sample.AddNode(u"Script", sys::makePointer<LiteralTextNode>(u"first line\n\tsecond line"));
			sample.AddNode(u"Nothing", sys::makePointer<NullNode>());
			return std::move(doc);
		}
	}

	TEST(YamlWriter, WritesTheSampleDocumentByteExact)
	{
		const OutDoc doc = buildSample();
		const std::string text = doc.SaveData();
		EXPECT_EQ(text, sampleText);
		EXPECT_EQ(text.size(), 268u);

		vl::test::TempDir folder;
		const auto path = folder / "Sample.vyml";
		doc.SaveFile(path.u16string());
		const std::string bytes = vl::test::readFileBytes(path);
		EXPECT_EQ(bytes, withCrLf(sampleText));
		EXPECT_EQ(bytes.size(), 287u);
	}

	TEST(YamlWriter, ReadAndWrittenAgainChangesOnlyTheNullNode)
	{
		// A null node reads back as the text "null", which stays on the key's line.
		std::string expected = sampleText;
		expected.replace(expected.find("\tNothing:\n\t\tnull"), std::string::npos, "\tNothing: null");
		EXPECT_EQ(InDoc::LoadData(sampleText).SaveData(), expected);
		EXPECT_EQ(InDoc::LoadData(withCrLf(sampleText)).SaveData(), expected);
		EXPECT_EQ(InDoc::LoadData(expected).SaveData(), expected);
	}

	TEST(YamlWriter, QuotedTextsSurviveTenSaves)
	{
		auto [doc, root] = createRootDocVersion(u"Texts", 1);
		root.AddValue(u"Plain", u"Hero's sword");
		root.AddValue(u"Single", u"It's 'quoted'''", Quotation::Single);
		root.AddValue(u"Double", u"say \"hi\", it's \\\" done\\", Quotation::Double);
		root.AddValue(u"Lines", u"first, line\r\nsecond 'line'\n", Quotation::Single);
		auto& flow = root.AddMap(u"Flow");
		flow.SetFlow(true);
		flow.AddValue(u"Name", u"a, b's", Quotation::Single);
		flow.AddValue(u"X", 1);
		const std::string first = doc.SaveData();

		vl::test::TempDir folder;
		const auto path = (folder / "Texts.vyml").u16string();
		doc.SaveFile(path);
		for (int save = 0; save < 10; ++save)
		{
			const InDoc read = InDoc::LoadFile(path);
			ASSERT_EQ(read.SaveData(), first) << "save " << save;
			read.SaveFile(path);
		}
		EXPECT_EQ(test::describe(InDoc::LoadFile(path).Root()),
			"{Texts={Version=1, Plain=Hero's sword, Single='It's 'quoted'''', Double=\"say \"hi\", it's \\\" done\\\", "
			"Lines='first, line\r\nsecond 'line'\n', Flow=f{Name='a, b's', X=1}}}");
	}

	TEST(YamlWriter, ContainersUnderKeysAndInLists)
	{
		auto [doc, root] = createRootDoc(u"R");
		root.AddList(u"Empty");
		root.AddList(u"Items").AddNode(sys::makePointer<ValueNode>(u"a"));
		auto& item = root.AddList(u"Maps").AddMap();
		item.AddValue(u"A", 1);
		item.AddList(u"Deep").AddMap().AddValue(u"B", 2);
		item.AddMap(u"Sub").AddValue(u"C", 3);
		root.AddValue(u"Blank", u"");
		root.AddNode(u"Null", sys::makePointer<NullNode>());
		root.AddMap(u"NoEntries");
		const std::string text = doc.SaveData();
		EXPECT_EQ(text,
			"R:\n"
			"\tEmpty: []\n"
			"\tItems:\n"
			"\t\t- a\n"
			"\tMaps:\n"
			"\t\t- A: 1\n"
			"\t\t  Deep:\n"
			"\t\t\t- B: 2\n"
			"\t\t  Sub:\n"
			"\t\t\tC: 3\n"
			"\tBlank: ''\n"
			"\tNull:\n"
			"\t\tnull\n"
			"\tNoEntries: {}");
		EXPECT_EQ(test::describe(InDoc::LoadData(text).Root()),
			"{R={Empty=f[], Items=[a], Maps=[{A=1, Deep=[{B=2}], Sub={C=3}}], Blank='', Null=null, NoEntries=f{}}}");
	}

	TEST(YamlWriter, LiteralTextsDropCarriageReturnsAndGainAFinalLineFeed)
	{
		for (const char16_t* text : {u"a\nb", u"a\r\nb", u"a\nb\n"})
		{
			auto [doc, root] = createRootDoc(u"R");
			root.AddNode(u"Text", sys::makePointer<LiteralTextNode>(text));
			const std::string written = doc.SaveData();
			EXPECT_EQ(written, "R:\n\tText: |\n\t\ta\n\t\tb");
			EXPECT_EQ(test::describe(InDoc::LoadData(written).Root()), "{R={Text=|a\\nb\\n|}}");
		}
	}

	TEST(YamlWriter, UnwritableFileLogsAndThrowsTheSaveMessage)
	{
		vl::test::TempDir folder;
		const std::u16string path = (folder / "Missing" / "File.vyml").u16string();
		auto [doc, root] = createRootDocVersion(u"Scene", 2);
		try
		{
			doc.SaveFile(path);
			ADD_FAILURE() << "no error";
		}
		catch (const file::FileException& error)
		{
			const std::string prefix = "Failed to save YAML-file at path '" + sys::narrowString(file::getAbsolutePath(path)) + "': ";
			EXPECT_EQ(std::string(error.what()).rfind(prefix, 0), 0u) << error.what();
			EXPECT_NE(sys::toUtf8(sys::BaseModuleLog::GetLogContent()).find(prefix), std::string::npos);
		}
	}
}

namespace vl::yaml
{
	namespace
	{
		// The text as key and value in every place the writer puts one: first
		// entry of a block map, item of a block list, first entry of a list
		// item's map, entry of a flow map, item of a flow list.
		std::string writeAwkwardText(const std::u16string& text)
		{
			auto [doc, root] = createRootDoc(u"R");
			root.AddValue(text, text);
			auto& list = root.AddList(u"L");
			list.AddNode(sys::makePointer<ValueNode>(text));
			list.AddMap().AddValue(text, text);
			auto& flowMap = root.AddMap(u"F");
			flowMap.SetFlow(true);
			flowMap.AddValue(text, text);
			flowMap.AddValue(u"Next", u"x");
			auto& flowList = root.AddList(u"G");
			flowList.SetFlow(true);
			flowList.AddNode(sys::makePointer<ValueNode>(text));
			flowList.AddNode(sys::makePointer<ValueNode>(u"x"));
			return doc.SaveData();
		}

		void expectAwkwardTextReadBack(const std::u16string& text, const std::string& written)
		{
			const InDoc read = InDoc::LoadData(written);
			const MapNode& root = *read.Root()->As<MapNode>()->GetMapNode(u"R");
			const auto expectEntry = [&](const MapNode& map, const char* where)
			{
				ASSERT_GE(map.Size(), 1u) << where;
				const MapNode::Entry& entry = *map.begin();
				EXPECT_EQ(entry.first, sys::WStringView(text)) << where;
				const ValueNode* value = entry.second ? entry.second->As<ValueNode>() : nullptr;
				ASSERT_NE(value, nullptr) << where;
				EXPECT_EQ(value->GetValue(), sys::WStringView(text)) << where;
			};
			expectEntry(root, "block map");
			const ListNode* listNode = root.GetNode(u"L").As<ListNode>();
			ASSERT_NE(listNode, nullptr);
			const ListNode& list = *listNode;
			ASSERT_EQ(list.Size(), 2u);
			EXPECT_EQ(list.GetNode(0).As<ValueNode>()->GetValue(), sys::WStringView(text)) << "block list";
			expectEntry(*list.GetNode(1).As<MapNode>(), "map in a list item");
			const MapNode& flowMap = *root.GetMapNode(u"F");
			expectEntry(flowMap, "flow map");
			EXPECT_EQ(flowMap.Size(), 2u);
			const auto& flowList = *root.GetNode(u"G").As<ListNode>();
			ASSERT_EQ(flowList.Size(), 2u);
			EXPECT_EQ(flowList.GetNode(0).As<ValueNode>()->GetValue(), sys::WStringView(text)) << "flow list";
		}
	}

	TEST(YamlWriter, TextsThatReadAsOtherSyntaxAreQuotedAndReadBackTheSame)
	{
		// Each text with the line it is written as, first in the root map.
		const struct
		{
			std::u16string text;
			const char* firstLine;
		} cases[] = {
			{u"- a", "\t'- a': '- a'"},
			{u"- ", "\t'- ': '- '"},
			{u"a: b", "\t'a: b': 'a: b'"},
			{u"a:", "\t'a:': 'a:'"},
			{u":", "\t':': ':'"},
			{u"'a", "\t'''a': '''a'"},
			{u"a'", "\ta': a'"},
			{u"\"a\"", "\t'\"a\"': '\"a\"'"},
			{u"{a}", "\t'{a}': '{a}'"},
			{u"[a", "\t'[a': '[a'"},
			{u"|a", "\t'|a': '|a'"},
			{u" a", "\t' a': ' a'"},
			{u"a ", "\t'a ': 'a '"},
			{u"\ta", "\t'\ta': '\ta'"},
			{u"a\r", "\t'a\r': 'a\r'"},
			{u"'a': b", "\t'''a'': b': '''a'': b'"},
		};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(sys::toUtf8(c.text));
			const std::string written = writeAwkwardText(c.text);
			EXPECT_EQ(written.substr(3, written.find('\n', 3) - 3), c.firstLine);
			expectAwkwardTextReadBack(c.text, written);
			EXPECT_EQ(InDoc::LoadData(written).SaveData(), written);
		}
	}

	TEST(YamlWriter, FlowOnlySeparatorsAreQuotedOnlyInFlowCollections)
	{
		for (const std::u16string text : {u"a, b", u"a]", u"a}b"})
		{
			SCOPED_TRACE(sys::toUtf8(text));
			const std::string written = writeAwkwardText(text);
			const std::string plain = sys::toUtf8(text);
			EXPECT_EQ(written.substr(3, written.find('\n', 3) - 3), "\t" + plain + ": " + plain);
			EXPECT_NE(written.find("F: {'" + plain + "': '" + plain + "', Next: x}"), std::string::npos) << written;
			EXPECT_NE(written.find("G: ['" + plain + "', x]"), std::string::npos) << written;
			expectAwkwardTextReadBack(text, written);
		}
	}

	TEST(YamlWriter, TextsThatReadBackPlainStayPlain)
	{
		for (const std::u16string text : {u"-", u"-a", u"-1.5", u"a-b", u"#a", u"a#b", u"a:b", u"a :b", u"it's", u"a \"b\"",
				 u"x|y", u"a{b}[c]", u"a\\", u"http://x"})
		{
			SCOPED_TRACE(sys::toUtf8(text));
			const std::string written = writeAwkwardText(text);
			const std::string plain = sys::toUtf8(text);
			EXPECT_EQ(written.substr(3, written.find('\n', 3) - 3), "\t" + plain + ": " + plain);
			expectAwkwardTextReadBack(text, written);
		}
	}

	TEST(YamlWriter, MultiLineAndBackslashTextsSwitchToSingleQuotes)
	{
		auto [doc, root] = createRootDoc(u"R");
		root.AddValue(u"Lines", u"a\nb: c", Quotation::Plain);
		root.AddValue(u"DoubleLines", u"a\n\"b\"", Quotation::Double);
		root.AddValue(u"Block", u"a\\", Quotation::Double);
		auto& flow = root.AddList(u"Flow");
		flow.SetFlow(true);
		flow.AddNode(sys::makePointer<ValueNode>(u"a\\", Quotation::Double));
		flow.AddNode(sys::makePointer<ValueNode>(u"\"b\\\"", Quotation::Double));
		const std::string written = doc.SaveData();
		EXPECT_EQ(written,
			"R:\n\tLines: 'a\nb: c'\n\tDoubleLines: 'a\n\"b\"'\n\tBlock: \"a\\\"\n\tFlow: ['a\\', \"\\\"b\\\\\"\"]");
		EXPECT_EQ(test::describe(InDoc::LoadData(written).Root()),
			"{R={Lines='a\nb: c', DoubleLines='a\n\"b\"', Block=\"a\\\", Flow=f['a\\', \"\"b\\\"\"]}}");
	}
}
