#include "ValueTestTypes.h"

#include "engine/Core/ArrayView.h"
#include "engine/Core/Variable.h"
#include "engine/Core/VariableText.h"
#include "engine/Core/VariableView.h"
#include "sdk/System/StringConversion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vl::core;
using vl::test::itemVariable;
using vl::test::value;
using vl::test::Item;
using vl::test::Mood;

TEST(VariableConversionTest, SingleValuesConvertThroughTheirStorageText)
{
	const auto& types = vl::test::registerValueTestTypes();
	const TypeId boolType(VariableType::Bool), intType(VariableType::Int), byteType(VariableType::Byte), floatType(VariableType::Float),
		stringType(VariableType::String), itemType(VariableType::Object, types.item), slotType(VariableType::Object, types.slot),
		moodType(VariableType::Enum, types.mood), pointType = typeIdOf<vl::test::Point>(), labelType = typeIdOf<vl::test::Label>();
	struct ConversionCase
	{
		Variable from;
		TypeId to;
		std::u16string_view expected;
	};
	const std::vector<ConversionCase> cases = {
		{value(true), intType, u"1"},
		{value(true), floatType, u"1.0"},
		{value(true), stringType, u"1"},
		{value(true), moodType, u"Calm"}, // 1 is no value of the enum
		{value(0), boolType, u"0"},
		{value(-5), boolType, u"1"},
		{value(300), byteType, u"44"},
		{value(-1), byteType, u"255"},
		{value(7), floatType, u"7.0"},
		{value(-7), stringType, u"-7"},
		{value(3), moodType, u"Angry"},
		{value(7), pointType, u"{X=0.0,Y=0}"},
		{value(std::uint8_t(200)), intType, u"200"},
		{value(std::uint8_t(200)), boolType, u"1"},
		{value(0.5f), boolType, u"0"},
		{value(-0.5f), boolType, u"1"},
		{value(-0.0f), boolType, u"1"},
		{value(1.5f), boolType, u"1"},
		{value(2.9f), intType, u"2"},
		{value(-2.9f), intType, u"-2"},
		{value(300.5f), byteType, u"44"},
		{value(2.5f), stringType, u"2.5"},
		{value(String(u"12abc")), intType, u"12"},
		{value(String()), boolType, u"0"},
		{value(String(u"0x")), boolType, u"0"},
		{value(String(u"abc")), boolType, u"1"},
		{value(String(u"-3.5")), floatType, u"-3.5"},
		{value(String(u"Joyful")), moodType, u"Joyful"},
		{value(String(u"Potion")), itemType, u"Potion"},
		{value(String(u"{X=1.5,Y=2}")), pointType, u"{X=1.5,Y=2}"},
		{value(String(u"1/2")), pointType, u"{X=1.0,Y=2}"},
		{itemVariable(u"Potion"), stringType, u"Potion"},
		{itemVariable(u"SELF"), stringType, u"SELF"},
		{Variable(itemType), stringType, u"NULL"},
		{itemVariable(u"SELF"), slotType, u"NULL"}, // the default context allows no SELF
		{value(Mood::Angry), stringType, u"Angry"},
		{value(Mood::Angry), intType, u"0"},
		{value(vl::test::Point{1.5f, 2}), boolType, u"1"},
		{value(vl::test::Point{1.5f, 2}), intType, u"0"},
		{value(vl::test::Point{1.5f, 2}), stringType, u"{X=1.5,Y=2}"},
		{value(vl::test::Point{1.5f, 2}), labelType, u"{Text=,Weight=0,Visible=0}"}, // two pieces for three members
		{value(vl::math::Vector2<int>{3, 4}), pointType, u"{X=3.0,Y=4}"},			  // members matched by name
	};
	for (const ConversionCase& test : cases)
	{
		Variable converted = test.from;
		converted.ConvertToType(test.to);
		EXPECT_EQ(converted.GetTypeId(), test.to);
		EXPECT_EQ(converted.ToView().ToString(false), test.expected)
			<< vl::sys::toUtf8(test.from.ToView().ToString(false)) << " to kind " << int(test.to.GetType());
	}
}

