#include "engine/YAML/Doc.h"
#include "engine/YAML/TypeList.h"
#include "sdk/File/FileException.h"
#include "sdk/System/StringConversion.h"
#include "tests/engine/YAML/TreeText.h"

#include <gtest/gtest.h>

#include <string>

namespace vl::yaml
{
	namespace
	{
		std::string valueText(const MapNode& map, sys::WStringView key)
		{
			return sys::toUtf8(map.GetValueNode(key)->GetValue());
		}
	}

	TEST(YamlModel, LookupFindsKeysInAndOutOfOrder)
	{
		InDoc doc = InDoc::LoadData("a: 1\nb: 2\nc: 3\nd: 4");
		const MapNode& map = *doc.Root()->As<MapNode>();
		for (const char16_t* key : {u"a", u"b", u"c", u"d"})
			EXPECT_TRUE(map.HasNode(key));
		EXPECT_EQ(valueText(map, u"c"), "3");
		EXPECT_EQ(valueText(map, u"a"), "1");
		EXPECT_EQ(valueText(map, u"d"), "4");
		EXPECT_EQ(map.GetNodeSafe(u"e"), nullptr);
		EXPECT_EQ(valueText(map, u"b"), "2");
	}

	TEST(YamlModel, MissingKeysAndOtherKinds)
	{
		InDoc doc = InDoc::LoadData("Value: 5\nMap:\n\tX: 1\nEmpty:\nList: [1]");
		const MapNode& map = *doc.Root()->As<MapNode>();
		EXPECT_EQ(map.GetMapNode(u"Value"), nullptr);
		EXPECT_EQ(map.GetValueNode(u"Map"), nullptr);
		EXPECT_NE(map.GetMapNode(u"Map"), nullptr);
		EXPECT_FALSE(map.HasNode(u"Empty"));
		EXPECT_EQ(map.GetValue<int>(u"Value"), 5);
		EXPECT_EQ(map.GetValue<int>(u"Missing"), 0);
		EXPECT_EQ(map.GetValue<int>(u"Map"), 0);
		EXPECT_THROW(map.GetNode(u"Missing"), file::FileException);
		EXPECT_THROW(map.GetNode(u"Empty"), file::FileException);
		EXPECT_EQ(tryGetValueNode(nullptr, u"Value"), nullptr);
		EXPECT_EQ(tryGetValueNode(&map, u"Value")->GetValue(), sys::WStringView(u"5"));
		EXPECT_TRUE(map.GetNode(u"List").Is<ListNode>());
	}

	TEST(YamlModel, ParseBool)
	{
		EXPECT_TRUE(impl::parseBool(u"1"));
		EXPECT_TRUE(impl::parseBool(u"true"));
		EXPECT_TRUE(impl::parseBool(u"false"));
		EXPECT_FALSE(impl::parseBool(u"0"));
		EXPECT_FALSE(impl::parseBool(u""));
	}

	TEST(YamlModel, TypedValuesAreWrittenAsTheirTexts)
	{
		auto [doc, map] = createRootDoc(u"R");
		map.AddValue(u"Signed", -5);
		map.AddInt(u"Unsigned", static_cast<std::uint32_t>(-5));
		map.AddValue(u"Byte", std::uint8_t(200));
		map.AddValue(u"Wide", std::int64_t(-9223372036854775807 - 1));
		map.AddValue(u"Two", 2.0f);
		map.AddValue(u"Tenth", 0.1f);
		map.AddValue(u"Quarter", 12.25f);
		map.AddValue(u"True", true);
		EXPECT_EQ(doc.SaveData(),
			"R:\n\tSigned: -5\n\tUnsigned: 4294967291\n\tByte: 200\n\tWide: -9223372036854775808\n\tTwo: 2.0\n\tTenth: 0.1\n\tQuarter: 12.25\n\tTrue: 1");
		EXPECT_EQ(map.GetValue<std::int32_t>(u"Unsigned"), -5);
		EXPECT_EQ(map.GetValue<std::uint8_t>(u"Byte"), 200);
		EXPECT_TRUE(map.GetValue<bool>(u"True"));
	}

	TEST(YamlModel, RemoveNodeRemovesOnlyItsOwnChild)
	{
		auto [doc, map] = createRootDoc(u"R");
		map.AddValue(u"A", 1);
		ValueNode& b = map.AddValue(u"B", 2);
		map.AddValue(u"C", 3);
		const ValueNode foreign(sys::WStringView(u"2"));
		map.RemoveNode(foreign);
		EXPECT_EQ(map.Size(), 3u);
		map.RemoveNode(b);
		EXPECT_EQ(test::describe(&map), "{A=1, C=3}");
	}

	TEST(YamlModel, MovedOutputDocumentStillStoresKeys)
	{
		auto created = createRootDoc(u"R");
		OutDoc moved = std::move(created.first);
		MapNode& map = created.second;
		std::u16string key = u"Made";
		key += u" at run time";
		map.AddMap(key).AddValue(u"Inner", 1);
		key.assign(u"overwritten");
		EXPECT_EQ(moved.SaveData(), "R:\n\tMade at run time:\n\t\tInner: 1");
	}

	TEST(YamlModel, KeysNeedAnOutputDocumentToBeStored)
	{
		MapNode loose;
		EXPECT_THROW(loose.AddMap(u"Key"), std::logic_error);
		loose.AddMap(sys::WStringView(u"Literal"));
		EXPECT_EQ(loose.Size(), 1u);
	}

	TEST(YamlModel, ScalarCopiesShareTextAndMovesKeepIt)
	{
		for (const char16_t* text : {u"short", u"a text too long for any inline buffer of a string"})
		{
			auto owner = sys::makePointer<ValueNode>(std::u16string(text), Quotation::Single);
			const ValueNode copy(*owner);
			EXPECT_EQ(copy.GetValue().Data(), owner->GetValue().Data());
			EXPECT_EQ(copy.GetQuotation(), Quotation::Single);
			ValueNode moved(std::move(*owner));
			owner.Clear();
			EXPECT_EQ(moved.GetValue(), sys::WStringView(text));
		}
	}

	TEST(YamlModel, TypeListRefusesItemsOfAnotherKind)
	{
		InDoc doc = InDoc::LoadData("- A: 1\n- B: 2\n- plain");
		const TypeList<MapNode> items(doc.Root()->As<ListNode>());
		EXPECT_EQ(items.Size(), 3u);
		EXPECT_EQ(items[1].GetValue<int>(u"B"), 2);
		EXPECT_THROW(items[2], file::FileException);
		int maps = 0;
		EXPECT_THROW(
			for (const MapNode& item : items) {
				(void)item;
				++maps;
			},
			file::FileException);
		EXPECT_EQ(maps, 2);
	}

	TEST(YamlModel, ForwardNodeWritesItsTargetOnANewLine)
	{
		InDoc source = InDoc::LoadData("X: 1\nY: [a]");
		auto [doc, map] = createRootDoc(u"R");
		map.AddNode(u"Copy", sys::makePointer<ForwardNode>(*source.Root()));
		EXPECT_EQ(doc.SaveData(), "R:\n\tCopy:\n\t\tX: 1\n\t\tY: [a]");
	}
}
