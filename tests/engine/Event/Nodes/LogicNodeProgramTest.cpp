// The logic, comparison, cast and validity nodes folded at compile time give
// the value the same node computes when it is compiled and run as generated
// code; a run-time input behind a deciding input is never evaluated.

#include "tests/engine/Event/Nodes/ValueNodeTestSupport.h"
#include "tests/engine/Event/Bytecode/TypeHelperTestTypes.h"
#include "tests/engine/Event/Model/EventModelTestSupport.h"

#include "engine/Event/Runtime/Interpreter.h"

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
		core::Variable logicPoint(float x, float y) { return core::Variable::FromValue(Point2{x, y}); }
		// Every member holds `value`.
		core::Variable logicWide(std::int32_t value) { return core::Variable::FromValue(vl::test::Wide24{value, value, value, value, value, value}); }
		core::Variable logicDirection(vl::test::HelperDirection value) { return core::Variable::FromValue(value); }
		core::Variable logicObject(const vl::test::Thing* object)
		{
			return core::Variable(core::ConstVariableView(&object, core::TypeId(core::VariableType::Object, vl::test::thingType())));
		}

		// An array variable holds its own copy of the elements.
		template <class Element>
		core::Variable logicArray(std::vector<Element> elements, core::TypeId elementType)
		{
			const core::ArrayRecord record{elements.data(), static_cast<std::uint32_t>(elements.size()), static_cast<std::uint32_t>(elements.size())};
			return core::Variable(core::ConstVariableView(&record, elementType.AsArray()));
		}
		core::Variable logicInts(std::vector<std::int32_t> elements) { return logicArray(std::move(elements), core::TypeId(core::VariableType::Int)); }
		core::Variable logicTexts(std::vector<const char16_t*> elements)
		{
			std::vector<core::String> strings;
			for (const char16_t* element : elements)
				strings.emplace_back(element);
			return logicArray(std::move(strings), core::TypeId(core::VariableType::String));
		}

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
		const core::TypeId integers = integer.AsArray();
		const core::TypeId texts = text.AsArray();
		registerTestStructs();
		const vl::test::HelperTypes& types = vl::test::helperTypes();
		const core::TypeId point = core::typeIdOf<Point2>();
		const core::TypeId wide(core::VariableType::Struct, vl::test::wideType());
		const core::TypeId direction(core::VariableType::Enum, types.direction);
		const core::TypeId thing(core::VariableType::Object, vl::test::thingType());
		using enum vl::test::HelperDirection;
		vl::test::Thing first, second;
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
			{u"IsEqual", {logicPoint(1, 2), logicPoint(1, 2)}, logicBool(true), {}, point},
			{u"IsEqual", {logicPoint(1, 2), logicPoint(1, 3)}, logicBool(false), {}, point},
			{u"IsNotEqual", {logicPoint(1, 2), logicPoint(2, 2)}, logicBool(true), {}, point},
			{u"IsDefault", {logicPoint(0, 0)}, logicBool(true), {}, point},
			{u"IsNotDefault", {logicPoint(0, 1)}, logicBool(true), {}, point},
			{u"IsEqual", {logicWide(6), logicWide(6)}, logicBool(true), {}, wide},
			{u"IsNotEqual", {logicWide(6), logicWide(5)}, logicBool(true), {}, wide},
			{u"IsDefault", {logicWide(0)}, logicBool(true), {}, wide},
			{u"IsNotDefault", {logicWide(1)}, logicBool(true), {}, wide},
			{u"IsEqual", {logicDirection(Right), logicDirection(Right)}, logicBool(true), {}, direction},
			{u"IsEqual", {logicDirection(Right), logicDirection(Up)}, logicBool(false), {}, direction},
			{u"IsNotEqual", {logicDirection(Left), logicDirection(Up)}, logicBool(true), {}, direction},
			{u"IsDefault", {logicDirection(Left)}, logicBool(false), {}, direction},
			{u"IsNotDefault", {logicDirection(Up)}, logicBool(true), {}, direction},
			{u"IsEqual", {logicObject(&first), logicObject(&first)}, logicBool(true), {}, thing},
			{u"IsEqual", {logicObject(&first), logicObject(&second)}, logicBool(false), {}, thing},
			{u"IsNotEqual", {logicObject(&first), logicObject(nullptr)}, logicBool(true), {}, thing},
			{u"IsDefault", {logicObject(nullptr)}, logicBool(true), {}, thing},
			{u"IsNotDefault", {logicObject(&second)}, logicBool(true), {}, thing},
			{u"IsEqual", {logicInts({1, 2, 3}), logicInts({1, 2, 3})}, logicBool(true), {}, integers},
			{u"IsEqual", {logicInts({1, 2, 3}), logicInts({1, 2})}, logicBool(false), {}, integers},
			{u"IsNotEqual", {logicInts({1, 2}), logicInts({1, 3})}, logicBool(true), {}, integers},
			{u"IsDefault", {logicInts({})}, logicBool(true), {}, integers},
			{u"IsNotDefault", {logicInts({0})}, logicBool(true), {}, integers},
			{u"IsEqual", {logicTexts({u"a", u"b"}), logicTexts({u"a", u"b"})}, logicBool(true), {}, texts},
			{u"IsNotEqual", {logicTexts({u"a", u"b"}), logicTexts({u"a", u"c"})}, logicBool(true), {}, texts},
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
			char* const before = g_interpreter.GetPrimaryStack().GetPosition();
			const auto [word, error] = running.Run();
			ASSERT_EQ(error, "");
			ASSERT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before) << "the script stack is left as it was";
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

