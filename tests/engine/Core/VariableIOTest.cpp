#include "ValueTestTypes.h"

#include "engine/Core/ArrayView.h"
#include "engine/Core/Variable.h"
#include "engine/Core/VariableIO.h"
#include "engine/Core/VariableText.h"
#include "engine/YAML/Doc.h"
#include "engine/YAML/ListNode.h"
#include "engine/YAML/MapNode.h"
#include "sdk/File/FileException.h"
#include "sdk/System/StringConversion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vl::core;
using vl::test::itemVariable;
using vl::test::value;

namespace
{
	// The document text of the values written under their keys into a root map "Doc".
	std::string write(const std::vector<std::pair<std::u16string, Variable>>& values)
	{
		auto [doc, map] = vl::yaml::createRootDoc(vl::yaml::Key(u"Doc"));
		for (const auto& [key, variable] : values)
			VariableIO::ToNode(variable, key, map);
		return doc.SaveData();
	}

	struct ReadDoc
	{
		vl::yaml::InDoc doc;
		const vl::yaml::MapNode& map;

		explicit ReadDoc(const std::string& text)
			: doc(vl::yaml::InDoc::LoadData(text)), map(*doc.Root()->As<vl::yaml::MapNode>()->GetMapNode(u"Doc"))
		{
		}
		Variable Read(TypeId type, std::u16string_view key) const { return VariableIO::FromNode(type, map, key, VariableParseContext()); }
	};
}

TEST(VariableIOTest, ValuesTakeTheirFormByKind)
{
	vl::test::registerValueTestTypes();
	vl::test::Bag bag;
	bag.counts = {1, 2};
	bag.label = {u"in, block", 1, false};
	const std::string text = write({
		{u"Count", value(5)},
		{u"Name", value(String(u"Hero's sword"))},
		{u"Flag", value(true)},
		{u"Speed", value(1.0f / 60.0f)},
		{u"Whole", value(2.0f)},
		{u"Mood", value(vl::test::Mood::Joyful)},
		{u"Position", value(vl::test::Point{1.0f, 2})},
		{u"List", value(vl::sys::Vector<std::int32_t, std::uint32_t>{})},
		{u"Names", value(vl::sys::Vector<String, std::uint32_t>{u"a", u"b c"})},
		{u"Bag", value(bag)},
	});
	EXPECT_EQ(text, "Doc:\n"
					"\tCount: 5\n"
					"\tName: 'Hero''s sword'\n"
					"\tFlag: 1\n"
					"\tSpeed: 0.016667\n"
					"\tWhole: 2.0\n"
					"\tMood: Joyful\n"
					"\tPosition: {X: 1.0, Y: 2}\n"
					"\tList: []\n"
					"\tNames:\n"
					"\t\t- 'a'\n"
					"\t\t- 'b c'\n"
					"\tBag:\n"
					"\t\tCounts:\n"
					"\t\t\t- 1\n"
					"\t\t\t- 2\n"
					"\t\tLabel:\n"
					"\t\t\tText: 'in, block'\n"
					"\t\t\tWeight: 1\n"
					"\t\t\tVisible: 0\n"
					"\t\tTags: []");
	const ReadDoc read(text);
	EXPECT_EQ(read.Read(TypeId(VariableType::Float), u"Speed"), value(0.016667f)) << "a sixtieth reads back as its text, not as a sixtieth";
	EXPECT_EQ(read.Read(typeIdOf<vl::test::Bag>(), u"Bag"), value(bag));
}

TEST(VariableIOTest, StringMembersWithCommasOrLineFeedsGoIntoBlockStyle)
{
	vl::test::registerValueTestTypes();
	for (const std::u16string text : {u"plain", u"a, b", u"two\nlines", u"{X: 1}", u"trailing, "})
	{
		const Variable label = value(vl::test::Label{text, 3, true});
		const std::string written = write({{u"Label", label}});
		const bool isFlow = written.find("Label: {") != std::string::npos;
		EXPECT_EQ(isFlow, text == u"plain" || text == u"{X: 1}") << written;
		EXPECT_EQ(ReadDoc(written).Read(label.GetTypeId(), u"Label"), label) << written;
	}
}

