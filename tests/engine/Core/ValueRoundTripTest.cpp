// Values of every kind, single and in arrays, through the three forms: the
// storage text, the YAML form and the binary form (plain and debug streams).
// Each form must give back an equal value, and writing that value again must
// give the same text or bytes.

#include "ValueTestTypes.h"

#include "engine/Core/ArrayView.h"
#include "engine/Core/Variable.h"
#include "engine/Core/VariableBinaryIO.h"
#include "engine/Core/VariableIO.h"
#include "engine/Core/VariableText.h"
#include "engine/Core/VariableView.h"
#include "engine/YAML/Doc.h"
#include "engine/YAML/MapNode.h"
#include "sdk/File/FileStream.h"
#include "sdk/System/StringConversion.h"

#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <string>
#include <vector>

using namespace vl::core;
using vl::test::itemVariable;
using vl::test::value;
using vl::test::Item;
using vl::test::Mood;

namespace
{
	using Ints = vl::sys::Vector<std::int32_t, std::uint32_t>;
	using Strings = vl::sys::Vector<String, std::uint32_t>;

	// The forms a value goes through; all three unless a case says otherwise.
	enum Forms : unsigned
	{
		TEXT = 1,
		YAML = 2,
		BINARY = 4,
		ALL = TEXT | YAML | BINARY,
		// Storage texts are cut at commas outside quoted strings: object keys
		// with commas and structs with array members do not read back.
		NO_TEXT = YAML | BINARY,
		// Text and YAML read array elements with no SELF allowed.
		BINARY_ONLY = BINARY,
	};

	struct Case
	{
		std::string name;
		Variable value;
		unsigned forms = ALL;
	};

	// An array of the given element type with the elements appended in order.
	Variable arrayOf(TypeId element, const std::vector<Variable>& elements)
	{
		Variable array(element.AsArray());
		const ArrayView view(array.ToView());
		for (const Variable& value : elements)
			view.PushBack(value);
		return array;
	}

	const std::u16string LONG_TEXT = u"A rather long text, with commas, braces {} and [brackets]";

