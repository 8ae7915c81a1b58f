// The evaluation context of a folded node: constant queries over the
// command's values and the folded results of its producers, the result list,
// and messages with the error flag.

#include "tests/engine/Event/Nodes/PrimitiveNodeTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace vl::event::test
{
	TEST(ConstexprEvaluationContextTest, QueriesStopAtTheFirstInputWithoutAConstant)
	{
		PrimitiveNodeUnit unit(u"WrapInt", {intValue(1), core::Variable(), intValue(3)});
		ConstexprEvaluationContext context(unit.unit.unitRecord, *unit.node);
		EXPECT_TRUE(context.HasAttribute(2));
		EXPECT_FALSE(context.HasAttribute(3));
		EXPECT_TRUE(context.QueryAttributeValues1().has_value());
		EXPECT_FALSE(context.QueryAttributeValues2().has_value());
		EXPECT_FALSE((context.QueryAttributeValuesAs<int, int, int>().has_value()));
		EXPECT_FALSE(context.QueryAllAttributeValues().has_value());
		EXPECT_EQ(context.QueryAttributeValueAs<int>(2), 3);

		// Once the producer is folded, its result is the input's constant.
		const RuntimeCommand& producer = *unit.node->GetReturnTarget(1).command;
		unit.unit.unitRecord.constants.mEvaluatedReturns[producer.GetID()] = {{intValue(0), intValue(2), intValue(0)}, 1};
		EXPECT_EQ((context.QueryAttributeValuesAs<int, int, int>()), (std::tuple<int, int, int>(1, 2, 3)));
		ASSERT_TRUE(context.QueryAllAttributeValues().has_value());
		EXPECT_EQ(context.QueryAllAttributeValues()->Size(), 3);
	}

	TEST(ConstexprEvaluationContextTest, EachResultReplacesTheListAndAMissingConstantLeavesIt)
	{
		PrimitiveNodeUnit unit(u"AddInt", {intValue(5), core::Variable()});
		ConstexprEvaluationContext context(unit.unit.unitRecord, *unit.node);
		EXPECT_FALSE(context.HasResults());
		context.ReturnInt(1);
		context.ReturnFloat(2.5f);
		ASSERT_EQ(context.GetResults().Size(), 1);
		EXPECT_EQ(context.GetResults()[0], floatValue(2.5f));

		EXPECT_FALSE(context.ReturnAttributeValue(1));
		EXPECT_EQ(context.GetResults()[0], floatValue(2.5f)) << "results returned before stay";
		EXPECT_TRUE(context.ReturnAttributeValue(0));
		EXPECT_EQ(context.GetResults()[0], intValue(5));
	}

	TEST(ConstexprEvaluationContextTest, OnlyErrorsSetTheErrorFlag)
	{
		PrimitiveNodeUnit unit(u"AddInt", {intValue(5), intValue(6)});
		ConstexprEvaluationContext context(unit.unit.unitRecord, *unit.node);
		context.ReportWarning(CompileWarning::RedundantOperation, u"odd");
		EXPECT_FALSE(context.HasError());
		context.ReportErrorAt(CompileError::ConstexprEvaluation, {unit.node, 1, 0xFF, 2}, u"at the pin");
		EXPECT_TRUE(context.HasError());
		ConstexprEvaluationContext second(unit.unit.unitRecord, *unit.node);
		second.ReportError(CompileError::ConstexprEvaluation, u"whole node");
		EXPECT_TRUE(second.HasError());

		ASSERT_EQ(unit.vMessages.size(), 3u);
		EXPECT_FALSE(unit.vMessages[0].IsError());
		EXPECT_EQ(unit.vMessages[1].GetPin(), (CompilerMessage::Pin{2, 1}));
		EXPECT_EQ(unit.Messages()[2].substr(0, 3), "16 ");
		EXPECT_EQ(unit.vMessages[2].GetPin(), CompilerMessage::Pin{});
	}

	// Only non-null predefined or indirect objects wait for run time: a null object stays a constant.
	TEST(ConstexprEvaluationContextTest, ANullObjectStaysConstantWhenIndirectObjectsAreExcluded)
	{
		ContextUnit unit;
		const core::TypeId objectType(core::VariableType::Object, 7);
		void* const nothing = nullptr;
		const RuntimeDeclaration declaration({queryAttribute(objectType)}, {}, 1, 1);
		const std::vector<core::ConstVariableView> values{core::ConstVariableView(&nothing, objectType)};
		RuntimeCommand& command = unit.Add({}, {.declaration = &declaration, .vAttributeValues = values, .vFullAttributeValues = values});
		const ConstexprEvaluationContext context(unit.unitRecord, command);
		for (const bool exclude : {false, true})
		{
			const std::optional<core::ConstVariableView> value = context.QueryAttributeValue(0, exclude);
			ASSERT_TRUE(value.has_value()) << exclude;
			EXPECT_TRUE(value->ToObject().IsNull());
		}
	}
}
