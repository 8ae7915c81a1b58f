#include "EventModelTestSupport.h"

#include "engine/Core/VariableView.h"
#include "engine/Event/Model/DynamicDeclaration.h"
#include "sdk/System/Exception.h"

#include <gtest/gtest.h>

namespace vl::event::test
{
	namespace
	{
		Declaration::Outputs outputs(std::initializer_list<std::pair<const char16_t*, bool>> pins)
		{
			Declaration::Outputs list;
			for (const auto& [name, repeat] : pins)
				list.EmplaceBack(name, repeat);
			return list;
		}

		template <class Pin>
		sys::Vector<Pin, std::uint8_t> copyDeclaredPins(sys::ArrayView<const Pin, std::uint8_t> pins)
		{
			sys::Vector<Pin, std::uint8_t> list;
			for (const Pin& pin : pins)
				list.EmplaceBack(pin);
			return list;
		}

		DynamicDeclarationResult expand(const Declaration& declaration, std::uint8_t count)
		{
			return DynamicDeclaration(declaration).GenerateDeclaration(EvaluationContext(engineContext()), false, count);
		}
	}

	TEST(DynamicDeclarationTest, RepeatExpansion)
	{
		const Declaration items(u"Items", {}, {}, attributes(attribute(u"Item {}", INT, true)), {});
		EXPECT_EQ(names(expand(items, 2).attributes), (std::vector<std::u16string>{u"Item 0", u"Item 1", u"Item 2"}));

		const Declaration abc(u"ABC", {}, {}, attributes(attribute(u"A", INT), attribute(u"B{}", FLOAT, true), attribute(u"C", BOOL)), {});
		const DynamicDeclarationResult three = expand(abc, 3);
		EXPECT_EQ(names(three.attributes), (std::vector<std::u16string>{u"A", u"B0", u"B1", u"B2", u"B3", u"C"}));
		EXPECT_EQ(three.attributes[4].GetTypeId(), FLOAT);
		EXPECT_TRUE(three.attributes[4].Repeat());

		// A repeat count of 0 still overrides the list, numbering the entry 0.
		const Declaration cases(u"Switch", {}, outputs({{u"Case {}", true}, {u"Default", false}}), {}, {});
		const DynamicDeclarationResult zero = expand(cases, 0);
		EXPECT_TRUE(zero.overrides & DynamicDeclarationResult::OUTPUTS);
		EXPECT_EQ(names(zero.outputs), (std::vector<std::u16string>{u"Case 0", u"Default"}));
		EXPECT_EQ(zero.repeatSlots, 1u);

		// Without "{}" the copies keep the name.
		const Declaration plain(u"Plain", {}, outputs({{u"Then", true}}), {}, {});
		EXPECT_EQ(names(expand(plain, 2).outputs), (std::vector<std::u16string>{u"Then", u"Then", u"Then"}));

		// Nothing repeats or changes: no list is overridden.
		EXPECT_EQ(expand(Declaration(u"Fixed", {}, {}, attributes(attribute(u"a", INT)), {}), 4).overrides, 0u);
	}

	TEST(DynamicDeclarationTest, RepeatPastTheLimitIsRefused)
	{
		const Declaration many(u"Many", {}, {}, attributes(attribute(u"first", INT), attribute(u"Item {}", INT, true)), {});
		try
		{
			expand(many, 254);
			FAIL() << "expected a refusal";
		}
		catch (const VLRuntimeError& error)
		{
			EXPECT_NE(std::string(error.what()).find("Many"), std::string::npos) << error.what();
			EXPECT_NE(std::string(error.what()).find("254"), std::string::npos) << error.what();
		}
		EXPECT_EQ(expand(many, 253).attributes.Size(), 255u);
	}

