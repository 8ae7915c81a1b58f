#include "CompileContextTestSupport.h"

#include "engine/Core/Object.h"
#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Bytecode/StaticVariableOffset.h"
#include "engine/Event/Compile/BaseCompilationContext.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

namespace vl::event::test
{
	namespace
	{
		struct ContextGadget
		{
			std::uint16_t subType = 0;
			std::uint16_t GetDynamicSubType() const { return subType; }
		};

		core::TypeId gadgetType()
		{
			using Helper = core::ObjectHelper<ContextGadget>;
			if (!Helper::IsRegistered())
			{
				Helper::Register();
				Helper::SetSelfObject(sys::Pointer<ContextGadget>(new ContextGadget{99}));
			}
			return core::TypeId(core::VariableType::Object, Helper::GetStaticType());
		}
	}

	TEST(BaseCompilationContextTest, AnswersAboutTheCommandItsPinsAndItsPlace)
	{
		QueryClass world;
		StorageQueryEntry entry;
		const core::TypeId intType(core::VariableType::Int), stringType(core::VariableType::String);
		entry.attributeAccess[1] = AttributeStorageType::Reference;
		entry.attributeAccess[2] = AttributeStorageType::Value;
		entry.returnStorage[1] = AttributeStorageType::Reference;
		entry.returnStorage[2] = AttributeStorageType::Value;

		// Attributes 0 to 5 go through the three steps of the access rule; 6 to 8 are object pins.
		const RuntimeDeclaration runtimeDeclaration(
			{queryAttribute(intType, true), queryAttribute(intType), queryAttribute(stringType), queryAttribute(intType), queryAttribute(intType),
				queryAttribute(intType), queryAttribute(gadgetType()), queryAttribute(gadgetType()), queryAttribute(gadgetType())},
			{queryReturn(intType, core::NO_SUB_TYPE, true), queryReturn(intType), queryReturn(stringType, core::NO_SUB_TYPE, true)});
		const RuntimeDeclaration fullDeclaration({queryAttribute(intType), queryAttribute(intType), queryAttribute(stringType),
													 queryAttribute(stringType), queryAttribute(core::TypeId()), queryAttribute(intType)},
			{});
		const RuntimeDeclaration producerDeclaration({}, {queryReturn(intType), queryReturn(gadgetType(), 42)});

		const CommandDataDeclaration declared(u"Walk", {}, false, false), other(u"Run", {}, false, false);
		const DeclaredQueryData commandData(declared), methodData(declared), foreignData(other);

		RuntimeCommand producer({}, u"Make", 1);
		producer.SetLinks({.id = 0, .entry = &entry, .declaration = &producerDeclaration, .fullDeclaration = &producerDeclaration});
		ContextGadget otherGadget{17};
		void* selfSlot = core::ObjectHelper<ContextGadget>::GetSelfObject();
		void* otherSlot = &otherGadget;
		RuntimeCommand command({}, u"Use", 2);
		command.SetLinks({.id = 1,
			.entry = &entry,
			.data = &commandData,
			.declaration = &runtimeDeclaration,
			.fullDeclaration = &fullDeclaration,
			.vAttributeValues = std::vector<core::ConstVariableView>(9, core::ConstVariableView(&otherSlot, gadgetType())),
			.vReturnTargets = {{}, {}, {}, {}, {}, {}, {&producer, 1, 0xFF}},
			.vOutputTargets = {{}, {}}});
		RuntimeCommand selfUser({}, u"Self", 3);
		selfUser.SetLinks({.id = 2,
			.entry = &entry,
			.declaration = &runtimeDeclaration,
			.fullDeclaration = &fullDeclaration,
			.vAttributeValues = {core::ConstVariableView(&selfSlot, gadgetType())},
			.vOutputTargets = {{}, {&producer, 0}}});
		RuntimeCommand noOutputs({}, u"End", 4);
		noOutputs.SetLinks({.id = 3, .entry = &entry, .declaration = &runtimeDeclaration, .fullDeclaration = &fullDeclaration});

		const BaseOutputCompilationContext outside(command, world.mainUnit, world.instance, nullptr, nullptr);
		const BaseOutputCompilationContext overriding(command, world.mainUnit, world.instance, nullptr, &methodData);
		const BaseOutputCompilationContext foreign(command, world.mainUnit, world.instance, nullptr, &foreignData);
		const BaseOutputCompilationContext statics(command, world.staticUnit, world.instance, nullptr, nullptr);
		const BaseOutputCompilationContext self(selfUser, world.mainUnit, world.instance, nullptr, nullptr);
		const BaseOutputCompilationContext ending(noOutputs, world.mainUnit, world.instance, nullptr, nullptr);

		struct Case
		{
			const char* what;
			std::uint64_t actual;
			std::uint64_t expected;
		};
		const auto address = [](const void* pointer) { return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(pointer)); };
		const Case cases[] = {
			{"command data outside a method", address(outside.GetCommandData()), address(&commandData)},
			{"command data in a method of the same declaration", address(overriding.GetCommandData()), address(&methodData)},
			{"command data in a method of another declaration", address(foreign.GetCommandData()), address(&commandData)},
			{"raw data in a method", address(overriding.GetRawCommandData()), address(&commandData)},
			{"no outputs", ending.IsAnyOutputConnected(), false},
			{"no connected output", outside.IsAnyOutputConnected(), false},
			{"second output connected", self.IsAnyOutputConnected(), true},
			{"section outside the static unit", address(outside.GetSectionIfStatic()), 0},
			{"section of the static unit", address(statics.GetSectionIfStatic()), address(&world.section)},
			{"static flag", statics.IsStatic(), true},
			{"by-reference pin", outside.IsAttributeAccessedAsRef(0), true},
			{"node type says reference", outside.IsAttributeAccessedAsRef(1), true},
			{"node type says value", outside.IsAttributeAccessedAsRef(2), false},
			{"left to a string type", outside.IsAttributeAccessedAsRef(3), true},
			{"left to the empty type", outside.IsAttributeAccessedAsRef(4), false},
			{"left to an int type", outside.IsAttributeAccessedAsRef(5), false},
			{"sub-type of a connected return", outside.QueryConnectedAttributeSubType(6), 42},
			{"sub-type of the self constant", self.QueryConnectedAttributeSubType(0), 3},
			{"sub-type of another object constant", outside.QueryConnectedAttributeSubType(7), 17},
			{"return stored by its declaration", outside.QueryStoreReturnAsReference(0), true},
			{"return stored by reference by the node type", outside.QueryStoreReturnAsReference(1), true},
			{"return stored by value by the node type", outside.QueryStoreReturnAsReference(2), false},
			{"attribute connected", outside.IsAttributeConnected(6), true},
			{"attribute not connected", outside.IsAttributeConnected(7), false},
			{"a command that is not constant calls", outside.IsCallCommand(), true},
		};
		for (const Case& c : cases)
			EXPECT_EQ(c.actual, c.expected) << c.what;
		EXPECT_TRUE(outside.IsCurrentInstance(world.instance));
		EXPECT_EQ(outside.GetLocalAttributeType(1), LocalVariableType::MakeReference(intType));
		EXPECT_EQ(outside.GetLocalAttributeType(2), LocalVariableType(stringType));