TEST(VariableIOTest, WrongShapesReadAsDefaults)
{
	const auto& types = vl::test::registerValueTestTypes();
	const ReadDoc read("Doc:\n"
					   "\tPair: [7, 8]\n"
					   "\tEmptyMap: {}\n"
					   "\tFirstEntry: {A: 9, B: 1}\n"
					   "\tNested: [[1], 2]\n"
					   "\tScalar: 4\n"
					   "\tLiteral: |\n"
					   "\t\t12\n"
					   "\tPoint: {Y: 3, Z: 4}\n"
					   "\tQuoted: '\xEE\xA9\xA0" "kept\xEE\xA9\xA1'");
	const TypeId intType(VariableType::Int);
	EXPECT_EQ(read.Read(intType, u"Pair"), value(7)) << "the first item";
	EXPECT_EQ(read.Read(intType, u"EmptyMap"), value(0));
	EXPECT_EQ(read.Read(intType, u"FirstEntry"), value(9)) << "the first entry's value";
	EXPECT_EQ(read.Read(intType, u"Nested"), value(0)) << "the first item is no scalar";
	EXPECT_EQ(read.Read(intType, u"Literal"), value(0)) << "a literal text is no scalar";
	EXPECT_EQ(read.Read(intType, u"Missing"), value(0));
	EXPECT_EQ(read.Read(intType.AsArray(), u"Scalar"), Variable(intType.AsArray())) << "a scalar where an array is expected";
	EXPECT_EQ(read.Read(intType.AsArray(), u"Pair"), value(vl::sys::Vector<std::int32_t, std::uint32_t>{7, 8}));
	EXPECT_EQ(read.Read(typeIdOf<vl::test::Point>(), u"Point"), value(vl::test::Point{0.0f, 3})) << "a missing member keeps its default";
	EXPECT_EQ(read.Read(typeIdOf<vl::test::Point>(), u"Scalar"), value(vl::test::Point{}));
	EXPECT_EQ(read.Read(TypeId(VariableType::String), u"Quoted"), value(String(u"\uEA60kept\uEA61"))) << "YAML strings keep quote marks";

	// SELF is read where the context allows it, never inside arrays.
	const ReadDoc selves("Doc:\n\tOne: SELF\n\tMany:\n\t\t- SELF");
	const VariableParseContext all(makeAllSelfContext());
	const TypeId itemType(VariableType::Object, types.item);
	EXPECT_TRUE(VariableIO::FromNode(itemType, selves.map, u"One", all).ToView().ToObject().IsSelf());
	EXPECT_TRUE(ConstArrayView(VariableIO::FromNode(itemType.AsArray(), selves.map, u"Many", all).ToView()).Front().ToObject().IsNull());
}

TEST(VariableIOTest, TypedValuesNameTheirType)
{
	vl::test::registerValueTestTypes();
	auto [doc, map] = vl::yaml::createRootDoc(vl::yaml::Key(u"Doc"));
	VariableIO::ToNodeWithType(value(3), u"Default", map);
	VariableIO::ToNodeWithType(value(vl::sys::Vector<std::int32_t, std::uint32_t>{1}), u"Array", map);
	VariableIO::ToNodeWithType(value(vl::test::Mood::Angry), u"Enum", map);
	const std::string text = doc.SaveData();
	EXPECT_EQ(text, "Doc:\n"
					"\tDefault:\n"
					"\t\tType: Int\n"
					"\t\tValue: 3\n"
					"\tArray:\n"
					"\t\tType: Int|Array\n"
					"\t\tValue:\n"
					"\t\t\t- 1\n"
					"\tEnum:\n"
					"\t\tType: VTMood\n"
					"\t\tValue: Angry");
	const ReadDoc read(text);
	EXPECT_EQ(VariableIO::FromNodeWithType(*read.map.GetMapNode(u"Default"), VariableParseContext()), value(3));
	EXPECT_EQ(VariableIO::FromNodeWithType(*read.map.GetMapNode(u"Array"), VariableParseContext()),
			  value(vl::sys::Vector<std::int32_t, std::uint32_t>{1}));
	EXPECT_EQ(VariableIO::FromNodeWithType(*read.map.GetMapNode(u"Enum"), VariableParseContext()), value(vl::test::Mood::Angry));
	EXPECT_EQ(VariableIO::TypeIdFromNode(*read.map.GetMapNode(u"Enum")), typeIdOf<vl::test::Mood>());
}