TEST(VariableConversionTest, ArraysConvertElementByElementAndNeverIntoSingles)
{
	vl::test::registerValueTestTypes();
	const TypeId ints = TypeId(VariableType::Int).AsArray();
	Variable numbers = value(vl::sys::Vector<std::int32_t, std::uint32_t>{1, 2, 3});
	numbers.ConvertToType(TypeId(VariableType::Float).AsArray());
	EXPECT_EQ(numbers.ToView().ToString(), u"[1.0,2.0,3.0]");
	Variable texts = value(vl::sys::Vector<String, std::uint32_t>{u"7", u"x", u"-2"});
	texts.ConvertToType(ints);
	EXPECT_EQ(texts.ToView().ToString(), u"[7,0,-2]") << "the element count is kept";

	vl::test::LoggedLines log;
	Variable single = value(vl::sys::Vector<std::int32_t, std::uint32_t>{1, 2, 3});
	single.ConvertToType(TypeId(VariableType::Int));
	EXPECT_EQ(single, value(0));
	Variable array = value(5);
	array.ConvertToType(ints);
	EXPECT_EQ(array, Variable(ints));
	EXPECT_EQ(log.Lines(), (std::vector<std::string>{
							   "CORE Warning: Converting variable of type 'Int|Array' to 'Int' just lost all its value (conversion not possible).",
							   "CORE Warning: Converting variable of type 'Int' to 'Int|Array' just lost all its value (conversion not possible).",
						   }));
}

TEST(VariableConversionTest, EmptyTypeGivesAndTakesDefaults)
{
	Variable number = value(5);
	number.ConvertToType(TypeId::Empty());
	EXPECT_FALSE(number.IsValid());
	number.ConvertToType(TypeId(VariableType::Int));
	EXPECT_EQ(number, value(0));
	Variable same = value(9);
	same.ConvertToType(TypeId(VariableType::Int));
	EXPECT_EQ(same, value(9));
}

TEST(VariableConversionTest, ChangingOnlyTheSubTypeChecksTheReference)
{
	const auto& types = vl::test::registerValueTestTypes();
	auto itemOf = [&types](std::uint16_t subType) { return TypeId(VariableType::Object, types.item, false, subType); };
	auto objectOf = [](const Variable& variable) { return variable.ToView().ToObject().GetObjectPtr(); };
	Item* sword = vl::test::findItem(u"Blade, long");

	Variable kept = itemVariable(u"Blade, long", types.weapon);
	kept.ConvertToType(itemOf(types.sword));
	EXPECT_EQ(kept.GetTypeId(), itemOf(types.sword));
	EXPECT_EQ(objectOf(kept), sword) << "a sword is a sword";
	Variable nulled = itemVariable(u"Blade, long", types.weapon);
	nulled.ConvertToType(itemOf(types.potion));
	EXPECT_EQ(objectOf(nulled), nullptr) << "a sword is no potion";

	// SELF counts as the variable's own sub-type.
	Variable self = itemVariable(u"SELF", types.weapon);
	self.ConvertToType(itemOf(NO_SUB_TYPE));
	EXPECT_TRUE(self.ToView().ToObject().IsSelf());
	self = itemVariable(u"SELF", types.weapon);
	self.ConvertToType(itemOf(types.sword));
	EXPECT_EQ(objectOf(self), nullptr) << "any weapon need not be a sword";

	Variable array(itemOf(types.weapon).AsArray());
	ArrayView(array.ToView()).PushBack(itemVariable(u"Blade, long", types.weapon));
	array.ConvertToType(itemOf(types.sword).AsArray());
	EXPECT_EQ(array.GetTypeId(), itemOf(types.sword).AsArray());
	EXPECT_TRUE(ConstArrayView(array.ToView()).IsEmpty()) << "an object array is emptied even when every element fits";
}