		// A promoted slot is a member of the object, but a static variable for the static unit.
		const StaticVariableOffset counter(world.section, 16, u"Counter");
		world.instance.m_vPromotedVariables.push_back({24, &counter});
		world.instance.m_vPromotedDelegates.push_back({40, &counter});
		EXPECT_EQ(outside.GetPromotedVariableLocation(0), TargetLocation(ThisLocation{24}));
		EXPECT_EQ(statics.GetPromotedVariableLocation(0), TargetLocation(StaticLocation{&counter, 0}));
		EXPECT_EQ(outside.GetPromotedDelegateLocation(0), TargetLocation(ThisLocation{40}));
		EXPECT_EQ(outside.GetOwnerType().GetSubType(), 3u);
	}

	TEST(BaseCompilationContextTest, GeneratorsOverTheUnitsGenerator)
	{
		const RuntimeDeclaration none;
		RuntimeCommand command({}, u"Wild", 5);
		command.SetLinks({.declaration = &none, .fullDeclaration = &none, .wildcardType = core::TypeId(core::VariableType::Float)});
		BytecodeGenerator written;
		BytecodeGenerator* generator = &written;
		const BaseGeneratorCompilationContext context(command, written);
		const ArrayBytecodeGenerator arrays = context.ArrayGenerator(core::TypeId(core::VariableType::Int, core::NO_SPECIFIC_TYPE, true));
		EXPECT_EQ(arrays.generator, generator);
		EXPECT_EQ(arrays.elementType, core::TypeId(core::VariableType::Int));
		EXPECT_EQ(context.WildcardGenerator().GetTypeId(), core::TypeId(core::VariableType::Float));
	}

	TEST(BaseCompilationContextTest, BrokenSourceOfADeclarationSlot)
	{
		impl::BrokenDeclarationBase declared;
		EXPECT_EQ(declared.GetSourceSlot(5), 5u);
		declared.SetBrokenSource({BrokenSourceData::NONE, 2});
		EXPECT_EQ(declared.GetSourceSlot(5), 2u);
		EXPECT_FALSE(declared.IsBroken());

		declared.SetBrokenSource({8, 1});
		impl::BrokenDeclarationBase moved(std::move(declared));
		EXPECT_TRUE(moved.IsBroken());
		EXPECT_EQ(moved.GetBrokenSource(), (BrokenSourceData{8, 1}));
		EXPECT_EQ(declared.GetBrokenSource(), (BrokenSourceData{255, 255}));
	}
}