namespace vl::event::test
{
	namespace
	{
		// Its input fed by a producer that raises a script error when it is evaluated.
		struct LogicTrapCase
		{
			const char16_t* node;
			std::vector<core::Variable> inputs;
			std::uint8_t trapSlot;
			// The run's value when the trap is never reached; an empty variable: the trap raises.
			core::Variable expected;
			core::TypeId wildcard = {};
		};
	}

	TEST(LogicNodeProgramTest, InputsBehindADecidingInputAreNotEvaluated)
	{
		const core::TypeId integer(core::VariableType::Int);
		const LogicTrapCase cases[] = {
			{u"BoolAnd", {logicBool(false), {}}, 1, logicBool(false)},
			{u"BoolAnd", {logicBool(true), {}}, 1, {}},
			{u"BoolAnd", {logicBool(true), logicBool(false), {}}, 2, logicBool(false)},
			{u"BoolOr", {logicBool(true), {}}, 1, logicBool(true)},
			{u"BoolOr", {logicBool(false), {}}, 1, {}},
			{u"IsEqualToAny", {logicInt(3), logicInt(1), logicInt(3), {}}, 3, logicBool(true), integer},
			{u"IsEqualToAny", {logicInt(3), logicInt(1), logicInt(2), {}}, 3, {}, integer},
		};
		for (const LogicTrapCase& row : cases)
		{
			SCOPED_TRACE(sys::narrowString(row.node) + " trap at " + std::to_string(row.trapSlot) + " of " + std::to_string(row.inputs.size()));
			ValueNodeUnit running(row.node, row.inputs, row.wildcard);
			running.Feed(row.trapSlot, u"DivInt", {logicInt(5), logicInt(0)});
			const auto [word, error] = running.Run();
			if (row.expected.IsValid())
			{
				EXPECT_EQ(error, "");
				EXPECT_EQ(word, logicSlotBits(row.expected));
			}
			else
				EXPECT_NE(error.find("Trying to divide 5 by 0."), std::string::npos) << error;
		}
	}

