// The string nodes: texts folded at compile time equal the texts the
// generated code builds, and ConcatStrings calls its two-input functor for
// two inputs and the counting one for more.

#include "tests/engine/Event/Nodes/ValueNodeTestSupport.h"
#include "tests/engine/Event/Bytecode/GeneratorTestSupport.h"
#include "tests/engine/Event/Bytecode/TypeHelperTestTypes.h"
#include "tests/engine/Event/Model/EventModelTestSupport.h"

#include "engine/Event/Binding/FunctorCDataType.h"
#include "engine/Event/Bytecode/BytecodeTypeGenerator.h"
#include "engine/Event/Bytecode/IntermediateEntryFrame.h"
#include "engine/Event/Runtime/Interpreter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vl::event::test
{
	namespace
	{
		core::Variable stringNodeText(const char16_t* value) { return core::Variable::FromValue(core::String(value)); }

		std::u16string foldedText(ValueNodeUnit& unit)
		{
			const std::optional<core::Variable> folded = unit.Fold();
			if (!folded)
				return u"<not folded>";
			return static_cast<const core::String*>(folded->GetDataPointer())->ToString();
		}
	}

	// Folded texts are the value texts of the core, except where the type
	// helpers' code builds another text at run time: an enum's plain text is
	// its number, a string's display text stands between double quotes.
	TEST(StringNodeProgramTest, TextsOfConstantsFold)
	{
		const std::vector<core::Variable> values = {core::Variable::FromValue(true), core::Variable::FromValue(std::uint8_t(200)),
			core::Variable::FromValue(std::int32_t(-42)), core::Variable::FromValue(2.5f)};
		for (const core::Variable& value : values)
		{
			SCOPED_TRACE(sys::toUtf8(value.ToView().ToString()));
			ValueNodeUnit plain(u"ToString", {value}, value.GetTypeId());
			EXPECT_EQ(sys::toUtf8(foldedText(plain)), sys::toUtf8(value.ToView().ToString()));
			ValueNodeUnit shown(u"ToDisplayString", {value}, value.GetTypeId());
			EXPECT_EQ(sys::toUtf8(foldedText(shown)), sys::toUtf8(value.ToView().ToDisplayString()));
		}
		vl::test::helperTypes();
		const struct
		{
			core::Variable value;
			std::string plain;
			std::string shown;
		} own[] = {
			{stringNodeText(u"quote\" me"), "quote\" me", "\"quote\" me\""},
			{stringNodeText(u""), "", "\"\""},
			{core::Variable::FromValue(vl::test::HelperDirection::Right), "2", "Right"},
		};
		for (const auto& row : own)
		{
			SCOPED_TRACE(row.plain);
			ValueNodeUnit plain(u"ToString", {row.value}, row.value.GetTypeId());
			EXPECT_EQ(sys::toUtf8(foldedText(plain)), row.plain);
			ValueNodeUnit shown(u"ToDisplayString", {row.value}, row.value.GetTypeId());
			EXPECT_EQ(sys::toUtf8(foldedText(shown)), row.shown);
		}
		ValueNodeUnit runTime(u"ToString", {{}}, core::TypeId(core::VariableType::Int));
		EXPECT_EQ(sys::toUtf8(foldedText(runTime)), "<not folded>");
		ValueNodeUnit shown(u"ToDisplayString", {core::Variable::FromValue(true)}, core::TypeId(core::VariableType::Bool));
		ValueNodeUnit plain(u"ToString", {core::Variable::FromValue(true)}, core::TypeId(core::VariableType::Bool));
		EXPECT_NE(foldedText(shown), foldedText(plain)) << "a bool has a display text of its own";
	}

	// A value of each type that an executed node returns at run time, turned
	// into text by the node and read by the next command: a unit prepared and
	// compiled by the unit compile driver and run as generated code gives the
	// text the node folds to for the same value as a constant. The text lives
	// in a local the node fills; it must outlive the node's own code, which
	// ends before its reader runs.
	TEST(StringNodeProgramTest, TextsOfRunTimeValuesRunAsTheyFold)
	{
		// The typed writers' text functors and the helper types (once per process).
		const vl::test::HelperTypes& types = vl::test::helperTypes();
		registerTestStructs();
		const sys::StringView keep = SymbolRegistry::RegisterNativeCall("KeepValueNodeTestText", &keepTextNative);
		SymbolRegistry::SetNativeCallStackEffect(keep, 8, 0);
		static vl::test::HelperIntKeyed keyed{17};
		const core::TypeId keyedType(core::VariableType::Object, types.intKeyed);
		const void* const keyedAddress = &keyed;
		const void* const nothing = nullptr;
		// An empty array: a return with elements, read by a constant node, is
		// released without being destroyed (its elements would leak here).
		const core::ArrayRecord numberArray{nullptr, 0, 0};
		const std::vector<core::Variable> values = {core::Variable::FromValue(true), core::Variable::FromValue(std::uint8_t(200)),
			core::Variable::FromValue(std::int32_t(-42)), core::Variable::FromValue(2.5f), core::Variable::FromValue(std::int32_t(1234567890)),
			stringNodeText(u"quote\" me"), core::Variable::FromValue(Point2{1.5f, -2.0f}), core::Variable::FromValue(vl::test::HelperTriple12{1, 2, 3}),
			core::Variable::FromValue(vl::test::Wide24{1, 2, 3, 4, 5, 6}), core::Variable::FromValue(vl::test::HelperDirection::Right),
			core::Variable(core::ConstVariableView(&keyedAddress, keyedType)), core::Variable(core::ConstVariableView(&nothing, keyedType)),
			core::Variable(core::ConstVariableView(&numberArray, core::TypeId(core::VariableType::Int).AsArray()))};
		CallbackEntry start([](CompilationContext& context) { context.CallOutputSlot(0); });
		CallbackEntry reads([keep](CompilationContext& context) {
			CompilationCallContext call(context, context.BeginCall());
			call.AccessAttribute(0);
			call.Generator().WriteCallNative(keep);
			call.ReleaseLocals();
		});
		for (const char16_t* name : {u"ToString", u"ToDisplayString"})
			for (const core::Variable& value : values)
			{
				const core::TypeId type = value.GetTypeId();
				ValueNodeUnit folding(name, {value}, type);
				const std::string expected = sys::toUtf8(foldedText(folding));
				SCOPED_TRACE(sys::toUtf8(name) + " " + expected);
				// The value is copied into the return's local (a value that cannot travel on the stack is pushed as its address).
				CallbackEntry produces([&value, type](CompilationContext& context) {
					CompilationCallContext call(context, context.BeginCall());
					const std::optional<ReturnTarget> target = call.MakeReturnTarget(0, false);
					call.TypeGenerator(type).WritePushValueConstant(value.ToView());
					call.ReturnToTarget(0, *target, false);
					call.CallOutputSlot(0);
				});
				const RuntimeDeclaration producing({}, {queryReturn(type)}, 1, 1);
				RuntimeAttributeDeclaration input = queryAttribute(type);
				input.canBeNull = valueNodeEntry(name).GetDeclaration().GetAttributes()[0].CanBeNull() ? 1 : 0;
				const RuntimeDeclaration converting({input}, {queryReturn(core::TypeId(core::VariableType::String))});
				const RuntimeDeclaration reading({queryAttribute(core::TypeId(core::VariableType::String))}, {}, 1, 0);
				ContextUnit unit;
				RuntimeCommand& producer = unit.Add({}, {.entry = &produces, .declaration = &producing});
				RuntimeCommand& text = unit.Add({.isIntrinsic = true}, {.entry = &valueNodeEntry(name), .declaration = &converting, .wildcardType = type,
					.vFullAttributeValues = {{}}, .vReturnTargets = {{&producer, 0}}}, true);
				RuntimeCommand& reader = unit.Add({}, {.entry = &reads, .declaration = &reading, .vFullAttributeValues = {{}},
					.vReturnTargets = {{&text, 0}}});
				producer.SetLinks({.id = producer.GetID(), .entry = &produces, .declaration = &producing, .fullDeclaration = &producing,
					.vOutputTargets = {{&reader, 0}}});
				RuntimeCommand& entry = unit.Add({}, {.entry = &start, .vOutputTargets = {{&producer, 0}}});
				unit.driver.Prepare(entry);
				IntermediateEntryFrame frame = unit.driver.CompileUnit(entry, unit.unitRecord, unit.generator, u"OnText", 0);
				const std::vector<std::string> code = compactCode(frame.GetInstructions());
				const auto read = std::find_if(code.begin(), code.end(), [](const std::string& line) { return line.find("KeepValueNodeTestText") != std::string::npos; });
				const auto destroyed = std::find_if(code.begin(), code.end(), [](const std::string& line) { return line.find("DestroyString") != std::string::npos; });
				EXPECT_LT(read, destroyed) << "the text is destroyed after it is read: " << ::testing::PrintToString(code);

				JitProgram program;
				const IntermediateEntryFrame& added = program.Adopt(std::move(frame));
				program.Compile();
				keptText() = u"<not run>";
				JitTestObject object{};
				char* const before = g_interpreter.GetPrimaryStack().GetPosition();
				EXPECT_EQ(object.Start(program.Entry(added)), "");
				EXPECT_EQ(sys::toUtf8(keptText()), expected);
				EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
			}
	}

	// Folded, and the node's functor call run as generated code in a frame
	// written here (the call the node writes, then the text read and released).
	TEST(StringNodeProgramTest, ConcatStringsJoinsItsInputsInOrder)
	{
		const struct
		{
			std::vector<const char16_t*> inputs;
			std::u16string expected;
		} cases[] = {
			{{u"ab", u"", u"c"}, u"abc"},
			{{u"", u""}, u""},
			{{u"", u"", u""}, u""},
			{{u"left", u" and a right part past the inline buffer"}, u"left and a right part past the inline buffer"},
			{{u"1", u"2", u"3", u"4", u"5 and more than seven"}, u"12345 and more than seven"},
		};
		const sys::StringView keep = SymbolRegistry::RegisterNativeCall("KeepValueNodeTestText", &keepTextNative);
		SymbolRegistry::SetNativeCallStackEffect(keep, 8, 0);
		for (const auto& row : cases)
		{
			SCOPED_TRACE(sys::toUtf8(row.expected));
			std::vector<core::Variable> inputs;
			for (const char16_t* input : row.inputs)
				inputs.push_back(stringNodeText(input));
			ValueNodeUnit folding(u"ConcatStrings", inputs);
			EXPECT_EQ(sys::toUtf8(foldedText(folding)), sys::toUtf8(row.expected));

			ContextUnit unit;
			BytecodeGenerator& generator = unit.generator;
			const LocalLocation local = unit.state.AllocateLocal(LocalVariableType(core::TypeId(core::VariableType::String)), false);
			std::uint32_t& space = generator.WriteAddSpacePlaceholder();
			for (const char16_t* input : row.inputs)
				generator.WritePushStringConst(input);
			const std::uint8_t count = static_cast<std::uint8_t>(row.inputs.size());
			if (count == 2)
				generator.WriteCallFunctor(FunctorCDataIdentity<LocalLocation>(sys::StringView("ConcatStrings2")).Create(local), "ConcatStrings2");
			else
				generator.WriteCallFunctor(FunctorCDataIdentity<LocalLocation, std::uint8_t>(sys::StringView("ConcatStrings")).Create(local, count),
					"ConcatStrings");
			generator.WriteLoadAsRef(TargetLocation(local));
			generator.WriteCallNative(keep);
			generator.WriteDestroyString(TargetVariableLocation(local));
			space = unit.state.AlignFrameSize(0);
			generator.WritePop(static_cast<std::uint8_t>(space));
			generator.WriteReturn();
			JitProgram program;
			const IntermediateEntryFrame& frame = program.Add(u"OnConcat", generator);
			program.Compile();
			keptText().clear();
			JitTestObject object{};
			EXPECT_EQ(object.Start(program.Entry(frame)), "");
			EXPECT_EQ(sys::toUtf8(keptText()), sys::toUtf8(row.expected));
		}
	}

	// Two inputs call "ConcatStrings2"; three or more "ConcatStrings" with the count.
	TEST(StringNodeProgramTest, ConcatStringsChoosesItsFunctorByTheInputCount)
	{
		for (const std::size_t count : {2u, 3u, 5u})
		{
			ValueNodeUnit node(u"ConcatStrings", std::vector<core::Variable>(count, core::Variable()));
			const std::vector<std::string> code = node.Compile();
			const auto call = std::find_if(code.begin(), code.end(), [](const std::string& line) { return line.find("CallFunctor") != std::string::npos; });
			ASSERT_NE(call, code.end()) << ::testing::PrintToString(code);
			if (count == 2)
				EXPECT_NE(call->find("ConcatStrings2"), std::string::npos) << *call;
			else
			{
				EXPECT_EQ(call->find("ConcatStrings2"), std::string::npos) << *call;
				EXPECT_NE(call->find("ConcatStrings"), std::string::npos) << *call;
			}
		}
	}
}
