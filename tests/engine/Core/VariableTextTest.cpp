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
using vl::test::Mood;

namespace
{
	TypeId itemType() { return TypeId(VariableType::Object, vl::test::registerValueTestTypes().item); }

	std::u16string parsedText(TypeId type, std::u16string_view text, const VariableParseContext& context = VariableParseContext())
	{
		return stringToVariable(type, vl::sys::WStringView(text), context).ToView().ToString(true);
	}

	// Collects the messages of a parse context.
	struct Errors
	{
		std::vector<std::string> messages;

		void OnError(vl::sys::StringView message) { messages.push_back(message.ToString()); }
		VariableParseContext Context(OwnerContext owner) { return VariableParseContext(VariableParseContext::ErrorCallback::Bind<&Errors::OnError>(this), owner); }
	};
}

TEST(VariableTextTest, StorageAndDisplayTextsOfEveryKind)
{
	const auto& types = vl::test::registerValueTestTypes();
	struct TextCase
	{
		Variable value;
		std::u16string storage, quoted, display;
	};
	Variable self(itemType());
	Object(ObjectRegistry::GetSelfObject(types.item), SpecificType(types.item)).CopyToPointer(self.GetDataPointer());
	Variable potion(itemType());
	Object(vl::test::findItem(u"Potion"), SpecificType(types.item)).CopyToPointer(potion.GetDataPointer());
	Variable slot(TypeId(VariableType::Object, types.slot));
	Object(vl::test::slots()[1], SpecificType(types.slot)).CopyToPointer(slot.GetDataPointer());
	Variable anonymous(TypeId(VariableType::Object, types.anonymous));
	static vl::test::Anonymous someone;
	Object(&someone, SpecificType(types.anonymous)).CopyToPointer(anonymous.GetDataPointer());

	const std::vector<TextCase> cases = {
		{value(true), u"1", u"1", u"True"},
		{value(false), u"0", u"0", u"False"},
		{value(-42), u"-42", u"-42", u"-42"},
		{value(std::uint8_t(200)), u"200", u"200", u"200"},
		{value(0.1f), u"0.1", u"0.1", u"0.1"},
		{value(100.0f), u"100.0", u"100.0", u"100.0"},
		{value(-0.25f), u"-0.25", u"-0.25", u"-0.25"},
		{value(1.0f / 60.0f), u"0.016667", u"0.016667", u"0.016667"},
		{value(String(u"a,b")), u"a,b", u"\uEA60a,b\uEA61", u"'a,b'"},
		{Variable(itemType()), u"NULL", u"NULL", u"NULL"},
		{self, u"SELF", u"SELF", u"SELF"},
		{potion, u"Potion", u"Potion", u"Item Potion"},
		{slot, u"-12", u"-12", u"Slot"},
		{anonymous, u"NULL", u"NULL", u"Object <VTAnonymous>"},
		{value(Mood::Angry), u"Angry", u"Angry", u"Angry"},
		{value(vl::test::Label{u"x", 2, true}), u"{Text=x,Weight=2,Visible=1}", u"{Text=\uEA60x\uEA61,Weight=2,Visible=1}",
		 u"{Text='x',Weight=2,Visible=True}"},
		{value(vl::sys::Vector<std::int32_t, std::uint32_t>{}), u"[]", u"[]", u"[]"},
		{value(vl::sys::Vector<String, std::uint32_t>{u"a", u"b"}), u"[a,b]", u"[\uEA60a\uEA61,\uEA60b\uEA61]", u"['a','b']"},
		{value(vl::sys::Vector<std::int32_t, std::uint32_t>{1, 2, 3, 4, 5, 6}), u"[1,2,3,4,5,6]", u"[1,2,3,4,5,6]", u"[1,2,3,4,5,6]"},
		{value(vl::sys::Vector<std::int32_t, std::uint32_t>{1, 2, 3, 4, 5, 6, 7, 8}), u"[1,2,3,4,5,6,7,8]", u"[1,2,3,4,5,6,7,8]",
		 u"[1,2,3,4,5,6,...]"},
		{value(vl::sys::Vector<vl::test::Point, std::uint32_t>{{1.0f, 2}, {3.5f, 4}}), u"[{X=1.0,Y=2},{X=3.5,Y=4}]", u"[{X=1.0,Y=2},{X=3.5,Y=4}]",
		 u"[{X=1.0,Y=2},\n{X=3.5,Y=4}]"},
		{Variable(), u"", u"", u""},
	};
	for (const TextCase& test : cases)
	{
		const ConstVariableView view = test.value.ToView();
		EXPECT_EQ(view.ToString(false), test.storage) << vl::sys::toUtf8(test.storage);
		EXPECT_EQ(view.ToString(true), test.quoted) << vl::sys::toUtf8(test.storage);
		EXPECT_EQ(view.ToDisplayString(), test.display) << vl::sys::toUtf8(test.storage);
	}
	EXPECT_EQ(ConstVariableView(TypeId(VariableType::Int)).ToString(), u"") << "a view without data has no text";
}

