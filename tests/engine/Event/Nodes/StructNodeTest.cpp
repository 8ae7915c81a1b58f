// The break and create nodes of a struct type: their names and pins, the
// reference switch of the break node, and folding of constant inputs.

#include "tests/engine/Event/Model/EventModelTestSupport.h"
#include "tests/engine/Event/Nodes/ValueNodeTestSupport.h"

#include "engine/Core/StructRegistry.h"
#include "engine/Event/Nodes/StructIntrinsics.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace vl::event::test
{
	namespace
	{
		const core::StructDeclaration& structNodePoint()
		{
			registerTestStructs();
			static const core::StructDeclaration s_declaration = Point2::GenerateStructDeclaration();
			static const bool s_registered = (impl::registerStructCommands(s_declaration, core::typeIdOf<Point2>(), u"Test\\Structs"), true);
			(void)s_registered;
			return s_declaration;
		}

		const RegistryEntry& structNodeEntry(const char16_t* name)
		{
			structNodePoint();
			const RegistryEntry* entry = Registry::GetEntry(GLOBAL_SCOPE, name);
			if (!entry)
			{
				// Another test cleared the registry: file the nodes again.
				impl::registerStructCommands(structNodePoint(), core::typeIdOf<Point2>(), u"Test\\Structs");
				entry = Registry::GetEntry(GLOBAL_SCOPE, name);
			}
			return *entry;
		}

		std::vector<std::string> structPins(const Declaration& declaration, bool returns)
		{
			std::vector<std::string> pins;
			if (returns)
				for (const ReturnDeclaration& pin : declaration.GetReturn())
					pins.push_back(sys::toUtf8(pin.GetName()) + (pin.GetTypeId() == core::TypeId(core::VariableType::Float) ? ":Float" : ":Point"));
			else
				for (const AttributeDeclaration& pin : declaration.GetAttributes())
					pins.push_back(sys::toUtf8(pin.GetName()) + (pin.GetTypeId() == core::TypeId(core::VariableType::Float) ? ":Float" : ":Point"));
			return pins;
		}
	}

	TEST(StructNodeTest, EachStructGetsABreakAndACreateNodeWithOnePinPerMember)
	{
		const RegistryEntry& breaks = structNodeEntry(u"BreakEventTestPoint2");
		const RegistryEntry& creates = structNodeEntry(u"CreateEventTestPoint2");
		EXPECT_EQ(structPins(breaks.GetDeclaration(), false), (std::vector<std::string>{"EventTestPoint2:Point"}));
		EXPECT_EQ(structPins(breaks.GetDeclaration(), true), (std::vector<std::string>{"X:Float", "Y:Float"}));
		EXPECT_EQ(structPins(creates.GetDeclaration(), false), (std::vector<std::string>{"X:Float", "Y:Float"}));
		EXPECT_EQ(structPins(creates.GetDeclaration(), true), (std::vector<std::string>{"EventTestPoint2:Point"}));
		EXPECT_TRUE(breaks.CanBeConstexpr());
		EXPECT_TRUE(creates.CanBeConstexpr());
		EXPECT_FALSE(creates.ImplicitPromotion());
	}

	TEST(StructNodeTest, IsReferenceTurnsOnThroughAReferenceConnectionOnly)
	{
		const RegistryEntry& breaks = structNodeEntry(u"BreakEventTestPoint2");
		// The script package registers the data at start-up.
		BreakStructData::Register();
		const auto returns = breaks.GetDeclaration().GetReturn();
		EXPECT_FALSE(breaks.CanPerformReturnDeduction(0, core::TypeId(core::VariableType::Float), false, returns));
		EXPECT_TRUE(breaks.CanPerformReturnDeduction(0, core::TypeId(core::VariableType::Float), true, returns));
		const sys::Pointer<BaseCommandData> data = breaks.CreateData();
		ASSERT_NE(data.Get(), nullptr);
		EXPECT_FALSE(BreakStructData::IsReference(data.Get()));
		static_cast<BreakStructData&>(*data).m_isReference = true;
		EXPECT_TRUE(BreakStructData::IsReference(data.Get()));
	}

	// Create folds to one struct constant; Break of a constant struct to its members in order.
	TEST(StructNodeTest, ConstantInputsFold)
	{
		structNodeEntry(u"CreateEventTestPoint2");
		const core::TypeId point = core::typeIdOf<Point2>();
		ValueNodeUnit create(u"CreateEventTestPoint2", {core::Variable::FromValue(1.5f), core::Variable::FromValue(-2.0f)}, point);
		const std::optional<core::Variable> built = create.Fold();
		ASSERT_TRUE(built.has_value());
		ASSERT_EQ(built->GetTypeId(), point);
		Point2 value;
		std::memcpy(&value, built->GetDataPointer(), sizeof(value));
		EXPECT_EQ(value, (Point2{1.5f, -2.0f}));
		ValueNodeUnit partly(u"CreateEventTestPoint2", {core::Variable::FromValue(1.5f), {}}, point);
		EXPECT_FALSE(partly.Fold().has_value());

		ValueNodeUnit split(u"BreakEventTestPoint2", {core::Variable::FromValue(Point2{3.0f, 4.0f})}, point);
		ConstexprEvaluationContext context(split.unit.unitRecord, *split.node);
		split.node->GetEntry()->EvaluateConstexpr(context);
		ASSERT_EQ(context.GetResults().Size(), 2u);
		EXPECT_EQ(context.GetResults()[0], core::Variable::FromValue(3.0f));
		EXPECT_EQ(context.GetResults()[1], core::Variable::FromValue(4.0f));
	}
}