	// A run-time "value" is read once into a local and compared with each input in turn; the node is never folded.
	TEST(LogicNodeProgramTest, IsEqualToAnyComparesARunTimeValueWithEachInput)
	{
		const core::TypeId integer(core::VariableType::Int);
		ValueNodeUnit constant(u"IsEqualToAny", {logicInt(3), logicInt(1), logicInt(3)}, integer);
		EXPECT_FALSE(constant.Fold().has_value());
		// "value" is 2 + 2, computed at run time.
		for (const auto& [inputs, expected] : std::vector<std::pair<std::vector<core::Variable>, std::uint32_t>>{
				 {{{}, logicInt(1), logicInt(4)}, 1u}, {{{}, logicInt(1), logicInt(5)}, 0u}})
		{
			ValueNodeUnit running(u"IsEqualToAny", inputs, integer);
			running.Feed(0, u"AddInt", {logicInt(2), logicInt(2)});
			EXPECT_EQ(running.Run(), (std::pair<std::uint32_t, std::string>{expected, ""}));
		}
	}

	TEST(LogicNodeProgramTest, LiteralNeedsAConstantAndCompilesToNoCode)
	{
		const core::TypeId integer(core::VariableType::Int);
		ValueNodeUnit constant(u"Literal", {logicInt(42)}, integer);
		EXPECT_EQ(constant.Fold(), std::optional<core::Variable>(logicInt(42)));
		EXPECT_TRUE(constant.Messages().empty());
		EXPECT_TRUE(constant.Compile().empty()) << ::testing::PrintToString(constant.Compile());

		ValueNodeUnit fed(u"Literal", {{}}, integer);
		fed.Feed(0, u"AddInt", {logicInt(1), logicInt(2)});
		EXPECT_FALSE(fed.Fold().has_value());
		ASSERT_EQ(fed.Messages().size(), 1u);
		EXPECT_EQ(fed.Messages()[0].rfind("16 Constexpr-evaluation error: Literal-node must be connected to a constant expression.", 0), 0u)
			<< fed.Messages()[0];
	}

	// A null object is settled when compiling; a set one only when the code runs, where it may have become invalid.
	TEST(LogicNodeProgramTest, OnlyANullObjectIsSettledWhenCompiling)
	{
		const core::TypeId object(core::VariableType::Object, 7);
		void* const nothing = nullptr;
		static int somewhere = 0;
		void* const something = &somewhere;
		const core::Variable null = core::Variable(core::ConstVariableView(&nothing, object));
		const core::Variable set = core::Variable(core::ConstVariableView(&something, object));
		for (const auto& [name, expected] : {std::pair{u"IsNull", true}, std::pair{u"IsValid", false}})
		{
			SCOPED_TRACE(sys::narrowString(name));
			ValueNodeUnit folding(name, {null}, object);
			EXPECT_EQ(folding.Fold(), std::optional<core::Variable>(logicBool(expected)));
			ValueNodeUnit running(name, {null}, object);
			EXPECT_EQ(running.Run(), (std::pair<std::uint32_t, std::string>{expected ? 1u : 0u, ""}));
			ValueNodeUnit notFolded(name, {set}, object);
			EXPECT_FALSE(notFolded.Fold().has_value());
		}
	}

	TEST(LogicNodeProgramTest, TheCastsAreTheRegistrysConversions)
	{
		valueNodeEntry(u"IntToFloat");
		using core::TypeId;
		using core::VariableType;
		const auto conversion = [](VariableType from, VariableType to) -> std::string
		{
			const RegistryEntry* entry = Registry::TryGetConversionCommand(TypeId(from), TypeId(to));
			return entry ? sys::toUtf8(entry->GetDeclaration().GetName()) : "";
		};
		EXPECT_EQ(conversion(VariableType::Int, VariableType::Float), "IntToFloat");
		EXPECT_EQ(conversion(VariableType::Float, VariableType::Int), "FloatToInt");
		EXPECT_EQ(conversion(VariableType::Bool, VariableType::Int), "BoolToInt");
		EXPECT_EQ(conversion(VariableType::Byte, VariableType::Int), "ByteToInt");
		const RegistryEntry* text = Registry::TryGetConversionCommand(TypeId(), TypeId(VariableType::String));
		ASSERT_NE(text, nullptr);
		EXPECT_EQ(sys::toUtf8(text->GetDeclaration().GetName()), "ToString");
		for (const VariableType from : {VariableType::Int, VariableType::Float, VariableType::Bool, VariableType::String})
		{
			EXPECT_EQ(conversion(from, VariableType::Byte), "");
			EXPECT_EQ(conversion(from, VariableType::Bool), "");
		}
	}
}

