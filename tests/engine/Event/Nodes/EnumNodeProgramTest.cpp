// The nodes of an exposed enum type, for an enum stored in one byte and one
// stored in four: their declarations and registry marks, the conversions,
// folding beside the generated code, and the enums the nodes cannot fully serve.

#include "tests/engine/Event/Nodes/ChoiceNodeTestSupport.h"
#include "tests/engine/Event/Nodes/SwitchNodeTestSupport.h"
#include "tests/support/LogCapture.h"

#include "engine/Core/EnumRegistry.h"
#include "engine/Core/TypeRegistry.h"
#include "engine/Core/TypeSupplier.h"
#include "engine/Event/Nodes/EnumIntrinsics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vl::event::test
{
	namespace
	{
		constexpr const char16_t* ENUM_NODE_SOURCE = u"Plugin\\Plavin";

		struct EnumUnderTest
		{
			const char16_t* name;
			std::uint8_t size;
		};
		// Both with the values Down, Left, Right, Up (0 to 3).
		constexpr EnumUnderTest ENUMS_UNDER_TEST[] = {{u"Direction", 1}, {u"Compass", 4}};

		// Registered once per process; the nodes again when a test cleared the registry.
		std::uint8_t exposedEnum(const EnumUnderTest& spec)
		{
			std::uint8_t type = core::TypeRegistry<core::Enum>::GetType(spec.name);
			if (type == 255)
			{
				type = core::EnumRegistry::RegisterRuntimeEnum(spec.name, spec.size);
				for (const auto& [value, name] : {std::pair{0, u"Down"}, {1, u"Left"}, {2, u"Right"}, {3, u"Up"}})
					core::EnumRegistry::RegisterRuntimeEnumValue(spec.name, value, name);
			}
			if (!Registry::GetEntry(GLOBAL_SCOPE, std::u16string(spec.name) + u"ToInt"))
				impl::registerEnum(type, ENUM_NODE_SOURCE);
			return type;
		}

		const RegistryEntry& enumNode(const char16_t* format, const EnumUnderTest& spec)
		{
			exposedEnum(spec);
			std::u16string name(format);
			name.replace(name.find(u"{}"), 2, spec.name);
			const RegistryEntry* entry = Registry::GetEntry(GLOBAL_SCOPE, name);
			if (!entry)
				throw std::runtime_error("no node " + sys::narrowString(name));
			return *entry;
		}

		core::Variable enumNodeValue(std::uint8_t type, std::int32_t value) { return core::Variable(core::Enum(value, type).ToView()); }
		core::Variable enumNodeInt(std::int32_t value) { return core::Variable::FromValue(value); }

		std::vector<std::u16string> enumNodeAttributeNames(const Declaration& declaration)
		{
			std::vector<std::u16string> names;
			for (const AttributeDeclaration& attribute : declaration.GetAttributes())
				names.emplace_back(attribute.GetName().Data(), attribute.GetName().Size());
			return names;
		}

		std::vector<std::u16string> enumNodeOutputNames(const Declaration& declaration)
		{
			std::vector<std::u16string> names;
			for (const OutputDeclaration& output : declaration.GetOutput())
				names.emplace_back(output.GetName().Data(), output.GetName().Size());
			return names;
		}
	}

	TEST(EnumNodeProgramTest, EachEnumGetsFourNodesAndBothConversions)
	{
		const core::TypeId intType(core::VariableType::Int), wildcard;
		for (const EnumUnderTest& spec : ENUMS_UNDER_TEST)
		{
			SCOPED_TRACE(sys::narrowString(spec.name));
			const std::uint8_t type = exposedEnum(spec);
			const core::TypeId enumType(core::VariableType::Enum, type);
			const std::u16string name(spec.name);

			const RegistryEntry& toInt = enumNode(u"{}ToInt", spec);
			const RegistryEntry& fromInt = enumNode(u"IntTo{}", spec);
			const RegistryEntry& select = enumNode(u"Select{}", spec);
			const RegistryEntry& switches = enumNode(u"Switch{}", spec);
			for (const RegistryEntry* entry : {&toInt, &fromInt, &select, &switches})
				EXPECT_EQ(entry->GetFilter(), sys::WStringView(ENUM_NODE_SOURCE));

			EXPECT_EQ(Registry::TryGetConversionCommand(enumType, intType), &toInt);
			EXPECT_EQ(Registry::TryGetConversionCommand(intType, enumType), &fromInt);
			// Registered again: the first nodes and conversions stay.
			impl::registerEnum(type, u"Plugin\\Other");
			EXPECT_EQ(Registry::GetEntry(GLOBAL_SCOPE, name + u"ToInt"), &toInt);
			EXPECT_EQ(Registry::TryGetConversionCommand(enumType, intType), &toInt);
			EXPECT_EQ(Registry::TryGetConversionCommand(intType, enumType), &fromInt);

			EXPECT_EQ(toInt.GetTargetType(), TargetType::Const);
			EXPECT_TRUE(toInt.CanBeConstexpr() && fromInt.CanBeConstexpr() && select.CanBeConstexpr());
			EXPECT_EQ(enumNodeAttributeNames(toInt.GetDeclaration()), std::vector<std::u16string>{name});
			EXPECT_EQ(toInt.GetDeclaration().GetAttributes()[0].GetTypeId(), enumType);
			EXPECT_EQ(toInt.GetDeclaration().GetReturn()[0].GetName(), sys::WStringView(u"int"));
			EXPECT_EQ(toInt.GetDeclaration().GetReturn()[0].GetTypeId(), intType);
			EXPECT_EQ(enumNodeAttributeNames(fromInt.GetDeclaration()), std::vector<std::u16string>{u"int"});
			EXPECT_EQ(fromInt.GetDeclaration().GetReturn()[0].GetTypeId(), enumType);

			// Select: one wildcard value pin per enum value, the selector last.
			EXPECT_EQ(enumNodeAttributeNames(select.GetDeclaration()), (std::vector<std::u16string>{u"Down", u"Left", u"Right", u"Up", name}));
			EXPECT_EQ(select.GetDeclaration().GetAttributes()[0].GetTypeId(), wildcard);
			EXPECT_EQ(select.GetDeclaration().GetAttributes()[4].GetTypeId(), enumType);
			EXPECT_EQ(select.GetDeclaration().GetReturn()[0].GetName(), sys::WStringView(u"result"));
			EXPECT_EQ(select.GetTargetType(), TargetType::Const);
			EXPECT_FALSE(select.ImplicitPromotion());
			EXPECT_EQ(select.GetPolymorphicWildcardType(), PolymorphicWildcardType::Both);

			// Switch: one unnamed input, an output per value, the selector.
			EXPECT_EQ(switches.GetTargetType(), TargetType::Default);
			EXPECT_FALSE(switches.CanBeConstexpr());
			ASSERT_EQ(switches.GetDeclaration().GetInput().Size(), 1);
			EXPECT_TRUE(switches.GetDeclaration().GetInput()[0].GetName().IsEmpty());
			EXPECT_EQ(enumNodeOutputNames(switches.GetDeclaration()), (std::vector<std::u16string>{u"Down", u"Left", u"Right", u"Up"}));
			EXPECT_EQ(enumNodeAttributeNames(switches.GetDeclaration()), std::vector<std::u16string>{name});
			EXPECT_EQ(switches.GetDeclaration().GetReturn().Size(), 0);
		}
	}

	TEST(EnumNodeProgramTest, EnumValueNodesFoldAsTheGeneratedCodeComputes)
	{
		for (const EnumUnderTest& spec : ENUMS_UNDER_TEST)
		{
			SCOPED_TRACE(sys::narrowString(spec.name));
			const std::uint8_t type = exposedEnum(spec);
			const core::TypeId enumType(core::VariableType::Enum, type);
			const core::TypeId intType(core::VariableType::Int);
			const struct
			{
				const char* name;
				const char16_t* node;
				std::vector<ChoiceInput> inputs;
				core::TypeId result;
				std::uint32_t value;
			} rows[] = {
				{"ToInt of Right", u"{}ToInt", {fixedInput(enumNodeValue(type, 2))}, intType, 2},
				{"IntTo of 7 (no such value)", u"IntTo{}", {fixedInput(enumNodeInt(7))}, enumType, 7},
				{"Select by Up", u"Select{}",
					{fixedInput(enumNodeInt(10)), fixedInput(enumNodeInt(11)), fixedInput(enumNodeInt(12)), fixedInput(enumNodeInt(13)), fixedInput(enumNodeValue(type, 3))}, intType,
					13},
			};
			for (const auto& row : rows)
			{
				SCOPED_TRACE(row.name);
				const RegistryEntry& entry = enumNode(row.node, spec);
				ChoiceNodeUnit folding(entry, row.inputs, nullptr, row.result);
				const std::optional<core::Variable> folded = folding.Fold();
				ASSERT_TRUE(folded.has_value());
				ASSERT_EQ(folded->GetTypeId(), row.result);
				const std::int32_t foldedValue = row.result == enumType ? folded->ToView().ToEnum().ToInt()
																		 : *static_cast<const std::int32_t*>(folded->GetDataPointer());
				EXPECT_EQ(foldedValue, std::int32_t(row.value));

				// The same inputs known only at run time.
				std::vector<ChoiceInput> late = row.inputs;
				for (ChoiceInput& input : late)
					input.runTime = true;
				ChoiceNodeUnit running(entry, late, nullptr, row.result);
				EXPECT_FALSE(running.Fold().has_value());
				const auto [word, error] = running.Run();
				EXPECT_EQ(error, "");
				EXPECT_EQ(word, row.value);
			}

			// A run-time selector over constant values reads a table; over run-time values it jumps.
			for (const bool constantValues : {true, false})
			{
				std::vector<ChoiceInput> inputs;
				for (const std::int32_t value : {10, 11, 12, 13})
					inputs.push_back(constantValues ? fixedInput(enumNodeInt(value)) : runTimeInput(enumNodeInt(value)));
				inputs.push_back(runTimeInput(enumNodeValue(type, 1)));
				ChoiceNodeUnit select(enumNode(u"Select{}", spec), inputs);
				const auto [word, error] = select.Run();
				EXPECT_EQ(error, "");
				EXPECT_EQ(word, 11u);
				EXPECT_TRUE(select.HasLine("InspectInRange 4"));
				EXPECT_TRUE(select.HasLine(constantValues ? "LoadTableInt" : "JumpTable"));
			}
		}
	}

	// A selector naming no value is reported when folding the Select and
	// when compiling the Switch (which has no default output to fall back on).
	TEST(EnumNodeProgramTest, ASelectorNamingNoValueIsCompileError16)
	{
		const EnumUnderTest& spec = ENUMS_UNDER_TEST[1];
		const std::uint8_t type = exposedEnum(spec);
		for (const std::int32_t selector : {4, -1})
		{
			SCOPED_TRACE(selector);
			const std::string text = "Trying to access invalid slot via index " + std::to_string(selector);
			ChoiceNodeUnit select(enumNode(u"Select{}", spec),
				{fixedInput(enumNodeInt(10)), fixedInput(enumNodeInt(11)), fixedInput(enumNodeInt(12)), fixedInput(enumNodeInt(13)), fixedInput(enumNodeValue(type, selector))});
			EXPECT_FALSE(select.Fold().has_value());
			ASSERT_EQ(select.Messages().size(), 1u);
			EXPECT_EQ(select.Messages()[0].rfind("16 ", 0), 0u);
			EXPECT_NE(select.Messages()[0].find(text), std::string::npos) << select.Messages()[0];
			EXPECT_EQ(select.vMessages[0].GetPin().index, 4);

			enumNode(u"Switch{}", spec);
			SwitchRig rig;
			RuntimeCommand& node = rig.Switch(u"SwitchCompass", {&rig.flow.Marker(1), &rig.flow.Marker(2), nullptr, nullptr},
				core::TypeId(core::VariableType::Enum, type), enumNodeValue(type, selector));
			(void)node;
			EXPECT_EQ(rig.Run({0}), std::vector<std::uint32_t>{0}) << "no output runs";
			ASSERT_EQ(rig.Messages().size(), 1u);
			EXPECT_EQ(rig.Messages()[0].rfind("16 ", 0), 0u);
			EXPECT_NE(rig.Messages()[0].find(text), std::string::npos) << rig.Messages()[0];
			EXPECT_FALSE(rig.HasLine("JumpTable"));
		}
	}

	TEST(EnumNodeProgramTest, EnumSwitchRunsTheOutputOfTheSelector)
	{
		for (const EnumUnderTest& spec : ENUMS_UNDER_TEST)
		{
			SCOPED_TRACE(sys::narrowString(spec.name));
			const std::uint8_t type = exposedEnum(spec);
			const core::TypeId enumType(core::VariableType::Enum, type);
			const std::u16string name = u"Switch" + std::u16string(spec.name);
			enumNode(u"Switch{}", spec);

			SwitchRig table;
			table.Switch(name.c_str(), {&table.flow.Marker(1), nullptr, &table.flow.Marker(3), &table.flow.Marker(4)}, enumType, std::nullopt);
			EXPECT_EQ(table.Run({0, 1, 2, 3}), (std::vector<std::uint32_t>{1, 0, 3, 4}));
			EXPECT_TRUE(table.HasLine("InspectInRange 4"));
			EXPECT_THROW(table.Run({5}), std::runtime_error) << "no default output: an index past the outputs is a script error";

			SwitchRig one;
			one.Switch(name.c_str(), {nullptr, nullptr, &one.flow.Marker(3), nullptr}, enumType, std::nullopt);
			EXPECT_EQ(one.Run({2, 1, 7}), (std::vector<std::uint32_t>{3, 0, 0}));

			SwitchRig none;
			none.Switch(name.c_str(), {nullptr, nullptr, nullptr, nullptr}, enumType, std::nullopt);
			EXPECT_EQ(none.Run({2}), std::vector<std::uint32_t>{0});
			EXPECT_TRUE(none.HasLine("Pop 4"));

			SwitchRig fixed;
			fixed.Switch(name.c_str(), {&fixed.flow.Marker(1), &fixed.flow.Marker(2), nullptr, nullptr}, enumType, enumNodeValue(type, 1));
			EXPECT_EQ(fixed.Run({0}), std::vector<std::uint32_t>{2});
			EXPECT_FALSE(fixed.HasLine("PushIntConst 1"));
		}
	}

	TEST(EnumNodeProgramTest, EnumsTheNodesCannotFullyServe)
	{
		// No registered name, no values: the bare names, a selector-only Select, an output-less Switch.
		const std::uint8_t unnamed = core::TypeSupplier<core::Enum, std::uint8_t>::GenerateNextTypeId();
		EXPECT_EQ(EnumToInt(unnamed).GetDeclaration().GetName(), sys::WStringView(u"ToInt"));
		EXPECT_EQ(IntToEnum(unnamed).GetDeclaration().GetName(), sys::WStringView(u"IntTo"));
		const SelectEnum select(unnamed);
		EXPECT_EQ(select.GetDeclaration().GetName(), sys::WStringView(u"Select"));
		EXPECT_EQ(enumNodeAttributeNames(select.GetDeclaration()), std::vector<std::u16string>{u""});
		const SwitchOnEnum switches(unnamed);
		EXPECT_EQ(switches.GetDeclaration().GetName(), sys::WStringView(u"Switch"));
		EXPECT_EQ(switches.GetDeclaration().GetOutput().Size(), 0);

		// 255 values leave no pin for a Select's selector: the other three nodes and a warning.
		const std::uint8_t crowded = core::EnumRegistry::RegisterRuntimeEnum(u"Crowded", 4);
		for (std::int32_t value = 0; value < 255; ++value)
			core::EnumRegistry::RegisterRuntimeEnumValue(u"Crowded", value, u"V" + sys::widenString(std::to_string(value)));
		vl::test::LogCapture log;
		impl::registerEnum(crowded, ENUM_NODE_SOURCE);
		EXPECT_EQ(log.Messages("EVENT"), std::vector<std::string>{"Warning: Enum 'Crowded' has too many values for a Select node."});
		for (const char16_t* name : {u"CrowdedToInt", u"IntToCrowded", u"SwitchCrowded"})
			EXPECT_NE(Registry::GetEntry(GLOBAL_SCOPE, name), nullptr) << sys::narrowString(name);
		EXPECT_EQ(Registry::GetEntry(GLOBAL_SCOPE, u"SelectCrowded"), nullptr);
		EXPECT_EQ(Registry::GetDeclaration(GLOBAL_SCOPE, u"SwitchCrowded").GetOutput().Size(), 255);
	}
}