	std::vector<Case> makeCases()
	{
		const auto& types = vl::test::registerValueTestTypes();
		Item* potion = vl::test::findItem(u"Potion");
		const TypeId slotType(VariableType::Object, types.slot);
		const TypeId momentType(VariableType::Object, types.moment);

		Variable slot(slotType);
		Object(vl::test::slots()[1], SpecificType(types.slot)).CopyToPointer(slot.GetDataPointer());
		Variable moment(momentType);
		Object(vl::test::moments()[0], SpecificType(types.moment)).CopyToPointer(moment.GetDataPointer());

		vl::test::Label label{u"Hi", 3, true};
		vl::test::Label awkward{u"a, b\nc 'quoted'", 255, false};
		vl::test::Record record{{-2.5f, 40}, Mood::Joyful, potion, u"Named record with a long name", true, 9};
		vl::test::Bag bag;
		bag.counts = Ints{4, -5, 6};
		bag.label = awkward;
		bag.tags = Strings{u"short", LONG_TEXT, u""};

		std::vector<Case> cases;
		cases.push_back({"BoolTrue", value(true)});
		cases.push_back({"BoolFalse", value(false)});
		cases.push_back({"IntZero", value(0)});
		cases.push_back({"IntNegative", value(-123456)});
		cases.push_back({"IntMin", value(INT_MIN)});
		cases.push_back({"IntMax", value(INT_MAX)});
		cases.push_back({"ByteMax", value(std::uint8_t(255))});
		cases.push_back({"FloatHalf", value(1.5f)});
		cases.push_back({"FloatNegative", value(-0.25f)});
		cases.push_back({"FloatWhole", value(100.0f)});
		cases.push_back({"FloatLarge", value(16777216.0f)});
		cases.push_back({"StringEmpty", value(String())});
		cases.push_back({"StringShort", value(String(u"abc"))});
		cases.push_back({"StringLong", value(String(LONG_TEXT))});
		cases.push_back({"StringUnicode", value(String(u"Gr\u00fc\u00dfe \u2713 \U0001F600"))});
		cases.push_back({"StringLines", value(String(u"two\nlines, 'quoted'"))});
		cases.push_back({"ObjectNull", itemVariable(u"")});
		cases.push_back({"ObjectSelf", itemVariable(u"SELF")});
		cases.push_back({"ObjectByText", itemVariable(u"Potion")});
		cases.push_back({"ObjectByTextWithComma", itemVariable(u"Blade, long", types.weapon)});
		cases.push_back({"ObjectByInt", slot});
		cases.push_back({"ObjectByFloat", moment});
		cases.push_back({"EnumCalm", value(Mood::Calm)});
		cases.push_back({"EnumJoyful", value(Mood::Joyful)});
		cases.push_back({"StructFlat", value(vl::test::Point{1.5f, -7})});
		cases.push_back({"StructWithString", value(label)});
		cases.push_back({"StructWithAwkwardString", value(awkward)});
		cases.push_back({"StructOfEveryKind", value(record)});
		cases.push_back({"StructWithArrays", value(bag), NO_TEXT});
		cases.push_back({"Vector2i", value(vl::math::Vector2<int>{10, -4})});
		cases.push_back({"Recti", value(vl::math::Rect<int>{1, 2, 300, 400})});

		cases.push_back({"BoolArray", value(vl::sys::Vector<bool, std::uint32_t>{true, false, true})});
		cases.push_back({"IntArrayEmpty", value(Ints{})});
		cases.push_back({"IntArray", value(Ints{1, -2, 3, INT_MAX})});
		cases.push_back({"ByteArray", value(vl::sys::Vector<std::uint8_t, std::uint32_t>{0, 7, 255})});
		cases.push_back({"FloatArray", value(vl::sys::Vector<float, std::uint32_t>{0.5f, -3.0f, 1024.125f})});
		cases.push_back({"StringArrayEmpty", value(Strings{})});
		cases.push_back({"StringArrayShort", value(Strings{u"a", u"", u"eleven char"})});
		cases.push_back({"StringArrayLong", value(Strings{LONG_TEXT, u"another text that does not fit inline", u"x"})});
		cases.push_back({"ObjectArray", arrayOf(TypeId(VariableType::Object, types.item), {itemVariable(u"Potion"), itemVariable(u"")})});
		cases.push_back({"ObjectArrayWithComma", arrayOf(TypeId(VariableType::Object, types.item), {itemVariable(u"Blade, long"), itemVariable(u"Potion")}), NO_TEXT});
		cases.push_back({"ObjectArrayWithSelf", arrayOf(TypeId(VariableType::Object, types.item), {itemVariable(u"SELF"), itemVariable(u"Potion")}), BINARY_ONLY});
		cases.push_back({"ObjectArrayOfSubType", arrayOf(TypeId(VariableType::Object, types.item, false, types.weapon), {itemVariable(u"Blade, long", types.weapon)}),
						 NO_TEXT});
		cases.push_back({"ObjectArrayByInt", arrayOf(slotType, {slot, Variable(slotType)})});
		cases.push_back({"EnumArray", value(vl::sys::Vector<Mood, std::uint32_t>{Mood::Angry, Mood::Calm, Mood::Joyful})});
		cases.push_back({"StructArrayEmpty", value(vl::sys::Vector<vl::test::Point, std::uint32_t>{})});
		cases.push_back({"StructArray", value(vl::sys::Vector<vl::test::Point, std::uint32_t>{{1.0f, 2}, {-0.5f, -3}})});
		cases.push_back({"StructArrayWithStrings", value(vl::sys::Vector<vl::test::Label, std::uint32_t>{label, awkward})});
		cases.push_back({"StructArrayOfEveryKind", value(vl::sys::Vector<vl::test::Record, std::uint32_t>{record, vl::test::Record{}})});
		cases.push_back({"StructArrayWithArrays", value(vl::sys::Vector<vl::test::Bag, std::uint32_t>{bag, vl::test::Bag{}}), NO_TEXT});
		cases.push_back({"RectArray", value(vl::sys::Vector<vl::math::Rect<int>, std::uint32_t>{{0, 0, 1, 1}, {-5, 6, 7, 8}})});
		return cases;
	}

	const VariableParseContext& selfContext()
	{
		static const VariableParseContext context(makeAllSelfContext());
		return context;
	}