#include "tests/support/LogCapture.h"

namespace vl::event::test
{
	namespace
	{
		// The command node of the unit run behind an entry that first runs `prepare`; the object's state afterwards.
		struct LogicCommandRun
		{
			std::string error;
			JitTestObject object{};
		};

		LogicCommandRun runLogicCommand(ValueNodeUnit& unit, std::function<void(CompilationContext&)> prepare, bool logged = false)
		{
			CallbackEntry start([prepare](CompilationContext& context)
				{
					prepare(context);
					context.CallEntryOutput();
				});
			RuntimeCommand& entry = unit.unit.Add({}, {.entry = &start, .vOutputTargets = {{unit.node, 0}}});
			unit.unit.CompileFrame(entry);
			JitProgram program;
			const IntermediateEntryFrame& frame = program.Add(u"OnLogicCommand", unit.unit.generator);
			program.Compile();
			LogicCommandRun run;
			if (logged)
				EXPECT_FALSE(g_interpreter.CallTrigger(program.Entry(frame), run.object.data(), 0.5f, u"OnLogicCommand"));
			else
				run.error = run.object.Start(program.Entry(frame));
			return run;
		}
	}

	// The message's characters keep their low byte; the error ends the run where the script was entered.
	TEST(LogicNodeProgramTest, ThrowEndsTheRunWithItsMessage)
	{
		for (const auto& [message, expected] : {std::pair{u"Boom \u0141", std::string("Boom A")}, std::pair{u"", std::string()}})
		{
			SCOPED_TRACE(expected);
			ValueNodeUnit node(u"Throw", {logicText(message)});
			const LogicCommandRun run = runLogicCommand(node, [](CompilationContext&) {});
			EXPECT_NE(run.error, "") << "a script error was raised";
			EXPECT_NE(run.error.find(expected), std::string::npos) << run.error;
		}
		ValueNodeUnit logged(u"Throw", {logicText(u"Stopped here.")});
		vl::test::LogCapture log;
		runLogicCommand(logged, [](CompilationContext&) {}, true);
		EXPECT_TRUE(log.Contains("Exception while executing trigger 'OnLogicCommand'"));
		EXPECT_TRUE(log.Contains("Stopped here."));
		// The engine goes on: the next run works.
		ValueNodeUnit next(u"BoolXor", {logicBool(true), logicBool(false)});
		EXPECT_EQ(next.Run(), (std::pair<std::uint32_t, std::string>{1u, ""}));
	}

	// BoolToggle writes through its reference: here to a local of the frame,
	// set before and copied to the object's byte 4 after the node.
	TEST(LogicNodeProgramTest, BoolToggleInvertsThroughItsReference)
	{
		for (const std::uint8_t before : {0, 1})
		{
			ValueNodeUnit node(u"BoolToggle", {{}});
			ASSERT_EQ(node.vInputLocals.size(), 1u);
			const LocalLocation reference = node.vInputLocals[0];
			node.afterOutput = [reference](CompilationContext& context)
			{
				context.Generator().WriteLoadByte(TargetLocation(reference));
				context.Generator().WriteStoreByte(JitTestObject::Self(4));
			};
			const LogicCommandRun run = runLogicCommand(node, [before, reference](CompilationContext& context)
				{
					context.Generator().WritePushByteConst(before);
					context.Generator().WriteStoreByte(TargetLocation(reference));
				});
			EXPECT_EQ(run.error, "");
			EXPECT_EQ(run.object[4], before ? 0 : 1);
		}
	}
}