TEST(VariableTextTest, NumbersParseAsFarAsTheRulesGo)
{
	struct ParseCase
	{
		TypeId type;
		std::u16string_view text;
		std::u16string_view expected;
	};
	const TypeId boolType(VariableType::Bool), intType(VariableType::Int), byteType(VariableType::Byte), floatType(VariableType::Float);
	const std::vector<ParseCase> cases = {
		{boolType, u"0", u"0"},   {boolType, u"0.5", u"0"},	 {boolType, u"", u"0"},		  {boolType, u"1", u"1"},
		{boolType, u"-1", u"1"},  {boolType, u"False", u"1"}, {boolType, u"x", u"1"},
		{intType, u"12ab", u"12"}, {intType, u"ab", u"0"},	 {intType, u"1.9", u"1"},	  {intType, u"", u"0"},
		{intType, u"-17", u"-17"}, {intType, u"4294967297", u"1"},
		{byteType, u"300", u"44"}, {byteType, u"-1", u"255"}, {byteType, u"7x", u"7"},
		{floatType, u"1.5f", u"1.5"}, {floatType, u"-2.25", u"-2.25"}, {floatType, u"", u"0.0"}, {floatType, u"3", u"3.0"},
		{floatType, u"0.016667", u"0.016667"}, {floatType, u"1e5", u"635.0"}, {floatType, u"-0.5", u"-0.5"},
	};
	for (const ParseCase& test : cases)
		EXPECT_EQ(parsedText(test.type, test.text), test.expected) << vl::sys::toUtf8(test.text) << " as kind " << int(test.type.GetType());
	// Digits are not checked before the point, and there is no exponent:
	// ':' counts as ten and "1e5" reads as 1, 'e' - '0' = 53, 5.
	EXPECT_EQ(parsedText(floatType, u"1:.5"), u"20.5");
}

// Files check each number's text before it is parsed as above.
TEST(VariableTextTest, FileNumbersThatAreNoneOrDoNotFitAreRefused)
{
	struct RefusedCase
	{
		TypeId type;
		std::u16string_view text;
		const char* message;
	};
	const TypeId intType(VariableType::Int), byteType(VariableType::Byte), floatType(VariableType::Float);
	const std::vector<RefusedCase> cases = {
		{intType, u"99999999999999999999999", "Invalid Int '99999999999999999999999': it does not fit an Int."},
		{intType, u"4294967296", "Invalid Int '4294967296': it does not fit an Int."},
		{intType, u"-2147483649", "Invalid Int '-2147483649': it does not fit an Int."},
		{intType, u"12ab", "Invalid Int '12ab': it is no Int."},
		{intType, u"ab", "Invalid Int 'ab': it is no Int."},
		{intType, u"-", "Invalid Int '-': it is no Int."},
		{byteType, u"300", "Invalid Byte '300': it does not fit a Byte."},
		{byteType, u"7x", "Invalid Byte '7x': it is no Byte."},
		{floatType, u"inf", "Invalid Float 'inf': it is no Float."},
		{floatType, u"nan", "Invalid Float 'nan': it is no Float."},
		{floatType, u"-nan", "Invalid Float '-nan': it is no Float."},
		{floatType, u"abc", "Invalid Float 'abc': it is no Float."},
		{floatType, u"1e5", "Invalid Float '1e5': it is no Float."},
		{floatType, u"1:.5", "Invalid Float '1:.5': it is no Float."},
		{floatType, u"1000000000000000000000000000000000000000.0", "Invalid Float '1000000000000000000000000000000000000000.0': it does not fit a Float."},
	};
	// What the writer writes passes.
	for (const auto& [kind, text] : std::vector<std::pair<VariableType, std::u16string_view>>{{VariableType::Int, u"-2147483648"},
			 {VariableType::Int, u"4294967295"}, {VariableType::Int, u"1.9"}, {VariableType::Byte, u"255"}, {VariableType::Byte, u"-1"},
			 {VariableType::Float, u"1.5f"}, {VariableType::Float, u"-0.016667"}, {VariableType::Float, u".5"}, {VariableType::Float, u""}})
		EXPECT_NO_THROW(impl::checkNumberText(kind, text)) << vl::sys::toUtf8(text);
	for (const RefusedCase& test : cases)
	{
		try
		{
			impl::checkNumberText(test.type.GetType(), test.text);
			ADD_FAILURE() << vl::sys::toUtf8(test.text) << " was taken";
		}
		catch (const ValueTextError& error)
		{
			EXPECT_STREQ(error.what(), test.message);
		}
	}
}

