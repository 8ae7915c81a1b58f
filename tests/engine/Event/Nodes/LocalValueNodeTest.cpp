// LocalVariable, TemporaryVariable and SetReferenceValue: constant folding,
// the store written only for a used return, how each return is stored, and
// the warnings about unused values.

#include "tests/engine/Event/Nodes/FlowNodeTestSupport.h"

#include "engine/Event/Compile/CompilationErrorContext.h"
#include "engine/Event/Compile/UnitRecord.h"
#include "engine/Event/Nodes/ConstexprEvaluationContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vl::event::test
{
	namespace
	{
		const core::TypeId localValueInt(core::VariableType::Int);

		// A value node of the library with a constant Int input and its output to a marker.
		struct LocalValueUnit : FlowNodeUnit
		{
			explicit LocalValueUnit(const char16_t* name, bool wildcardReference = false)
			{
				declaration = RuntimeDeclaration({queryAttribute(localValueInt)}, {queryReturn(localValueInt)}, 1, 1);
				RuntimeCommand& next = Marker(5);
				node = &unit.Add({.isWildcardReference = wildcardReference}, {.entry = &flowEntry(name), .declaration = &declaration,
					.wildcardType = localValueInt, .vAttributeValues = {input.ToView()}, .vFullAttributeValues = {input.ToView()},
					.vReturnTargets = {{}}, .vOutputTargets = {{&next, 0}}});
				first = node;
			}

			core::Variable input = core::Variable::FromValue(std::int32_t{42});
			RuntimeDeclaration declaration;
			RuntimeCommand* node = nullptr;
		};
	}

	TEST(LocalValueNodeTest, LocalAndTemporaryFoldAConstantInput)
	{
		for (const char16_t* name : {u"LocalVariable", u"TemporaryVariable"})
		{
			SCOPED_TRACE(sys::narrowString(name));
			LocalValueUnit unit(name);
			ConstexprEvaluationContext context(unit.unit.unitRecord, *unit.node);
			unit.node->GetEntry()->EvaluateConstexpr(context);
			ASSERT_TRUE(context.HasResults());
			ASSERT_EQ(context.GetResults()[0].GetTypeId(), localValueInt);
			EXPECT_EQ(*context.GetResults()[0].ToView().TryGetValue<std::int32_t>(), 42);
			EXPECT_TRUE(unit.node->GetEntry()->CanBeConstexpr());
			EXPECT_FALSE(flowEntry(u"SetReferenceValue").CanBeConstexpr());
		}
	}

	TEST(LocalValueNodeTest, AnUnusedLocalWritesNoStoreAndContinues)
	{
		LocalValueUnit unit(u"LocalVariable");
		EXPECT_EQ(unit.Run({0}), (std::vector<std::uint32_t>{5}));
		EXPECT_FALSE(unit.HasLine("PushIntConst 42")) << ::testing::PrintToString(unit.code);
	}

	TEST(LocalValueNodeTest, ReturnsAreStoredByValueOrTiedToTheInput)
	{
		LocalValueUnit local(u"LocalVariable", true), temporary(u"TemporaryVariable"), temporaryRef(u"TemporaryVariable", true);
		EXPECT_EQ(local.node->GetEntry()->GetReturnStorageType(*local.node, 0), AttributeStorageType::Value);
		EXPECT_EQ(temporary.node->GetEntry()->GetReturnStorageType(*temporary.node, 0), AttributeStorageType::Value);
		EXPECT_EQ(temporaryRef.node->GetEntry()->GetReturnStorageType(*temporaryRef.node, 0), AttributeStorageType::Reference);
		std::vector<std::uint8_t> tied;
		for (const std::uint8_t slot : temporary.node->GetEntry()->EnumTiedAttributesForReturnSlot(0))
			tied.push_back(slot);
		EXPECT_EQ(tied, (std::vector<std::uint8_t>{0}));
		EXPECT_EQ(flowEntry(u"LocalVariable").GetPolymorphicWildcardType(), PolymorphicWildcardType::Array);
		EXPECT_EQ(flowEntry(u"TemporaryVariable").GetPolymorphicWildcardType(), PolymorphicWildcardType::Both);
		EXPECT_EQ(flowEntry(u"SetReferenceValue").GetPolymorphicWildcardType(), PolymorphicWildcardType::Array);
	}

	TEST(LocalValueNodeTest, UnusedValuesWarn)
	{
		struct WarningCase
		{
			const char16_t* node;
			std::vector<impl::UsedReturn> used;
			std::string message;
		};
		const WarningCase cases[] = {
			{u"LocalVariable", {}, "4 Local variable is unused."},
			{u"LocalVariable", {{0, 0}}, "4 Local variable is never used via reference. Consider using TemporaryVariable-node instead."},
			{u"LocalVariable", {{0, 1}}, ""},
			{u"TemporaryVariable", {}, "4 Temporary variable is unused."},
			{u"TemporaryVariable", {{0, 0}}, ""},
		};
		for (const WarningCase& row : cases)
		{
			SCOPED_TRACE(sys::narrowString(row.node) + " " + std::to_string(row.used.size()));
			LocalValueUnit unit(row.node);
			std::vector<std::string> messages;
			unit.unit.unitRecord.messages.SetCallback(&messages, [](void* user, const CompilerMessage& message)
				{ static_cast<std::vector<std::string>*>(user)->push_back(std::to_string(message.GetNumber() - 1) + " " + sys::toUtf8(message.GetText())); });
			impl::BaseCommandState state;
			for (const impl::UsedReturn& used : row.used)
				state.vUsedReturns.PushBack(used);
			CompilationErrorContext context(*unit.node, unit.unit.unitRecord, state);
			unit.node->GetEntry()->CheckCustomCompileErrors(context);
			if (row.message.empty())
				EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
			else
			{
				ASSERT_EQ(messages.size(), 1u);
				EXPECT_EQ(messages[0].substr(0, 2), row.message.substr(0, 2)) << messages[0];
				EXPECT_NE(messages[0].find(row.message.substr(2)), std::string::npos) << messages[0];
			}
		}
	}
}
