#include "EventModelTestSupport.h"

#include "engine/Core/VariableView.h"
#include "engine/Event/Model/Declaration.h"

#include <gtest/gtest.h>

namespace vl::event::test
{
	TEST(DeclarationTest, FactoriesAndRepeatSlots)
	{
		const Declaration constant = Declaration::CreateConst(u"Pure", attributes(attribute(u"a", INT)), returns());
		EXPECT_TRUE(constant.IsConst());
		EXPECT_FALSE(constant.HasInput());
		EXPECT_FALSE(constant.HasOutput());
		EXPECT_TRUE(generateConstDeclaration(u"Pure", {}, {}).IsConst());

		const Declaration nonConst = Declaration::Create(false, u"Call", {}, {});
		ASSERT_EQ(nonConst.GetInput().Size(), 1u);
		ASSERT_EQ(nonConst.GetOutput().Size(), 1u);
		EXPECT_TRUE(nonConst.GetInput()[0].GetName().IsEmpty());
		EXPECT_TRUE(nonConst.GetOutput()[0].GetName().IsEmpty());
		EXPECT_FALSE(nonConst.GetOutput()[0].Repeat());
		EXPECT_EQ(createDefaultInput(true).Size(), 0u);

		struct Case
		{
			bool repeatOutput;
			bool repeatAttribute;
			std::uint8_t slots;
		};
		for (const Case& c : {Case{false, false, 0}, Case{true, false, 1}, Case{false, true, 2}, Case{true, true, 3}})
		{
			Declaration::Outputs outputs;
			outputs.EmplaceBack(u"out", c.repeatOutput);
			const Declaration declaration(u"Node", {}, std::move(outputs), attributes(attribute(u"a", INT, c.repeatAttribute)), {});
			EXPECT_EQ(declaration.GetRepeatSlots(), c.slots);
			EXPECT_EQ(declaration.HasRepeatSlots(), c.slots != 0);
		}
	}

	TEST(DeclarationTest, AttributeAndReturnCompatibility)
	{
		const AttributeDeclaration base = attribute(u"value", INT, false, false, true);
		struct Case
		{
			AttributeDeclaration other;
			bool compatible;
		};
		const Case cases[] = {
			{attribute(u"other name", INT, false, false, true), true},
			{attribute(u"value", core::Variable::FromValue(std::int32_t(7))), true},
			{attribute(u"value", INT, false, false, false), true},
			{attribute(u"value", INT, true, false, true), false},
			{attribute(u"value", INT, false, true, true), false},
			{attribute(u"value", FLOAT, false, false, true), false},
		};
		for (const Case& c : cases)
			EXPECT_EQ(base.IsCompatible(c.other), c.compatible) << sys::toUtf8(c.other.GetName());

		EXPECT_TRUE(ReturnDeclaration(u"a", INT, true).IsCompatible(ReturnDeclaration(u"b", INT, true)));
		EXPECT_FALSE(ReturnDeclaration(u"a", INT, true).IsCompatible(ReturnDeclaration(u"a", INT, false)));
	}

	TEST(DeclarationTest, ReferenceRuleAndWildcardResolution)
	{
		EXPECT_FALSE(areReferenceCompatible(true, false));
		EXPECT_TRUE(areReferenceCompatible(true, true));
		EXPECT_TRUE(areReferenceCompatible(false, false));
		EXPECT_TRUE(areReferenceCompatible(false, true));

		const AttributeDeclaration referenceInt = attribute(u"x", INT, false, true);
		EXPECT_FALSE(areAttributeReturnCompatible(referenceInt, {}, ReturnDeclaration(u"r", INT, false), {}));
		EXPECT_TRUE(areAttributeReturnCompatible(referenceInt, {}, ReturnDeclaration(u"r", INT, true), {}));

		// A wildcard array pin with the wildcard Int resolves to an Int array.
		const AttributeDeclaration wildcardArray = attribute(u"items", WILDCARD.AsArray());
		EXPECT_TRUE(wildcardArray.IsWildcard());
		EXPECT_TRUE(areAttributeReturnCompatible(wildcardArray, INT, ReturnDeclaration(u"r", INT.AsArray(), false), {}));
		EXPECT_FALSE(areAttributeReturnCompatible(wildcardArray, INT, ReturnDeclaration(u"r", INT, false), {}));
		EXPECT_EQ(impl::resolveWildcard(WILDCARD.AsArray(), INT), INT.AsArray());
	}

	TEST(DeclarationTest, BrokenPinCounts)
	{
		registerTestStructs();
		const core::TypeId point = core::typeIdOf<Point2>();
		EXPECT_EQ(attribute(u"p", point).TryGetNumBrokenPins({}), 2u);
		EXPECT_EQ(attribute(u"p", WILDCARD).TryGetNumBrokenPins(point), 2u);
		EXPECT_EQ(attribute(u"p", point, false, true).TryGetNumBrokenPins({}), 0u);
		EXPECT_EQ(attribute(u"i", INT).TryGetNumBrokenPins({}), 0u);
		AttributeDeclaration brokenOut = attribute(u"p", point);
		brokenOut.SetBrokenSource({0, 1});
		EXPECT_EQ(brokenOut.TryGetNumBrokenPins({}), 0u);
		EXPECT_EQ(ReturnDeclaration(u"t", core::typeIdOf<Triple>(), false).GetNumBrokenPins({}), 3u);
	}