TEST(VariableTextTest, ArraysAreCutAtCommasOutsideQuotedStrings)
{
	const TypeId ints = TypeId(VariableType::Int).AsArray();
	const TypeId strings = TypeId(VariableType::String).AsArray();
	EXPECT_EQ(parsedText(ints, u"[1,,2]"), u"[1,2]") << "empty pieces are skipped";
	EXPECT_EQ(parsedText(ints, u"[]"), u"[]");
	EXPECT_EQ(parsedText(ints, u""), u"[]");
	EXPECT_EQ(parsedText(strings, u"[\uEA60a,b\uEA61,c]"), u"[\uEA60a,b\uEA61,\uEA60c\uEA61]");
	EXPECT_EQ(parsedText(strings, u"[a,b]"), u"[\uEA60a\uEA61,\uEA60b\uEA61]") << "unquoted, a comma separates";
	const TypeId points = vl::core::typeIdOf<vl::test::Point>().AsArray();
	vl::test::registerValueTestTypes();
	EXPECT_EQ(parsedText(points, u"[{X=1.0,Y=2} junk {X=3.0,Y=4}]"), u"[{X=1.0,Y=2},{X=3.0,Y=4}]") << "struct elements are brace groups";
	EXPECT_TRUE(isValidStringForType(u"[1]", ints));
	EXPECT_FALSE(isValidStringForType(u"1", ints));
	EXPECT_FALSE(isValidStringForType(u"", ints));
	EXPECT_TRUE(isValidStringForType(u"{}", typeIdOf<vl::test::Point>()));
	EXPECT_FALSE(isValidStringForType(u"{X=1", typeIdOf<vl::test::Point>()));
	EXPECT_TRUE(isValidStringForType(u"anything", TypeId(VariableType::Int)));
}

TEST(VariableTextTest, StructTextsApplyOnlyWithOnePiecePerMember)
{
	vl::test::registerValueTestTypes();
	const TypeId point = typeIdOf<vl::test::Point>();
	const TypeId bag = typeIdOf<vl::test::Bag>();
	struct StructCase
	{
		TypeId type;
		std::u16string_view text;
		std::u16string_view expected;
	};
	const std::vector<StructCase> cases = {
		{point, u"{X=1.5,Y=2}", u"{X=1.5,Y=2}"},
		{point, u"{Y=1.5,Y=2}", u"{X=0.0,Y=2}"},			// a wrong name reads the member from empty text
		{point, u"{=1.5,=2}", u"{X=1.5,Y=2}"},				// an empty name matches any member
		{point, u"{1.5,2}", u"{X=1.5,Y=2}"},				// bare values
		{point, u"{X=,Y=3}", u"{X=40.0,Y=3}"},				// nothing after "=": "X" is the value ('X' - '0' = 40)
		{point, u"{X=1.5}", u"{X=0.0,Y=0}"},				// fewer pieces than members
		{point, u"{X=1,Y=2,Z=3}", u"{X=0.0,Y=0}"},			// more pieces than members
		{point, u"2.5/7", u"{X=2.5,Y=7}"},					// the short form
		{point, u"2.5", u"{X=0.0,Y=0}"},
		{point, u"1/2/3", u"{X=0.0,Y=0}"},
		{point, u"{}", u"{X=0.0,Y=0}"},
		{bag, u"{Counts=[1,2],Label={Text=a,Weight=1,Visible=1},Tags=[]}", u"{Counts=[],Label={Text=\uEA60\uEA61,Weight=0,Visible=0},Tags=[]}"},
	};
	for (const StructCase& test : cases)
		EXPECT_EQ(parsedText(test.type, test.text), test.expected) << vl::sys::toUtf8(test.text);

	// A quoted string keeps its commas and braces inside a struct.
	const Variable label = Variable::FromValue(vl::test::Label{u"a, {b}, c", 4, true});
	EXPECT_EQ(stringToVariable(label.GetTypeId(), label.ToView().ToString(true), VariableParseContext()), label);
	const VariableContainer<Struct> parsed = structFromString(u"{Text=hi,Weight=3,Visible=0}", label.GetObjectType(), VariableParseContext());
	EXPECT_EQ(structToString(parsed.GetValue(), false), u"{Text=hi,Weight=3,Visible=0}");
	EXPECT_EQ(structToDisplayString(parsed.GetValue()), u"{Text='hi',Weight=3,Visible=False}");
}