	TEST(DynamicDeclarationTest, ReturnCheckBranchNames)
	{
		struct Case
		{
			core::TypeId type;
			const char16_t* valid;
			const char16_t* other;
		};
		const Case cases[] = {
			{INT.AsArray(), u"valid", u"empty"},
			{BOOL, u"true", u"false"},
			{FLOAT, u"valid", u"zero"},
			{INT, u"valid", u"zero"},
			{OBJECT, u"valid", u"invalid"},
			{STRING, u"valid", u"default"},
		};
		for (const Case& c : cases)
		{
			const auto entry = TestEntry::MakeFixed(Declaration::CreateNonConst(u"Get", {}, returns(ReturnDeclaration(u"value", c.type, false))));
			for (const bool sequence : {false, true})
			{
				Command command(*entry, nullptr);
				command.SetCheckReturn(true);
				command.SetCheckReturnSequence(sequence);
				update(command);
				std::vector<std::u16string> expected{c.valid, c.other};
				if (sequence)
					expected.push_back(u"then");
				EXPECT_EQ(names(command.GetCachedDeclaration().GetOutputs()), expected) << sys::toUtf8(c.type.ToString());
			}
		}
	}

	TEST(DynamicDeclarationTest, BrokenStructPinsTakeTheirPartOfTheDefault)
	{
		registerTestStructs();
		const auto entry = TestEntry::MakeFixed(Declaration::CreateConst(u"Move",
			attributes(attribute(u"Position", core::Variable::FromValue(Point2{1.5f, -2.0f})), attribute(u"Speed", FLOAT)),
			returns(ReturnDeclaration(u"Result", core::typeIdOf<Point2>(), false))));
		Command command(*entry, nullptr);
		command.SetupDefault();
		command.SetAttributeBroken(0, true);
		command.SetReturnBroken(0, true);
		command.MarkDirty();
		update(command);

		const CachedDeclaration& broken = command.GetCachedDeclaration();
		ASSERT_NE(command.TryGetBrokenDeclaration(), nullptr);
		EXPECT_EQ(names(broken.GetAttributes()), (std::vector<std::u16string>{u"Position.X", u"Position.Y", u"Speed"}));
		EXPECT_EQ(names(broken.GetReturns()), (std::vector<std::u16string>{u"Result.X", u"Result.Y"}));
		EXPECT_EQ(broken.GetAttribute(0).GetTypeId(), FLOAT);
		EXPECT_EQ(*static_cast<const float*>(broken.GetAttribute(0).GetDefault().GetData()), 1.5f);
		EXPECT_EQ(*static_cast<const float*>(broken.GetAttribute(1).GetDefault().GetData()), -2.0f);
		EXPECT_EQ(broken.GetAttribute(1).GetBrokenSource(), (BrokenSourceData{4, 0}));
		// A pin after a broken one records its own slot of the unexpanded list.
		EXPECT_EQ(broken.GetAttribute(2).GetBrokenSource(), (BrokenSourceData{0xFF, 1}));
		EXPECT_EQ(command.GetSourceAttributeSlot(2), 1u);
		EXPECT_EQ(command.GetAttributes().Size(), 3u);
		EXPECT_EQ(command.GetAttributeValues().Size(), 2u);

		// A member pin is a view into the struct value.
		command.SetAttributeValue(1, core::Variable::FromValue(7.0f));
		EXPECT_EQ(static_cast<const Point2*>(std::as_const(command).GetAttributeValue(0, true).GetData())->y, 7.0f);
		EXPECT_EQ(*static_cast<const float*>(std::as_const(command).GetAttributeValue(1).GetData()), 7.0f);
	}