	TEST(DeclarationTest, DelegatesCompareTypesAndReferencesNotNames)
	{
		DelegateDeclaration a(u"OnHit", {});
		a.AddArgument(u"damage", INT, false);
		a.AddArgument(u"target", OBJECT, true);
		DelegateDeclaration b(u"Other", {});
		b.AddArgument(u"amount", INT, false);
		b.AddArgument(u"who", OBJECT, true);
		EXPECT_TRUE(a.IsCompatible(b));
		DelegateDeclaration shorter(u"OnHit", {});
		shorter.AddArgument(u"damage", INT, false);
		EXPECT_FALSE(a.IsCompatible(shorter));
		DelegateDeclaration plain = b;
		plain.SetArguments(makeDelegateArguments(attributes(attribute(u"damage", INT), attribute(u"target", OBJECT))));
		EXPECT_FALSE(a.IsCompatible(plain));
		b.SetSubTypeAt(1, 3);
		EXPECT_EQ(b.GetArguments()[1].type.GetSubType(), 3u);
	}

	TEST(DeclarationTest, PinConversions)
	{
		const auto source = attributes(attribute(u"count", INT, false, true), attribute(u"name", STRING));
		const Declaration::Returns asReturns = attributesToReturns(source);
		ASSERT_EQ(asReturns.Size(), 2u);
		EXPECT_EQ(asReturns[0].GetName(), sys::WStringView(u"count"));
		EXPECT_EQ(asReturns[0].GetTypeId(), INT);
		EXPECT_TRUE(asReturns[0].IsReference());
		EXPECT_FALSE(asReturns[0].IsBroken());
		EXPECT_FALSE(asReturns[1].IsReference());

		const Declaration::Attributes asAttributes = returnsToAttributes(asReturns);
		ASSERT_EQ(asAttributes.Size(), 2u);
		EXPECT_EQ(asAttributes[1].GetName(), sys::WStringView(u"name"));
		EXPECT_EQ(asAttributes[1].GetTypeId(), STRING);
		EXPECT_TRUE(asAttributes[0].IsReference());
		EXPECT_FALSE(asAttributes[0].Repeat());
		EXPECT_TRUE(asAttributes[0].CanBeNull());

		Declaration::Inputs inputs;
		inputs.EmplaceBack(u"Start");
		const Declaration::Outputs outputs = inputsToOutputs(inputs);
		ASSERT_EQ(outputs.Size(), 1u);
		EXPECT_EQ(outputs[0].GetName(), sys::WStringView(u"Start"));
		EXPECT_FALSE(outputs[0].Repeat());
		EXPECT_EQ(outputsToInputs(outputs)[0].GetName(), sys::WStringView(u"Start"));

		const auto types = attributesToTypes(source);
		ASSERT_EQ(types.Size(), 2u);
		EXPECT_EQ(types[1], STRING);
	}

	TEST(DeclarationTest, MovedFromReturnIsEmptyAndNotNullRule)
	{
		ReturnDeclaration returned(u"r", INT, false);
		returned.SetBrokenSource({4, 1});
		const ReturnDeclaration moved(std::move(returned));
		EXPECT_EQ(returned.GetTypeId(), core::TypeId());
		EXPECT_FALSE(returned.IsBroken());
		EXPECT_EQ(moved.GetBrokenSource().brokenMarker, 4u);

		const core::Variable empty(STRING);
		EXPECT_TRUE(checkNotNullRequirementFulfilled(attribute(u"s", STRING, false, false, true), empty.ToView()));
		EXPECT_FALSE(checkNotNullRequirementFulfilled(attribute(u"s", STRING, false, false, false), empty.ToView()));
		EXPECT_TRUE(canBeNotNull(attribute(u"s", STRING)));
		EXPECT_FALSE(canBeNotNull(attribute(u"i", INT)));
	}
}

#include "engine/Event/Model/AttributeContainer.h"

namespace vl::event::test
{
	TEST(AttributeContainerTest, CopiesReservesAndMakesPins)
	{
		AttributeContainer container{core::Action<>()};
		container.SetAttributes(attributes(attribute(u"a", INT), attribute(u"b", STRING)));
		container.Reserve(8);
		container.Reserve(2);
		EXPECT_EQ(container.Capacity(), 8u);
		EXPECT_EQ(container.Size(), 2u);
		const AttributeContainer copy(container, core::Action<>());
		EXPECT_EQ(names(copy.GetAttributes()), (std::vector<std::u16string>{u"a", u"b"}));
		EXPECT_EQ(copy.GetAttributeTypes()[1], STRING);

		const AttributeDeclaration pin = AttributeContainer::MakeAttributeDeclaration(u"target", core::Variable(OBJECT), true, true);
		EXPECT_FALSE(pin.CanBeNull());
		EXPECT_TRUE(pin.IsReference());
		EXPECT_FALSE(pin.Repeat());
		EXPECT_EQ(pin.GetTypeId(), OBJECT);
	}
}