	std::string yamlOf(ConstVariableView value)
	{
		auto [doc, map] = vl::yaml::createRootDoc(vl::yaml::Key(u"Values"));
		VariableIO::ToNode(value, u"Value", map);
		return doc.SaveData();
	}

	Variable fromYaml(TypeId type, const std::string& text)
	{
		const vl::yaml::InDoc doc = vl::yaml::InDoc::LoadData(text);
		const auto& root = *doc.Root()->As<vl::yaml::MapNode>();
		const auto& values = *root.GetMapNode(u"Values");
		return VariableIO::FromNode(type, values, u"Value", selfContext());
	}

	std::string binaryOf(ConstVariableView value, bool debug, bool withType)
	{
		std::ostringstream bytes;
		vl::file::OutFileStream stream(bytes, debug);
		if (withType)
			VariableBinaryIO::ToFileWithTypeBinary(value, stream, true);
		else
			VariableBinaryIO::ToFileBinary(value, stream, true);
		return bytes.str();
	}

	const std::vector<Case>& allCases()
	{
		static const std::vector<Case> cases = makeCases();
		return cases;
	}

	// The cases that go through the form.
	std::vector<std::size_t> casesWith(unsigned form)
	{
		std::vector<std::size_t> indices;
		for (std::size_t i = 0; i < allCases().size(); ++i)
			if (allCases()[i].forms & form)
				indices.push_back(i);
		return indices;
	}

	std::string caseName(const testing::TestParamInfo<std::size_t>& info) { return allCases()[info.param].name; }

	class ValueRoundTripTest : public testing::TestWithParam<std::size_t>
	{
	protected:
		const Case& GetCase() const { return allCases()[GetParam()]; }
	};

	class TextRoundTripTest : public ValueRoundTripTest
	{
	};
	class YamlRoundTripTest : public ValueRoundTripTest
	{
	};
	class BinaryRoundTripTest : public ValueRoundTripTest
	{
	};
}

TEST_P(TextRoundTripTest, StorageTextReadsBackAndWritesTheSameText)
{
	const Case& test = GetCase();
	const std::u16string text = test.value.ToView().ToString(true);
	const Variable read = stringToVariable(test.value.GetTypeId(), text, selfContext());
	EXPECT_EQ(read, test.value) << vl::sys::toUtf8(text);
	EXPECT_EQ(read.ToView().ToString(true), text);
	EXPECT_TRUE(isValidStringForType(text, test.value.GetTypeId()));
}

TEST_P(YamlRoundTripTest, YamlReadsBackAndWritesTheSameDocument)
{
	const Case& test = GetCase();
	const std::string text = yamlOf(test.value);
	const Variable read = fromYaml(test.value.GetTypeId(), text);
	EXPECT_EQ(read, test.value) << text;
	EXPECT_EQ(yamlOf(read), text);
}

TEST_P(BinaryRoundTripTest, BinaryReadsBackAndWritesTheSameBytes)
{
	const Case& test = GetCase();
	for (const bool debug : {false, true})
	{
		for (const bool withType : {false, true})
		{
			SCOPED_TRACE(testing::Message() << "debug " << debug << ", with type " << withType);
			const std::string bytes = binaryOf(test.value, debug, withType);
			vl::file::InFileStream stream(bytes, debug);
			const Variable read = withType ? VariableBinaryIO::FromFileWithTypeBinary(stream) : VariableBinaryIO::FromFileBinary(test.value.GetTypeId(), stream);
			EXPECT_EQ(read, test.value);
			EXPECT_FALSE(stream.HasData()) << "the reader stops where the value ends";
			EXPECT_EQ(binaryOf(read, debug, withType), bytes);
		}
	}
}

INSTANTIATE_TEST_SUITE_P(EveryKind, TextRoundTripTest, testing::ValuesIn(casesWith(TEXT)), caseName);
INSTANTIATE_TEST_SUITE_P(EveryKind, YamlRoundTripTest, testing::ValuesIn(casesWith(YAML)), caseName);
INSTANTIATE_TEST_SUITE_P(EveryKind, BinaryRoundTripTest, testing::ValuesIn(casesWith(BINARY)), caseName);
