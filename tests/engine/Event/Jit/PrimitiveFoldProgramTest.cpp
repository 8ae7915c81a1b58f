// The primitive nodes folded at compile time and the same nodes compiled and
// run as generated code give the same value; where folding refuses an input
// (a compile error), run time either computes by IEEE rules or raises a
// script error.

#include "tests/engine/Event/Nodes/PrimitiveNodeTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace vl::event::test
{
	namespace
	{
		constexpr float foldNaN = std::numeric_limits<float>::quiet_NaN();
		constexpr std::int32_t foldIntMin = std::numeric_limits<std::int32_t>::min();

		// The value's 4-byte stack slot: Byte and Bool zero-extended.
		std::uint32_t foldSlotBits(const core::Variable& value)
		{
			std::uint32_t bits = 0;
			std::memcpy(&bits, value.GetDataPointer(), value.SizeOf());
			return bits;
		}

		bool foldIsNaN(core::TypeId type, std::uint32_t bits)
		{
			return type == core::TypeId(core::VariableType::Float) && std::isnan(std::bit_cast<float>(bits));
		}

		struct FoldCase
		{
			const char16_t* node;
			std::vector<core::Variable> inputs;
			// The value both give; empty when folding is refused.
			core::Variable expected;
			// Folding refused: the compile error's detail.
			std::string foldError = {};
			// Folding refused: the script error run time raises (empty: it computes `runValue`).
			std::string runError = {};
			core::Variable runValue = {};
		};
	}

	TEST(PrimitiveFoldProgramTest, FoldedValuesAreTheValuesTheGeneratedCodeComputes)
	{
		const float inf = std::numeric_limits<float>::infinity();
		const std::string divideOverflow = "Integer overflow: -2147483648 cannot be divided by -1.";
		const std::string moduloOverflow = "Integer overflow: -2147483648 cannot be taken modulo -1.";
		const FoldCase cases[] = {
			// Arithmetic wraps: Byte to 8 bits, Int modulo 2^32.
			{u"AddByte", {byteValue(200), byteValue(100)}, byteValue(44)},
			{u"SubByte", {byteValue(5), byteValue(10)}, byteValue(251)},
			{u"MulByte", {byteValue(16), byteValue(16)}, byteValue(0)},
			{u"DivByte", {byteValue(200), byteValue(7)}, byteValue(28)},
			{u"ModByte", {byteValue(200), byteValue(7)}, byteValue(4)},
			{u"AddInt", {intValue(2147483647), intValue(1)}, intValue(foldIntMin)},
			{u"MulInt", {intValue(65536), intValue(65537)}, intValue(65536)},
			{u"DivInt", {intValue(-7), intValue(2)}, intValue(-3)},
			{u"ModInt", {intValue(-7), intValue(2)}, intValue(-1)},
			{u"ModInt", {intValue(7), intValue(-2)}, intValue(1)},
			{u"ModFloat", {floatValue(-7.5f), floatValue(2.0f)}, floatValue(-1.5f)},
			{u"DivFloat", {floatValue(1.0f), floatValue(foldNaN)}, floatValue(foldNaN)},
			{u"MulIntFloat", {intValue(3), floatValue(0.5f)}, floatValue(1.5f)},
			{u"DivIntFloat", {intValue(7), floatValue(2.0f)}, floatValue(3.5f)},
			// Refused divisions: the code's own error, or the IEEE value.
			{u"DivInt", {intValue(5), intValue(0)}, {}, "Division by zero.", "Trying to divide 5 by 0."},
			{u"ModInt", {intValue(5), intValue(0)}, {}, "Division by zero in modulo.", "Trying to modulo 5 by 0."},
			{u"DivInt", {intValue(foldIntMin), intValue(-1)}, {}, divideOverflow, divideOverflow},
			{u"ModInt", {intValue(foldIntMin), intValue(-1)}, {}, moduloOverflow, moduloOverflow},
			{u"DivByte", {byteValue(9), byteValue(0)}, {}, "Division by zero.", "Trying to divide 9 by 0."},
			{u"DivFloat", {floatValue(1.0f), floatValue(-0.0f)}, {}, "Division by zero.", "", floatValue(-inf)},
			{u"ModFloat", {floatValue(1.0f), floatValue(0.0f)}, {}, "Division by zero in modulo.", "", floatValue(foldNaN)},
			{u"DivIntFloat", {intValue(7), floatValue(0.0f)}, {}, "Division by zero in DivIntFloat.", "", floatValue(inf)},
			// Comparisons: Byte unsigned, Int signed, Float by IEEE rules.
			{u"LessByte", {byteValue(200), byteValue(100)}, boolValue(false)},
			{u"LessInt", {intValue(-1), intValue(1)}, boolValue(true)},
			{u"LessFloat", {floatValue(-2.0f), floatValue(-1.0f)}, boolValue(true)},
			{u"LessFloat", {floatValue(-1.0f), floatValue(-2.0f)}, boolValue(false)},
			{u"GreaterFloat", {floatValue(-1.0f), floatValue(-2.0f)}, boolValue(true)},
			{u"LessEqualFloat", {floatValue(-0.0f), floatValue(0.0f)}, boolValue(true)},
			{u"GreaterEqualFloat", {floatValue(0.0f), floatValue(-0.0f)}, boolValue(true)},
			{u"GreaterFloat", {floatValue(0.0f), floatValue(-0.0f)}, boolValue(false)},
			{u"LessFloat", {floatValue(foldNaN), floatValue(1.0f)}, boolValue(false)},
			{u"LessEqualFloat", {floatValue(1.0f), floatValue(foldNaN)}, boolValue(false)},
			{u"GreaterFloat", {floatValue(1.0f), floatValue(foldNaN)}, boolValue(false)},
			{u"GreaterEqualFloat", {floatValue(foldNaN), floatValue(foldNaN)}, boolValue(false)},
			// Math nodes.
			{u"WrapInt", {intValue(12), intValue(0), intValue(9)}, intValue(2)},
			{u"WrapInt", {intValue(-1), intValue(0), intValue(9)}, intValue(9)},
			{u"WrapInt", {intValue(-10), intValue(0), intValue(9)}, intValue(0)},
			{u"WrapByte", {byteValue(3), byteValue(5), byteValue(9)}, byteValue(8)},
			{u"WrapByte", {byteValue(0), byteValue(10), byteValue(19)}, byteValue(10)},
			{u"WrapByte", {byteValue(250), byteValue(0), byteValue(99)}, byteValue(50)},
			{u"WrapFloat", {floatValue(1.5f), floatValue(0.0f), floatValue(1.0f)}, floatValue(1.5f)},
			{u"WrapFloat", {floatValue(-0.5f), floatValue(0.0f), floatValue(1.0f)}, floatValue(1.5f)},
			{u"WrapInt", {intValue(5), intValue(3), intValue(2)}, {}, "Division by zero in Wrap.", "Division by zero in Wrap."},
			{u"ClampInt", {intValue(7), intValue(10), intValue(5)}, intValue(5)},
			{u"ClampInt", {intValue(3), intValue(10), intValue(5)}, intValue(10)},
			{u"ClampByte", {byteValue(200), byteValue(10), byteValue(100)}, byteValue(100)},
			{u"ClampFloat", {floatValue(foldNaN), floatValue(0.0f), floatValue(1.0f)}, floatValue(foldNaN)},
			{u"PingPongInt", {intValue(0), intValue(0), intValue(10)}, intValue(0)},
			{u"PingPongInt", {intValue(12), intValue(0), intValue(10)}, intValue(8)},
			{u"PingPongInt", {intValue(7), intValue(5), intValue(10)}, intValue(8)},
			{u"PingPongInt", {intValue(-15), intValue(0), intValue(10)}, intValue(15)},
			{u"PingPongFloat", {floatValue(12.0f), floatValue(0.0f), floatValue(10.0f)}, floatValue(8.0f)},
			{u"PingPongByte", {byteValue(3), byteValue(4), byteValue(4)}, {}, "Division by zero in PingPong.", "Division by zero in PingPong."},
			{u"MinFloat", {floatValue(foldNaN), floatValue(1.0f)}, floatValue(foldNaN)},
			{u"MinFloat", {floatValue(1.0f), floatValue(foldNaN)}, floatValue(1.0f)},
			{u"MaxByte", {byteValue(3), byteValue(200)}, byteValue(200)},
			{u"MaxFloat", {floatValue(-0.0f), floatValue(0.0f)}, floatValue(-0.0f)},
			{u"SignInt", {intValue(-5)}, intValue(-1)},
			{u"SignFloat", {floatValue(-0.0f)}, floatValue(0.0f)},
			{u"SignFloat", {floatValue(foldNaN)}, floatValue(0.0f)},
			{u"AbsInt", {intValue(foldIntMin)}, intValue(foldIntMin)},
			{u"AbsFloat", {floatValue(-0.0f)}, floatValue(0.0f)},
			{u"RoundIntToGrid", {intValue(-7), intValue(5)}, intValue(-5)},
			{u"FloorIntToGrid", {intValue(-7), intValue(5)}, intValue(-5)},
			{u"CeilIntToGrid", {intValue(-7), intValue(5)}, intValue(0)},
			{u"CeilIntToGrid", {intValue(7), intValue(5)}, intValue(10)},
			{u"RoundFloatToGrid", {floatValue(2.5f), floatValue(1.0f)}, floatValue(3.0f)},
			{u"FloorFloatToGrid", {floatValue(-0.5f), floatValue(1.0f)}, floatValue(-1.0f)},
			{u"CeilByteToGrid", {byteValue(250), byteValue(100)}, byteValue(44)},
			{u"RoundIntToGrid", {intValue(7), intValue(0)}, {}, "Division by zero in RoundToGrid.", "Division by zero in RoundToGrid."},
			{u"FloorByteToGrid", {byteValue(7), byteValue(0)}, {}, "Division by zero in FloorToGrid.", "Division by zero in FloorToGrid."},
			{u"CeilIntToGrid", {intValue(7), intValue(0)}, {}, "Division by zero in CeilToGrid.", "Division by zero in CeilToGrid."},
			{u"CeilFloatToGrid", {floatValue(1.0f), floatValue(-0.0f)}, {}, "Division by zero in CeilToGrid.", "", floatValue(foldNaN)},
		};
		for (const FoldCase& row : cases)
		{
			std::string inputs;
			for (const core::Variable& input : row.inputs)
				inputs += " " + std::to_string(foldSlotBits(input));
			SCOPED_TRACE(sys::narrowString(row.node) + inputs);

			PrimitiveNodeUnit folding(row.node, row.inputs);
			const std::optional<core::Variable> folded = folding.Fold();
			PrimitiveNodeUnit running(row.node, row.inputs);
			const auto [word, runError] = running.Run();

			if (row.foldError.empty())
			{
				ASSERT_TRUE(folded.has_value()) << ::testing::PrintToString(folding.Messages());
				EXPECT_TRUE(folding.Messages().empty());
				ASSERT_EQ(folded->GetTypeId(), row.expected.GetTypeId());
				ASSERT_EQ(runError, "");
				if (foldIsNaN(row.expected.GetTypeId(), foldSlotBits(row.expected)))
				{
					EXPECT_TRUE(foldIsNaN(folded->GetTypeId(), foldSlotBits(*folded)));
					EXPECT_TRUE(foldIsNaN(folded->GetTypeId(), word));
				}
				else
				{
					EXPECT_EQ(foldSlotBits(*folded), foldSlotBits(row.expected));
					EXPECT_EQ(word, foldSlotBits(row.expected)) << "the generated code computes what folding gave";
				}
				continue;
			}
			EXPECT_FALSE(folded.has_value());
			EXPECT_EQ(folding.Messages(), (std::vector<std::string>{"16 Constexpr-evaluation error: Error try to evaluate constexpr: " + row.foldError +
																	 " (at 'Node' (" + std::to_string(folding.node->GetSourceUID()) + "))"}));
			if (!row.runError.empty())
				EXPECT_NE(runError.find(row.runError), std::string::npos) << runError;
			else if (foldIsNaN(row.runValue.GetTypeId(), foldSlotBits(row.runValue)))
				EXPECT_TRUE(foldIsNaN(row.runValue.GetTypeId(), word)) << runError;
			else
				EXPECT_EQ(word, foldSlotBits(row.runValue)) << runError;
		}
	}

	// A Byte sum reaches a comparison reduced to 8 bits, folded and at run time:
	// 200 + 100 is 44, which is less than 50.
	TEST(PrimitiveFoldProgramTest, AByteSumFeedsAComparisonReducedToEightBits)
	{
		for (const bool fold : {true, false})
		{
			SCOPED_TRACE(fold ? "folded" : "generated code");
			PrimitiveNodeUnit less(u"LessByte", {core::Variable(), byteValue(50)});
			PrimitiveNodeUnit& unit = less;
			const RegistryEntry& add = primitiveEntry(u"AddByte");
			const core::Variable left = byteValue(200), right = byteValue(100);
			const RuntimeDeclaration addDeclaration({queryAttribute(left.GetTypeId()), queryAttribute(left.GetTypeId())}, {queryReturn(left.GetTypeId())});
			RuntimeCommand& sum = unit.unit.Add({}, {.entry = &add, .declaration = &addDeclaration, .vAttributeValues = {left.ToView(), right.ToView()},
				.vFullAttributeValues = {left.ToView(), right.ToView()}});
			const RuntimeDeclaration& lessDeclaration = unit.declaration;
			unit.node->SetLinks({.id = unit.node->GetID(), .entry = unit.node->GetEntry(), .declaration = &lessDeclaration,
				.fullDeclaration = &lessDeclaration, .vAttributeValues = {{}, unit.vInputs[1].ToView()},
				.vFullAttributeValues = {{}, unit.vInputs[1].ToView()}, .vReturnTargets = {{&sum, 0}, {}}});
			CommandEvaluationRecord sumEvaluation;
			sumEvaluation.vReturnSlots.PushBack({0, SlotStateList::USED});
			if (fold)
			{
				ASSERT_TRUE(impl::evaluateConstexprCommand(unit.unit.unitRecord, sum));
				ASSERT_TRUE(impl::evaluateConstexprCommand(unit.unit.unitRecord, *unit.node));
				const UnitConstantData::EvaluatedReturns& result = unit.unit.unitRecord.constants.mEvaluatedReturns.at(unit.node->GetID());
				ASSERT_EQ(result.vValues.size(), 1u);
				EXPECT_EQ(result.vValues[0], boolValue(true));
				continue;
			}
			// The comparison's own call evaluates the sum where it reads it.
			unit.unit.Record(*unit.node).mCommandStates[&sum].pRecord = &sumEvaluation;
			const auto [word, error] = unit.Run();
			EXPECT_EQ(error, "");
			EXPECT_EQ(word, 1u);
		}
	}

	// A fold that is refused is a compile message; the node stays in the unit,
	// which still compiles, and a zero divisor reaching run time is a script
	// error logged where the script was entered, not a fault.
	TEST(PrimitiveFoldProgramTest, ARefusedFoldLeavesTheNodeToRunTime)
	{
		PrimitiveNodeUnit floats(u"DivFloat", {floatValue(1.0f), floatValue(-0.0f)});
		EXPECT_FALSE(impl::evaluateConstexprCommand(floats.unit.unitRecord, *floats.node));
		EXPECT_FALSE(floats.unit.unitRecord.constants.mEvaluatedReturns.contains(floats.node->GetID()));
		EXPECT_TRUE(floats.unit.unitRecord.messages.HasErrors());
		EXPECT_EQ(floats.Run(), (std::pair<std::uint32_t, std::string>{std::bit_cast<std::uint32_t>(-std::numeric_limits<float>::infinity()), ""}));

		PrimitiveNodeUnit grid(u"CeilIntToGrid", {intValue(7), intValue(0)});
		EXPECT_FALSE(impl::evaluateConstexprCommand(grid.unit.unitRecord, *grid.node));
		RuntimeCommand& keeper = grid.unit.Add({}, {.entry = &grid.keeps, .declaration = &grid.keeperDeclaration, .vFullAttributeValues = {{}},
			.vReturnTargets = {{grid.node, 0}}});
		RuntimeCommand& start = grid.unit.Add({}, {.entry = &grid.starts, .vOutputTargets = {{&keeper, 0}}});
		grid.evaluation.vReturnSlots.PushBack({0, SlotStateList::USED});
		grid.unit.Record(keeper).mCommandStates[grid.node].pRecord = &grid.evaluation;
		grid.unit.CompileFrame(start);
		JitProgram program;
		const IntermediateEntryFrame& frame = program.Add(u"OnGrid", grid.unit.generator);
		program.Compile();
		JitTestObject object{};
		vl::test::LogCapture log;
		EXPECT_FALSE(g_interpreter.CallTrigger(program.Entry(frame), object.data(), 0.5f, u"OnGrid"));
		EXPECT_TRUE(log.Contains("Exception while executing trigger 'OnGrid'"));
		EXPECT_TRUE(log.Contains("Division by zero in CeilToGrid."));
		EXPECT_EQ(object.Word(0), 0u) << "nothing after the failing native ran";
	}
}