TEST(VariableIOTest, UnknownOrMissingTypesFailInOrder)
{
	vl::test::registerValueTestTypes();
	const ReadDoc read("Doc:\n"
					   "\tUnknown: {Type: Nonsense, Value: 1}\n"
					   "\tNoType: {Value: 1}\n"
					   "\tNoValue: {Type: Int}");
	vl::test::LoggedLines log;
	EXPECT_FALSE(VariableIO::FromNodeWithType(*read.map.GetMapNode(u"Unknown"), VariableParseContext()).IsValid());
	EXPECT_EQ(log.Lines(), (std::vector<std::string>{"CORE Error: Invalid type 'Nonsense' when loading from node."}));
	EXPECT_THROW(VariableIO::FromNodeWithType(*read.map.GetMapNode(u"NoType"), VariableParseContext()), vl::file::FileException);
	EXPECT_THROW(VariableIO::FromNodeWithType(*read.map.GetMapNode(u"NoValue"), VariableParseContext()), vl::file::FileException);
}

TEST(VariableIOTest, StructsReadFromMapsOnly)
{
	vl::test::registerValueTestTypes();
	const ReadDoc read("Doc:\n"
					   "\tRecord:\n"
					   "\t\tCorner: {X: 2.5}\n"
					   "\t\tMood: Angry\n"
					   "\t\tName: 'named'\n"
					   "\t\tExtra: ignored\n"
					   "\tBroken:\n"
					   "\t\tCorner: 5\n"
					   "\t\tLevel: 44");
	const VariableContainer<Struct> record = VariableIO::GenerateStruct(*read.map.GetMapNode(u"Record"), typeIdOf<vl::test::Record>().GetId(), VariableParseContext());
	const vl::test::Record expected{{2.5f, 0}, vl::test::Mood::Angry, nullptr, u"named", false, 0};
	EXPECT_EQ(*static_cast<const vl::test::Record*>(record.GetValue().GetStruct()), expected);
	const Variable broken = VariableIO::FromNode(typeIdOf<vl::test::Record>(), read.map, u"Broken", VariableParseContext());
	const vl::test::Record brokenExpected{{}, vl::test::Mood::Calm, nullptr, u"", false, 44};
	EXPECT_EQ(*broken.ToView().TryGetValue<vl::test::Record>(), brokenExpected) << "a scalar where a struct member is expected keeps the default";
}

TEST(VariableIOTest, NumbersThatAreNoneOrDoNotFitNameTheirField)
{
	vl::test::registerValueTestTypes();
	const ReadDoc read("Doc:\n"
					   "\tScore: 99999999999999999999999\n"
					   "\tRecord:\n"
					   "\t\tCorner: {X: abc}\n"
					   "\tLevels:\n"
					   "\t\tLevel: 300");
	struct Case
	{
		TypeId type;
		std::u16string_view key;
		const char* message;
	};
	const Case cases[] = {
		{TypeId(VariableType::Int), u"Score", "Invalid Int '99999999999999999999999' in field 'Score': it does not fit an Int."},
		{typeIdOf<vl::test::Record>(), u"Record", "Invalid Float 'abc' in field 'Record.Corner.X': it is no Float."},
		{typeIdOf<vl::test::Record>(), u"Levels", "Invalid Byte '300' in field 'Levels.Level': it does not fit a Byte."},
	};
	for (const Case& test : cases)
	{
		try
		{
			read.Read(test.type, test.key);
			ADD_FAILURE() << vl::sys::toUtf8(test.key) << " was read";
		}
		catch (const ValueTextError& error)
		{
			EXPECT_STREQ(error.what(), test.message);
		}
	}
}
