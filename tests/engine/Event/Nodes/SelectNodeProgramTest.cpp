// The choosing value nodes, folded at compile time and compiled and run as
// generated code: the value both give, the shape of the code, and the
// errors of an index that names no input.

#include "tests/engine/Event/Model/EventModelTestSupport.h"
#include "tests/engine/Event/Nodes/ChoiceNodeTestSupport.h"

#include "engine/Event/Nodes/SelectIntrinsics.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vl::event::test
{
	namespace
	{
		core::Variable choiceInt(std::int32_t value) { return core::Variable::FromValue(value); }
		core::Variable choiceBool(bool value) { return core::Variable::FromValue(value); }
		core::Variable choiceText(const char16_t* text) { return core::Variable::FromValue(core::String(text)); }

		// The data a row's node carries.
		struct SelectRowData
		{
			std::optional<bool> hasDefault;
			std::vector<std::u16string> strings;
			bool selectString = false;
		};

		std::unique_ptr<BaseCommandData> makeSelectRowData(const SelectRowData& spec)
		{
			if (spec.hasDefault)
			{
				auto data = std::make_unique<SelectData>();
				data->m_hasDefault = *spec.hasDefault;
				return data;
			}
			if (spec.selectString)
			{
				auto data = std::make_unique<SelectStringData>();
				for (const std::u16string& text : spec.strings)
					data->m_vValues.PushBack(core::String(text));
				return data;
			}
			return nullptr;
		}

		struct SelectionRow
		{
			const char* name;
			const char16_t* node;
			SelectRowData data;
			std::vector<ChoiceInput> inputs;
			// The value the run gives (and folding, when it folds).
			std::uint32_t value = 0;
			bool folds = false;
			std::string runError = {};
			std::vector<std::string> codeHas = {};
			std::vector<std::string> codeLacks = {};
			// The digits of the computed inputs the run evaluated.
			std::uint32_t computed = 0;
		};

		// Three Int values 10, 11, 12, optionally a default 99, then the index.
		std::vector<ChoiceInput> selectIntInputs(ChoiceInput index, bool withDefault, bool constantValues = true)
		{
			std::vector<ChoiceInput> inputs;
			for (const std::int32_t value : {10, 11, 12})
				inputs.push_back(constantValues ? fixedInput(choiceInt(value)) : runTimeInput(choiceInt(value)));
			if (withDefault)
				inputs.push_back(fixedInput(choiceInt(99)));
			inputs.push_back(std::move(index));
			return inputs;
		}

		// "A", "B", "A" name the values 10, 11, 12; the default is 99.
		std::vector<ChoiceInput> selectStringInputs(ChoiceInput index)
		{
			return {fixedInput(choiceInt(10)), fixedInput(choiceInt(11)), fixedInput(choiceInt(12)), fixedInput(choiceInt(99)), std::move(index)};
		}

		// More strings than a node has pins: "S0" to "S299"; 253 value inputs 1000 + i, the default 99.
		std::vector<std::u16string> manySelectStrings()
		{
			std::vector<std::u16string> strings;
			for (int index = 0; index < 300; ++index)
				strings.push_back(u"S" + sys::widenString(std::to_string(index)));
			return strings;
		}
		std::vector<ChoiceInput> manySelectStringInputs(ChoiceInput index)
		{
			std::vector<ChoiceInput> inputs;
			for (std::int32_t value = 0; value < 253; ++value)
				inputs.push_back(fixedInput(choiceInt(1000 + value)));
			inputs.push_back(fixedInput(choiceInt(99)));
			inputs.push_back(std::move(index));
			return inputs;
		}
	}

	TEST(SelectNodeProgramTest, FoldedAndGeneratedSelectionsAgree)
	{
		const SelectRowData noDefault{false, {}}, withDefault{true, {}};
		const SelectRowData strings{std::nullopt, {u"A", u"B", u"A"}, true};
		const SelectRowData many{std::nullopt, manySelectStrings(), true};
		const std::string outOfRange = "Index 3 was out of range for table of size 3";
		const SelectionRow rows[] = {
			// Conditional: a constant condition writes only the chosen input; a run-time one branches.
			{"constant true", u"Conditional", {}, {fixedInput(choiceInt(10)), fixedInput(choiceInt(20)), fixedInput(choiceBool(true))}, 10, true, {},
				{"PushIntConst 10"}, {"PushIntConst 20", "JumpIfNot"}},
			{"constant false", u"Conditional", {}, {fixedInput(choiceInt(10)), fixedInput(choiceInt(20)), fixedInput(choiceBool(false))}, 20, true, {},
				{"PushIntConst 20"}, {"PushIntConst 10", "JumpIfNot"}},
			{"run-time true", u"Conditional", {}, {fixedInput(choiceInt(10)), fixedInput(choiceInt(20)), runTimeInput(choiceBool(true))}, 10, false, {},
				{"JumpIfNot", "Jump "}},
			{"run-time false", u"Conditional", {}, {fixedInput(choiceInt(10)), fixedInput(choiceInt(20)), runTimeInput(choiceBool(false))}, 20},
			// Inputs computed when read: only the chosen one is computed.
			{"computed, true", u"Conditional", {}, {computedInput(10, 1), computedInput(20, 2), runTimeInput(choiceBool(true))}, 10, false, {}, {}, {},
				1},
			{"computed, false", u"Conditional", {}, {computedInput(10, 1), computedInput(20, 2), runTimeInput(choiceBool(false))}, 20, false, {}, {},
				{}, 2},
			{"computed, constant false", u"Conditional", {}, {computedInput(10, 1), computedInput(20, 2), fixedInput(choiceBool(false))}, 20, false,
				{}, {}, {"JumpIfNot"}, 2},
			{"computed values, index 1", u"SelectInt", noDefault,
				{computedInput(10, 1), computedInput(11, 2), computedInput(12, 3), runTimeInput(choiceInt(1))}, 11, false, {}, {"JumpTable"}, {}, 2},
			{"computed values, default", u"SelectInt", withDefault,
				{computedInput(10, 1), computedInput(11, 2), computedInput(12, 3), computedInput(99, 4), runTimeInput(choiceInt(5))}, 99, false, {},
				{"JumpTable"}, {}, 4},
			// SelectInt without default.
			{"constant index", u"SelectInt", noDefault, selectIntInputs(fixedInput(choiceInt(1)), false), 11, true, {}, {"PushIntConst 11"},
				{"PushIntConst 10", "PushIntConst 12", "InspectInRange"}},
			{"value table", u"SelectInt", noDefault, selectIntInputs(runTimeInput(choiceInt(2)), false), 12, false, {},
				{"InspectInRange 3", "LoadTableInt"}, {"JumpTable"}},
			{"value table out of range", u"SelectInt", noDefault, selectIntInputs(runTimeInput(choiceInt(3)), false), 0, false, outOfRange},
			{"jump table", u"SelectInt", noDefault, selectIntInputs(runTimeInput(choiceInt(1)), false, false), 11, false, {},
				{"InspectInRange 3", "JumpTable"}, {"LoadTableInt"}},
			{"jump table out of range", u"SelectInt", noDefault, selectIntInputs(runTimeInput(choiceInt(3)), false, false), 0, false, outOfRange},
			// SelectInt with default: n or above, or negative, selects it.
			{"default, index 1", u"SelectInt", withDefault, selectIntInputs(runTimeInput(choiceInt(1)), true), 11, false, {},
				{"CallFunctor RangeCheckDuplicate, 3", "JumpTable"}, {"LoadTableInt"}},
			{"default, index 3", u"SelectInt", withDefault, selectIntInputs(runTimeInput(choiceInt(3)), true), 99},
			{"default, index -1", u"SelectInt", withDefault, selectIntInputs(runTimeInput(choiceInt(-1)), true), 99},
			{"default, constant 3", u"SelectInt", withDefault, selectIntInputs(fixedInput(choiceInt(3)), true), 99, true, {}, {"PushIntConst 99"},
				{"PushIntConst 10", "JumpTable"}},
			{"default, constant 7", u"SelectInt", withDefault, selectIntInputs(fixedInput(choiceInt(7)), true), 99, true},
			{"default, constant -4", u"SelectInt", withDefault, selectIntInputs(fixedInput(choiceInt(-4)), true), 99, true},
			// SelectString: the first equal string, else the default.
			{"string constant A", u"SelectString", strings, selectStringInputs(fixedInput(choiceText(u"A"))), 10, true, {}, {}, {"SearchTableString"}},
			{"string constant C", u"SelectString", strings, selectStringInputs(fixedInput(choiceText(u"C"))), 99, true},
			{"string A", u"SelectString", strings, selectStringInputs(runTimeInput(choiceText(u"A"))), 10, false, {},
				{"SearchTableString", "LoadTableInt"}, {"InspectInRange"}},
			{"string B", u"SelectString", strings, selectStringInputs(runTimeInput(choiceText(u"B"))), 11},
			{"string C", u"SelectString", strings, selectStringInputs(runTimeInput(choiceText(u"C"))), 99},
			{"string a (case)", u"SelectString", strings, selectStringInputs(runTimeInput(choiceText(u"a"))), 99},
			// More than 255 strings: a string past the pins selects the default, never another input.
			{"many S7", u"SelectString", many, manySelectStringInputs(runTimeInput(choiceText(u"S7"))), 1007},
			{"many S252", u"SelectString", many, manySelectStringInputs(runTimeInput(choiceText(u"S252"))), 1252},
			{"many S260", u"SelectString", many, manySelectStringInputs(runTimeInput(choiceText(u"S260"))), 99},
			{"many S299", u"SelectString", many, manySelectStringInputs(runTimeInput(choiceText(u"S299"))), 99},
			{"many constant S252", u"SelectString", many, manySelectStringInputs(fixedInput(choiceText(u"S252"))), 1252, true},
			{"many constant S260", u"SelectString", many, manySelectStringInputs(fixedInput(choiceText(u"S260"))), 99, true},
		};
		for (const SelectionRow& row : rows)
		{
			SCOPED_TRACE(row.name);
			const std::unique_ptr<BaseCommandData> data = makeSelectRowData(row.data);
			const RegistryEntry& entry = choiceEntry(row.node);

			ChoiceNodeUnit folding(entry, row.inputs, data.get());
			const std::optional<core::Variable> folded = folding.Fold();
			EXPECT_TRUE(folding.Messages().empty()) << ::testing::PrintToString(folding.Messages());
			ASSERT_EQ(folded.has_value(), row.folds);
			if (folded)
			{
				ASSERT_EQ(folded->GetTypeId(), core::TypeId(core::VariableType::Int));
				EXPECT_EQ(*static_cast<const std::int32_t*>(folded->GetDataPointer()), std::int32_t(row.value));
			}

			ChoiceNodeUnit running(entry, row.inputs, data.get());
			const auto [word, error] = running.Run();
			EXPECT_TRUE(running.Messages().empty()) << ::testing::PrintToString(running.Messages());
			if (!row.runError.empty())
				EXPECT_NE(error.find(row.runError), std::string::npos) << error;
			else
			{
				EXPECT_EQ(error, "");
				EXPECT_EQ(word, row.value) << "the generated code chooses what folding chose";
				EXPECT_EQ(running.computedTrace, row.computed) << "only the chosen input is computed";
			}
			for (const std::string& line : row.codeHas)
				EXPECT_TRUE(running.HasLine(line)) << line << "\n" << ::testing::PrintToString(running.code);
			for (const std::string& line : row.codeLacks)
				EXPECT_FALSE(running.HasLine(line)) << line << "\n" << ::testing::PrintToString(running.code);
		}
	}

	// Without a default, -1 and n name no value: compile error 16 on the index,
	// from folding and from the compile alike, and the node is not folded.
	TEST(SelectNodeProgramTest, AConstantIndexNamingNoValueIsReported)
	{
		SelectData data;
		for (const std::int32_t index : {-1, 3})
		{
			SCOPED_TRACE(index);
			const std::string text = "Trying to access invalid slot via index " + std::to_string(index);
			ChoiceNodeUnit folding(choiceEntry(u"SelectInt"), selectIntInputs(fixedInput(choiceInt(index)), false), &data);
			EXPECT_FALSE(folding.Fold().has_value());
			ASSERT_EQ(folding.Messages().size(), 1u);
			EXPECT_EQ(folding.Messages()[0].rfind("16 ", 0), 0u) << folding.Messages()[0];
			EXPECT_NE(folding.Messages()[0].find(text), std::string::npos) << folding.Messages()[0];
			EXPECT_EQ(folding.vMessages[0].GetPin().index, 3);

			ChoiceNodeUnit compiling(choiceEntry(u"SelectInt"), selectIntInputs(fixedInput(choiceInt(index)), false), &data);
			CompilationContext context = compiling.unit.Context(*compiling.node);
			compiling.node->GetEntry()->Compile(context);
			ASSERT_EQ(compiling.Messages().size(), 1u);
			EXPECT_NE(compiling.Messages()[0].find(text), std::string::npos) << compiling.Messages()[0];
			compiling.code = compiling.unit.Code();
			EXPECT_FALSE(compiling.HasLine("PushIntConst")) << "no value slot is accessed: " << ::testing::PrintToString(compiling.code);
		}
	}

	TEST(SelectNodeProgramTest, ChoosingNodesAreFiledWithTheirMarks)
	{
		for (const char16_t* name : {u"Conditional", u"SelectInt", u"SelectString"})
		{
			SCOPED_TRACE(sys::narrowString(name));
			const RegistryEntry& entry = choiceEntry(name);
			EXPECT_EQ(entry.GetFilter(), sys::WStringView(u"Builtin"));
			EXPECT_EQ(entry.GetTargetType(), TargetType::Const);
			EXPECT_TRUE(entry.CanBeConstexpr());
			EXPECT_TRUE(entry.AlwaysPromote());
			EXPECT_FALSE(entry.ImplicitPromotion());
			EXPECT_EQ(entry.GetPolymorphicWildcardType(), PolymorphicWildcardType::Both);
		}
		EXPECT_EQ(choiceEntry(u"SelectInt").GetNumMinRepeatSlots(), 1);
		EXPECT_EQ(choiceEntry(u"SelectString").GetNumMinRepeatSlots(), 0);

		const RegistryEntry& switchInt = choiceEntry(u"SwitchInt");
		EXPECT_EQ(switchInt.GetTargetType(), TargetType::Default);
		EXPECT_FALSE(switchInt.CanBeConstexpr());
		const Declaration& declaration = switchInt.GetDeclaration();
		ASSERT_EQ(declaration.GetOutput().Size(), 2);
		EXPECT_EQ(declaration.GetOutput()[0].GetName(), sys::WStringView(u"Output{}"));
		EXPECT_TRUE(declaration.GetOutput()[0].Repeat());
		EXPECT_EQ(declaration.GetOutput()[1].GetName(), sys::WStringView(u"Default"));
		ASSERT_EQ(declaration.GetAttributes().Size(), 1);
		EXPECT_EQ(declaration.GetAttributes()[0].GetTypeId(), core::TypeId(core::VariableType::Int));
		EXPECT_EQ(declaration.GetInput().Size(), 1);

		// The select data's declarations.
		EXPECT_EQ(SelectStringData::GetStaticDeclaration().GetName(), sys::WStringView(u"SelectString"));
		EXPECT_FALSE(SelectStringData::GetStaticDeclaration().IsPrivate());
		SelectStringData left, right;
		left.m_vValues.PushBack(core::String(u"A"));
		right.m_vValues.PushBack(core::String(u"a"));
		EXPECT_FALSE(left.IsEqual(right)) << "strings compare exactly";
		right.m_vValues[0] = core::String(u"A");
		EXPECT_TRUE(left.IsEqual(right));
	}

	// Literal and Conditional keep their return as the node's resolved wildcard asks.
	TEST(SelectNodeProgramTest, LiteralAndConditionalStoreTheirReturnByTheResolvedType)
	{
		const struct
		{
			const char* name;
			core::TypeId type;
			bool reference;
			AttributeStorageType expected;
		} cases[] = {
			{"int", core::TypeId(core::VariableType::Int), false, AttributeStorageType::Value},
			{"float", core::TypeId(core::VariableType::Float), false, AttributeStorageType::Value},
			{"string", core::TypeId(core::VariableType::String), false, AttributeStorageType::Reference},
			{"int array", core::TypeId(core::VariableType::Int).AsArray(), false, AttributeStorageType::Reference},
			{"int by reference", core::TypeId(core::VariableType::Int), true, AttributeStorageType::Reference},
		};
		for (const char16_t* name : {u"Literal", u"Conditional"})
			for (const auto& c : cases)
			{
				SCOPED_TRACE(sys::narrowString(name) + " " + c.name);
				RuntimeCommand command(RuntimeCommand::Flags{.isWildcardReference = c.reference}, name, 1);
				command.SetLinks({.id = 1, .wildcardType = c.type});
				EXPECT_EQ(choiceEntry(name).GetReturnStorageType(command, 0), c.expected);
			}
	}

	// The data decides the pins: SelectInt's default in front of the index,
	// SelectString's value inputs named by its strings, as many as fit.
	TEST(SelectNodeProgramTest, TheDataAddsTheSelectPins)
	{
		// The data was changed behind the node's back: its pins are generated again.
		const auto refresh = [](Command& command) { command.ForceUpdate(EvaluationContext(engineContext(), &command)); };
		const auto pinNames = [](const Command& command)
		{
			std::vector<std::u16string> names;
			for (const AttributeDeclaration& attribute : command.GetCachedDeclaration().GetAttributes())
				names.emplace_back(attribute.GetName().Data(), attribute.GetName().Size());
			return names;
		};

		sys::Pointer<Command> selectInt = makeCommand(choiceEntry(u"SelectInt"));
		ASSERT_GE(pinNames(*selectInt).size(), 2u);
		EXPECT_EQ(pinNames(*selectInt).back(), u"index");
		EXPECT_NE(pinNames(*selectInt)[pinNames(*selectInt).size() - 2], u"default");
		static_cast<SelectData&>(selectInt->GetData()).m_hasDefault = true;
		refresh(*selectInt);
		const std::vector<std::u16string> withDefault = pinNames(*selectInt);
		ASSERT_GE(withDefault.size(), 3u);
		EXPECT_EQ(withDefault[withDefault.size() - 2], u"default");
		EXPECT_EQ(withDefault.back(), u"index");

		sys::Pointer<Command> selectString = makeCommand(choiceEntry(u"SelectString"));
		EXPECT_EQ(pinNames(*selectString), (std::vector<std::u16string>{u"default", u"index"}));
		SelectStringData::Values& values = static_cast<SelectStringData&>(selectString->GetData()).m_vValues;
		for (const char16_t* text : {u"A", u"B", u"A"})
			values.PushBack(core::String(text));
		refresh(*selectString);
		EXPECT_EQ(pinNames(*selectString), (std::vector<std::u16string>{u"A", u"B", u"A", u"default", u"index"}));

		values.Clear();
		for (const std::u16string& text : manySelectStrings())
			values.PushBack(core::String(text));
		refresh(*selectString);
		const std::vector<std::u16string> many = pinNames(*selectString);
		ASSERT_EQ(many.size(), 255u);
		EXPECT_EQ(many[252], u"S252");
		EXPECT_EQ(many[253], u"default");
		EXPECT_EQ(many[254], u"index");
	}
}