TEST(VariableTextTest, SelfNeedsAContextThatAllowsIt)
{
	const auto& types = vl::test::registerValueTestTypes();
	void* self = ObjectRegistry::GetSelfObject(types.item);
	Errors errors;
	const Variable allowed = stringToVariable(itemType(), u"SELF", errors.Context(makeAllSelfContext()));
	EXPECT_EQ(allowed.ToView().ToObject().GetObjectPtr(), self);
	const Variable owner = stringToVariable(itemType(), u"SELF", errors.Context(makeOwnerSelfContext(SpecificType(types.item))));
	EXPECT_EQ(owner.ToView().ToObject().GetObjectPtr(), self) << "the owner is of the type";
	EXPECT_TRUE(errors.messages.empty());

	const Variable refused = stringToVariable(itemType(), u"SELF", errors.Context(makeGlobalSelfContext()));
	EXPECT_TRUE(refused.ToView().ToObject().IsNull());
	const Variable inArray = stringToVariable(itemType().AsArray(), u"[SELF,Potion]", errors.Context(makeAllSelfContext()));
	ASSERT_EQ(ConstArrayView(inArray.ToView()).Size(), 2u);
	EXPECT_TRUE(ConstArrayView(inArray.ToView()).Front().ToObject().IsNull()) << "no SELF inside arrays";
	const std::string message =
		"Failed to convert object of type 'SELF' from string. 'SELF' is not allowed in current context. Returning 'NULL' instead.";
	EXPECT_EQ(errors.messages, (std::vector<std::string>{message, message}));

	vl::test::LoggedLines log;
	(void)stringToVariable(itemType(), u"SELF", VariableParseContext());
	EXPECT_EQ(log.Lines(), (std::vector<std::string>{"CORE Error: " + message})) << "without a callback the message goes to the log";
}

TEST(VariableTextTest, ObjectsAndEnumsResolveByName)
{
	const auto& types = vl::test::registerValueTestTypes();
	const VariableParseContext context;
	EXPECT_EQ(objectFromString(u"Blade, long", SpecificType(types.item, types.weapon), context).GetObjectPtr(), vl::test::findItem(u"Blade, long"));
	EXPECT_EQ(objectFromString(u"Blade, long", SpecificType(types.item, types.weapon), context).GetSubType(), types.weapon);
	EXPECT_TRUE(objectFromString(u"NULL", SpecificType(types.item), context).IsNull());
	EXPECT_EQ(objectFromString(u"-12", SpecificType(types.slot), context).GetObjectPtr(), vl::test::slots()[1]);
	EXPECT_EQ(objectFromString(u"12.5", SpecificType(types.moment), context).GetObjectPtr(), vl::test::moments()[0]);
	EXPECT_TRUE(objectFromString(u"anything", SpecificType(types.anonymous), context).IsNull()) << "a kind without accessor";

	EXPECT_EQ(enumFromString(u"Joyful", types.mood).ToInt(), 7);
	EXPECT_EQ(enumFromString(u"3", types.mood).ToInt(), 3) << "a declared number";
	EXPECT_EQ(enumFromString(u"5", types.mood).ToInt(), 0) << "an undeclared number";
	EXPECT_EQ(enumFromString(u"Sleepy", types.mood).ToInt(), 0);
	EXPECT_EQ(enumToString(Enum(9, types.mood)), u"") << "a value without name";
	EXPECT_EQ(valueToString(String(u"t"), true), u"\uEA60t\uEA61");
}

TEST(VariableTextTest, SetValueFromStringWritesOnlyChanges)
{
	Variable number = Variable::FromValue(5);
	EXPECT_FALSE(setValueFromString(number.ToView(), u"5", VariableParseContext()));
	EXPECT_TRUE(setValueFromString(number.ToView(), u"6", VariableParseContext()));
	EXPECT_EQ(number, Variable::FromValue(6));
	Variable text = Variable::FromValue(String(u"old text that is long"));
	EXPECT_TRUE(setValueFromString(text.ToView(), u"\uEA60new\uEA61", VariableParseContext()));
	EXPECT_EQ(text, Variable::FromValue(String(u"new"))) << "quote marks are stripped";
}