	TEST(DynamicDeclarationTest, ReplacingKeepsNamesAndOverrides)
	{
		const Declaration declaration(u"Node", {}, outputs({{u"a", false}, {u"b", false}}), attributes(attribute(u"target", OBJECT, false, false, false)),
			returns(ReturnDeclaration(u"r", OBJECT, false)));
		DynamicDeclaration unchanged(declaration);
		unchanged.ReplaceAttributeSubType(0, core::NO_SUB_TYPE);
		EXPECT_EQ(unchanged.GetOverrides(), DynamicDeclarationResult::ATTRIBUTES);
		EXPECT_EQ(unchanged.GetAttributes()[0].GetTypeId(), OBJECT);

		DynamicDeclaration changed(declaration);
		changed.ReplaceAttributeSubType(0, 5);
		changed.ReplaceReturnSubType(0, 6);
		changed.AddOutputAt(1, u"middle");
		changed.ReplaceAttributeCanBeNull(0, true);
		EXPECT_EQ(changed.GetAttributes()[0].GetTypeId().GetSubType(), 5u);
		EXPECT_EQ(changed.GetAttributes()[0].GetName(), sys::WStringView(u"target"));
		EXPECT_TRUE(changed.GetAttributes()[0].CanBeNull());
		EXPECT_EQ(changed.GetReturns()[0].GetTypeId().GetSubType(), 6u);
		const DynamicDeclarationResult result = std::move(changed).GenerateDeclaration(EvaluationContext(engineContext()), false, 0);
		EXPECT_EQ(names(result.outputs), (std::vector<std::u16string>{u"a", u"middle", u"b"}));
		// The static declaration is untouched.
		EXPECT_EQ(declaration.GetAttributes()[0].GetTypeId(), OBJECT);
	}

	TEST(DynamicDeclarationTest, BreakingPinsRecordTheirSourceAndKeepUnresolvedWildcardsWhole)
	{
		registerTestStructs();
		const core::TypeId point = core::typeIdOf<Point2>();
		const auto entry = TestEntry::MakeFixed(Declaration::CreateConst(u"Mix",
			attributes(attribute(u"Speed", FLOAT), attribute(u"Position", core::Variable::FromValue(Point2{1.5f, -2.0f})), attribute(u"Flag", BOOL),
				attribute(u"Any", WILDCARD)),
			returns(ReturnDeclaration(u"Hit", BOOL, false), ReturnDeclaration(u"Result", WILDCARD, false))));
		Command command(*entry, nullptr);
		command.SetupDefault();
		command.SetAttributeBroken(1, true);
		command.SetAttributeBroken(3, true);
		command.SetReturnBroken(1, true);

		using Sources = std::vector<BrokenSourceData>;
		const auto sources = [](const auto& pins)
		{
			Sources result;
			for (const auto& pin : pins)
				result.push_back(pin.GetBrokenSource());
			return result;
		};
		constexpr std::uint8_t NONE = BrokenSourceData::NONE;

		// The wildcard is still empty: the wildcard pins stay whole.
		Declaration::Attributes pins = copyDeclaredPins(entry->GetDeclaration().GetAttributes());
		impl::breakStructAttributes(command, pins);
		EXPECT_EQ(names(pins), (std::vector<std::u16string>{u"Speed", u"Position.X", u"Position.Y", u"Flag", u"Any"}));
		EXPECT_EQ(sources(pins), (Sources{{NONE, NONE}, {0, 1}, {4, 1}, {NONE, 2}, {NONE, 3}}));
		EXPECT_EQ(*static_cast<const float*>(pins[2].GetDefault().GetData()), -2.0f);
		Declaration::Returns results = copyDeclaredPins(entry->GetDeclaration().GetReturn());
		impl::breakStructReturns(command, results);
		EXPECT_EQ(names(results), (std::vector<std::u16string>{u"Hit", u"Result"}));
		EXPECT_EQ(sources(results), (Sources{{NONE, NONE}, {NONE, NONE}}));

		// Resolved to a struct, the wildcard pins break too, with the members' own defaults.
		command.SetWildcardType(point);
		pins = copyDeclaredPins(entry->GetDeclaration().GetAttributes());
		impl::breakStructAttributes(command, pins);
		EXPECT_EQ(names(pins), (std::vector<std::u16string>{u"Speed", u"Position.X", u"Position.Y", u"Flag", u"Any.X", u"Any.Y"}));
		EXPECT_EQ(sources(pins), (Sources{{NONE, NONE}, {0, 1}, {4, 1}, {NONE, 2}, {0, 3}, {4, 3}}));
		EXPECT_EQ(pins[5].GetTypeId(), FLOAT);
		EXPECT_EQ(*static_cast<const float*>(pins[5].GetDefault().GetData()), 0.0f);
		results = copyDeclaredPins(entry->GetDeclaration().GetReturn());
		impl::breakStructReturns(command, results);
		EXPECT_EQ(names(results), (std::vector<std::u16string>{u"Hit", u"Result.X", u"Result.Y"}));
		EXPECT_EQ(sources(results), (Sources{{NONE, NONE}, {0, 1}, {4, 1}}));
		EXPECT_EQ(results[2].GetTypeId(), FLOAT);

		// A reference pin cannot break even when marked.
		const auto byReference = TestEntry::MakeFixed(
			Declaration::CreateConst(u"Ref", attributes(attribute(u"Target", point, false, true)), {}));
		Command referencing(*byReference, nullptr);
		referencing.SetupDefault();
		referencing.SetAttributeBroken(0, true);
		Declaration::Attributes whole = copyDeclaredPins(byReference->GetDeclaration().GetAttributes());
		impl::breakStructAttributes(referencing, whole);
		EXPECT_EQ(names(whole), (std::vector<std::u16string>{u"Target"}));
	}

