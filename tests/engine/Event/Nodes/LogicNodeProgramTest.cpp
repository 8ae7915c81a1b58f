// The logic, comparison, cast and validity nodes folded at compile time give
// the value the same node computes when it is compiled and run as generated
// code; a run-time input behind a deciding input is never evaluated.

#include "tests/engine/Event/Nodes/ValueNodeTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

namespace vl::event::test
{
	namespace
	{
		core::Variable logicBool(bool value) { return core::Variable::FromValue(value); }
		core::Variable logicInt(std::int32_t value) { return core::Variable::FromValue(value); }
		core::Variable logicFloat(float value) { return core::Variable::FromValue(value); }
		core::Variable logicByte(std::uint8_t value) { return core::Variable::FromValue(value); }
		core::Variable logicText(const char16_t* value) { return core::Variable::FromValue(core::String(value)); }

		std::uint32_t logicSlotBits(const core::Variable& value)
		{
			std::uint32_t bits = 0;
			std::memcpy(&bits, value.GetDataPointer(), value.SizeOf());
			return bits;
		}

		struct LogicCase
		{
			const char16_t* node;
			std::vector<core::Variable> inputs;
			// What both give; an empty variable: the node is not folded (run time gives `runValue`).
			core::Variable expected;
			core::Variable runValue = {};
			core::TypeId wildcard = {};
		};
	}

	TEST(LogicNodeProgramTest, FoldedValuesAreTheValuesTheGeneratedCodeComputes)
	{
		const core::Variable runTime;
		const core::TypeId text(core::VariableType::String);
		const core::TypeId integer(core::VariableType::Int);
		const LogicCase cases[] = {
			{u"BoolAnd", {logicBool(true), logicBool(true)}, logicBool(true)},
			{u"BoolAnd", {logicBool(true), logicBool(false)}, logicBool(false)},
			{u"BoolAnd", {logicBool(false), runTime}, logicBool(false)},
			{u"BoolAnd", {runTime, logicBool(false)}, logicBool(false)},
			{u"BoolAnd", {runTime, logicBool(true)}, {}, logicBool(false)},
			{u"BoolAnd", {logicBool(true), logicBool(true), logicBool(false)}, logicBool(false)},
			{u"BoolOr", {logicBool(false), logicBool(false)}, logicBool(false)},
			{u"BoolOr", {runTime, logicBool(true)}, logicBool(true)},
			{u"BoolOr", {logicBool(true), runTime}, logicBool(true)},
			{u"BoolOr", {logicBool(false), runTime}, {}, logicBool(false)},
			{u"BoolOr", {logicBool(false), logicBool(false), logicBool(true)}, logicBool(true)},
			{u"BoolXor", {logicBool(true), logicBool(true)}, logicBool(false)},
			{u"BoolXor", {logicBool(false), logicBool(true)}, logicBool(true)},
			{u"BoolInvert", {logicBool(false)}, logicBool(true)},
			{u"FloatToInt", {logicFloat(-2.7f)}, logicInt(-2)},
			{u"FloatToInt", {logicFloat(2.7f)}, logicInt(2)},
			{u"ByteToInt", {logicByte(255)}, logicInt(255)},
			{u"IntToFloat", {logicInt(-7)}, logicFloat(-7.0f)},
			{u"IntToFloat", {logicInt(16777217)}, logicFloat(16777216.0f)},
			{u"BoolToInt", {logicBool(true)}, logicInt(1)},
			{u"BoolToInt", {logicBool(false)}, logicInt(0)},
			{u"IsEqual", {logicText(u"ab"), logicText(u"ab")}, logicBool(true), {}, text},
			{u"IsEqual", {logicText(u"ab"), logicText(u"abc")}, logicBool(false), {}, text},
			{u"IsNotEqual", {logicText(u"ab"), logicText(u"b")}, logicBool(true), {}, text},
			{u"IsNotEqual", {logicInt(4), logicInt(4)}, logicBool(false), {}, integer},
			{u"IsDefault", {logicText(u"")}, logicBool(true), {}, text},
			{u"IsDefault", {logicText(u"x")}, logicBool(false), {}, text},
			{u"IsNotDefault", {logicText(u"x")}, logicBool(true), {}, text},
			{u"IsNotDefault", {logicInt(0)}, logicBool(false), {}, integer},
		};
		for (const LogicCase& row : cases)
		{
			std::string inputs;
			for (const core::Variable& input : row.inputs)
				inputs += input.IsValid() ? " " + sys::toUtf8(input.ToView().ToString()) : " run-time";
			SCOPED_TRACE(sys::narrowString(row.node) + inputs);

			ValueNodeUnit folding(row.node, row.inputs, row.wildcard);
			const std::optional<core::Variable> folded = folding.Fold();
			EXPECT_TRUE(folding.Messages().empty()) << ::testing::PrintToString(folding.Messages());
			ValueNodeUnit running(row.node, row.inputs, row.wildcard);
			const auto [word, error] = running.Run();
			ASSERT_EQ(error, "");
			if (!row.expected.IsValid())
			{
				EXPECT_FALSE(folded.has_value());
				EXPECT_EQ(word, logicSlotBits(row.runValue));
				continue;
			}
			ASSERT_TRUE(folded.has_value());
			EXPECT_EQ(*folded, row.expected);
			EXPECT_EQ(word, logicSlotBits(row.expected)) << "the generated code computes what folding gave";
		}
	}
}