	TEST(DynamicDeclarationTest, ListsAreCopiedOnFirstChangeOnly)
	{
		const Declaration declaration(u"Node", {}, outputs({{u"a", false}}), attributes(attribute(u"x", INT), attribute(u"y", INT)),
			returns(ReturnDeclaration(u"r", INT, false)));
		DynamicDeclaration dynamic(declaration);
		dynamic.ReplaceAttributeValue(0, core::Variable::FromValue(std::int32_t(5)));
		dynamic.AddAttributeValue(u"z", core::Variable::FromValue(1.0f));
		dynamic.AddAttributeValueFullAt(1, u"w", core::Variable::FromValue(true), false, true, false);
		dynamic.AddReturnValue(u"s", FLOAT);
		dynamic.AddReturnValue(u"t", BOOL);
		EXPECT_EQ(names(dynamic.GetAttributes()), (std::vector<std::u16string>{u"x", u"w", u"y", u"z"}));
		EXPECT_EQ(*static_cast<const std::int32_t*>(dynamic.GetAttributes()[0].GetDefault().GetData()), 5);
		EXPECT_EQ(dynamic.GetAttributes()[1].GetTypeId(), BOOL);
		EXPECT_TRUE(dynamic.GetAttributes()[1].IsReference());
		EXPECT_FALSE(dynamic.GetAttributes()[1].CanBeNull());
		EXPECT_EQ(names(dynamic.GetReturns()), (std::vector<std::u16string>{u"r", u"s", u"t"}));
		EXPECT_EQ(dynamic.GetOverrides(), DynamicDeclarationResult::ATTRIBUTES | DynamicDeclarationResult::RETURNS);
		EXPECT_EQ(names(declaration.GetAttributes()), (std::vector<std::u16string>{u"x", u"y"}));
	}

	TEST(DynamicDeclarationTest, SubTypeReplacementKeepsTheBrokenSource)
	{
		AttributeDeclaration target = attribute(u"target", OBJECT);
		target.SetBrokenSource({BrokenSourceData::NONE, 3});
		ReturnDeclaration result(u"r", OBJECT, false);
		result.SetBrokenSource({BrokenSourceData::NONE, 2});
		const Declaration declaration(u"Node", {}, {}, attributes(std::move(target)), returns(std::move(result)));
		DynamicDeclaration dynamic(declaration);
		dynamic.ReplaceAttributeSubType(0, 5);
		dynamic.ReplaceReturnSubType(0, 6);
		EXPECT_EQ(dynamic.GetAttributes()[0].GetTypeId(), OBJECT.AsSubType(5));
		EXPECT_EQ(dynamic.GetAttributes()[0].GetBrokenSource(), (BrokenSourceData{BrokenSourceData::NONE, 3}));
		EXPECT_EQ(dynamic.GetReturns()[0].GetTypeId(), OBJECT.AsSubType(6));
		EXPECT_EQ(dynamic.GetReturns()[0].GetBrokenSource(), (BrokenSourceData{BrokenSourceData::NONE, 2}));
	}
}
