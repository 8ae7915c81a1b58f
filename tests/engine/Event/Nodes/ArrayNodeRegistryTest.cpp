// The array nodes as the registry holds them: place, pins, const-ness, marks,
// return storage and tied attributes; their placement in const units; the
// element types' tables by key.

#include "engine/Event/Binding/CompilerMessageSink.h"
#include "engine/Event/Binding/RuntimeCommand.h"
#include "engine/Event/Binding/ValidityContext.h"
#include "engine/Event/Bytecode/StructBytecodeRegistry.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Nodes/ArrayNodeEntries.h"
#include "engine/Event/Nodes/ForEachLoopData.h"
#include "sdk/System/StringConversion.h"
#include "tests/engine/Event/Bytecode/TypeHelperTestTypes.h"
#include "tests/engine/Event/Compile/CompileContextTestSupport.h"
#include "tests/engine/Event/Nodes/ArrayTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vl::event
{
	namespace
	{
		const ArrayNodeEntry& arrayNode(const char16_t* name)
		{
			const RegistryEntry* entry = Registry::GetEntry(GLOBAL_SCOPE, name);
			if (!entry)
				throw std::runtime_error("no array node " + sys::narrowString(name));
			return dynamic_cast<const ArrayNodeEntry&>(*entry);
		}

		std::vector<std::uint8_t> arrayNodeTiedSlots(const RegistryEntry& entry, std::uint8_t slot)
		{
			std::vector<std::uint8_t> slots;
			for (const std::uint8_t tied : entry.EnumTiedAttributesForReturnSlot(slot))
				slots.push_back(tied);
			return slots;
		}

		void collectArrayNodeMessage(void* user, const CompilerMessage& message)
		{
			static_cast<std::vector<std::string>*>(user)->push_back(sys::narrowString(message.GetText()));
		}
	}

	class ArrayNodeRegistry : public ::testing::Test
	{
	protected:
		void SetUp() override { test::registerArrayBaseTypes(); }
	};

	TEST_F(ArrayNodeRegistry, CatalogueEntriesWithTheirMarks)
	{
		using S = AttributeStorageType;
		struct Node
		{
			const char16_t* name;
			bool isConst;
			bool isConstexpr;
			bool alwaysPromote;
			bool explicitPromotion;
			std::vector<const char*> attributes;
			std::vector<const char*> returns;
			std::vector<S> storage;
		};
		const Node nodes[] = {
			{u"MakeArray", false, true, false, false, {"element{}"}, {"array"}, {S::Value}},
			{u"ClearArray", false, false, false, false, {""}, {}, {}},
			{u"ResizeArray", false, false, false, false, {"array", "size", "elements"}, {}, {}},
			{u"ReserveArray", false, false, false, false, {"array", "capacity"}, {}, {}},
			{u"AppendArrayElement", false, false, false, false, {"array", "element"}, {}, {}},
			{u"AppendArrayElementUnique", false, false, false, false, {"array", "element"}, {"inserted"}, {S::Default}},
			{u"RemoveFirstArrayElement", false, false, false, false, {"array", "element"}, {}, {}},
			{u"PopArrayElement", false, false, false, false, {"array"}, {"element"}, {S::Value}},
			{u"RemoveArrayIndex", false, false, false, false, {"array", "index"}, {"element"}, {S::Value}},
			{u"GetSubArray", true, true, true, true, {"array", "first", "last"}, {"subArray"}, {S::Value}},
			{u"ShuffleArray", true, false, true, true, {"array"}, {"shuffled"}, {S::Value}},
			{u"ShuffleArrayInplace", false, false, false, true, {"array"}, {}, {}},
			{u"ArrayContains", true, true, false, false, {"array", "element"}, {"contains", "index"}, {S::Default, S::Default}},
			{u"ArraySize", true, true, false, false, {"array"}, {"size"}, {S::Default}},
			{u"RandomArrayIndex", true, false, false, false, {"array"}, {"index"}, {S::Default}},
			{u"ArrayMaxIndex", true, true, false, false, {"array"}, {"index"}, {S::Default}},
			{u"IsArrayEmpty", true, true, false, false, {"array"}, {"empty"}, {S::Default}},
			{u"WrapToArrayBounds", true, true, false, false, {"value", "array"}, {"wrapped"}, {S::Default}},
			{u"ClampToArrayBounds", true, true, false, false, {"value", "array"}, {"wrapped"}, {S::Default}},
			// The element readers' storage is the wildcard's: by value for a Float.
			{u"GetArrayElement", true, true, true, false, {"array", "index"}, {"Value"}, {S::Value}},
			{u"GetArrayBack", true, true, true, false, {"array"}, {"Value"}, {S::Value}},
			{u"GetArrayElementOrDefault", true, true, true, false, {"array", "index", "default"}, {"Value"}, {S::Value}},
			{u"SetArrayElement", false, false, false, false, {"array", "index", "element"}, {}, {}},
		};
		RuntimeCommand floatNode{{}, u"Node", 1};
		floatNode.SetLinks({.id = 1, .wildcardType = core::TypeId(core::VariableType::Float)});
		for (const Node& node : nodes)
		{
			SCOPED_TRACE(sys::narrowString(node.name));
			const ArrayNodeEntry& entry = arrayNode(node.name);
			EXPECT_EQ(entry.GetFilter(), sys::WStringView(u"Builtin\\Array"));
			EXPECT_EQ(entry.GetScope(), sys::WStringView(u"Global"));
			EXPECT_EQ(entry.GetBlock(), sys::WStringView(u""));
			EXPECT_EQ(entry.GetIntrinsicType(), IntrinsicType::Intrinsic);
			EXPECT_EQ(entry.IsConst(), node.isConst);
			EXPECT_EQ(entry.GetTargetType(), node.isConst ? TargetType::Const : TargetType::Default);
			EXPECT_EQ(entry.CanBeConstexpr(), node.isConstexpr);
			EXPECT_EQ(entry.AlwaysPromote(), node.alwaysPromote);
			EXPECT_EQ(entry.ImplicitPromotion(), !node.explicitPromotion);
			const Declaration& declaration = entry.GetDeclaration();
			std::vector<std::string> attributes, returns;
			for (const AttributeDeclaration& attribute : declaration.GetAttributes())
				attributes.push_back(sys::narrowString(attribute.GetName()));
			for (const ReturnDeclaration& returned : declaration.GetReturn())
				returns.push_back(sys::narrowString(returned.GetName()));
			EXPECT_EQ(attributes, std::vector<std::string>(node.attributes.begin(), node.attributes.end()));
			EXPECT_EQ(returns, std::vector<std::string>(node.returns.begin(), node.returns.end()));
			EXPECT_EQ(declaration.GetInput().Size(), node.isConst ? 0u : 1u);
			for (std::uint8_t slot = 0; slot < node.storage.size(); ++slot)
				EXPECT_EQ(entry.GetReturnStorageType(floatNode, slot), node.storage[slot]) << int(slot);
		}

		// Arrays the node changes are taken by reference; MakeArray's one input repeats.
		EXPECT_TRUE(arrayNode(u"ClearArray").GetDeclaration().GetAttributes()[0].IsReference());
		EXPECT_FALSE(arrayNode(u"ArraySize").GetDeclaration().GetAttributes()[0].IsReference());
		EXPECT_TRUE(arrayNode(u"MakeArray").GetDeclaration().GetAttributes()[0].Repeat());
		EXPECT_TRUE(arrayNode(u"ShuffleArray").GetDeclaration().GetReturn()[0].GetTypeId().IsArray());

		// Tied returns: the element readers' value lives in the array (or the default).
		EXPECT_EQ(arrayNodeTiedSlots(arrayNode(u"GetArrayElementOrDefault"), 0), (std::vector<std::uint8_t>{0, 2}));
		EXPECT_EQ(arrayNodeTiedSlots(arrayNode(u"GetArrayElementOrDefault"), 1), std::vector<std::uint8_t>{});
		EXPECT_EQ(arrayNodeTiedSlots(arrayNode(u"GetArrayBack"), 0), std::vector<std::uint8_t>{0});
		EXPECT_EQ(arrayNodeTiedSlots(arrayNode(u"MakeArray"), 0), std::vector<std::uint8_t>{});
		EXPECT_EQ(arrayNode(u"GetArrayElement").GetPolymorphicWildcardType(), PolymorphicWildcardType::Reference);
		EXPECT_EQ(arrayNode(u"ArraySize").GetPolymorphicWildcardType(), PolymorphicWildcardType::None);

		// A wildcard reference is stored by reference; other returns of the readers keep the default.
		RuntimeCommand referenced{{.isWildcardReference = true}, u"Node", 2};
		referenced.SetLinks({.id = 2, .wildcardType = core::TypeId(core::VariableType::Float)});
		EXPECT_EQ(arrayNode(u"GetArrayElement").GetReturnStorageType(referenced, 0), S::Reference);
		EXPECT_EQ(arrayNode(u"GetArrayElement").GetReturnStorageType(floatNode, 1), S::Default);

		// The shared routines of the nodes, registered before the nodes that call them.
		const auto order = [](const char* name) { return SymbolRegistry::GetNativeCall(name).order; };
		EXPECT_LT(order(RANDOM_ARRAY_INDEX_NAME), order(WRAP_NAME));
		EXPECT_LT(order(WRAP_NAME), order(CLAMP_NAME));
		ASSERT_NE(SymbolRegistry::TryGetFunctor(CHECK_ARRAY_RANGE_NAME), nullptr);
		EXPECT_LT(order(CLAMP_NAME), SymbolRegistry::GetFunctor(CHECK_ARRAY_RANGE_NAME).order);
		EXPECT_EQ(arrayNode(u"GetArrayElement").GetRangeCheckFunctor().Data(), SymbolRegistry::GetFunctor(CHECK_ARRAY_RANGE_NAME).name.Data());
	}

	TEST_F(ArrayNodeRegistry, CatalogueOrderWithTheLoops)
	{
		Registry::Clear();
		std::vector<std::string> filed;
		impl::registerArrayNodes([&](const RegistryEntry& entry) { filed.push_back(sys::narrowString(entry.GetName())); });
		const std::vector<std::string> catalogue = {"MakeArray", "ClearArray", "ResizeArray", "ReserveArray", "AppendArrayElement",
			"AppendArrayElementUnique", "RemoveFirstArrayElement", "PopArrayElement", "RemoveArrayIndex", "GetSubArray", "ShuffleArray",
			"ShuffleArrayInplace", "ArrayContains", "ForEachLoop", "ParallelForEachLoop", "ArraySize", "RandomArrayIndex", "ArrayMaxIndex",
			"IsArrayEmpty", "WrapToArrayBounds", "ClampToArrayBounds", "GetArrayElement", "GetArrayBack", "GetArrayElementOrDefault",
			"SetArrayElement"};
		EXPECT_EQ(filed, catalogue);

		RuntimeCommand intNode{{}, u"Node", 1};
		intNode.SetLinks({.id = 1, .wildcardType = core::TypeId(core::VariableType::Int)});
		RuntimeCommand referenced{{.isWildcardReference = true}, u"Node", 2};
		referenced.SetLinks({.id = 2, .wildcardType = core::TypeId(core::VariableType::Int)});
		for (const char16_t* name : {u"ForEachLoop", u"ParallelForEachLoop"})
		{
			SCOPED_TRACE(sys::narrowString(name));
			const bool parallel = name == std::u16string_view(u"ParallelForEachLoop");
			const RegistryEntry& entry = *Registry::GetEntry(GLOBAL_SCOPE, name);
			EXPECT_EQ(entry.GetFilter(), sys::WStringView(u"Builtin\\Array"));
			EXPECT_EQ(entry.GetTargetType(), TargetType::Default);
			EXPECT_EQ(entry.GetIntrinsicType(), IntrinsicType::Intrinsic);
			EXPECT_FALSE(entry.CanBeConstexpr());
			const Declaration& declaration = entry.GetDeclaration();
			ASSERT_EQ(declaration.GetAttributes().Size(), 1u);
			EXPECT_EQ(declaration.GetAttributes()[0].GetName(), sys::WStringView(u"items"));
			EXPECT_TRUE(declaration.GetAttributes()[0].GetTypeId().IsArray());
			ASSERT_EQ(declaration.GetReturn().Size(), 2u);
			EXPECT_EQ(declaration.GetReturn()[0].GetName(), sys::WStringView(u"Item"));
			EXPECT_EQ(declaration.GetReturn()[1].GetName(), sys::WStringView(u"Index"));
			EXPECT_EQ(declaration.GetReturn()[1].GetTypeId(), core::TypeId(core::VariableType::Int));
			EXPECT_EQ(declaration.GetInput().Size(), 2u);
			EXPECT_EQ(declaration.GetOutput().Size(), 2u);

			EXPECT_EQ(static_cast<int>(entry.CheckScopedCommand(intNode)), parallel ? 3 : 2);
			EXPECT_TRUE(entry.CheckIsScopedOutputSlot({&intNode, 0}));
			EXPECT_FALSE(entry.CheckIsScopedOutputSlot({&intNode, 1}));
			EXPECT_TRUE(entry.CheckIsConditionalOutputSlot({&intNode, 0}));
			EXPECT_EQ(entry.CheckIsParallelOutputSlot({&intNode, 0}), parallel);
			EXPECT_FALSE(entry.CheckIsParallelOutputSlot({&intNode, 1}));
			// Item is conditional only as a reference into the array; Index never.
			EXPECT_FALSE(entry.CheckIsConditionalReturnSlot({&intNode, 0}));
			EXPECT_TRUE(entry.CheckIsConditionalReturnSlot({&referenced, 0}));
			EXPECT_FALSE(entry.CheckIsConditionalReturnSlot({&referenced, 1}));
			EXPECT_EQ(arrayNodeTiedSlots(entry, 0), std::vector<std::uint8_t>{0});
			EXPECT_EQ(arrayNodeTiedSlots(entry, 1), std::vector<std::uint8_t>{});
			EXPECT_EQ(entry.GetReturnStorageType(intNode, 0), AttributeStorageType::Value);
			EXPECT_EQ(entry.GetReturnStorageType(referenced, 0), AttributeStorageType::Reference);
			EXPECT_EQ(entry.GetReturnStorageType(intNode, 1), AttributeStorageType::Default);

			const sys::Pointer<BaseCommandData> data = entry.CreateData();
			ASSERT_NE(data.Get(), nullptr);
			EXPECT_EQ(data->GetDynamicType(), ForEachLoopData::GetStaticType());
			EXPECT_FALSE(static_cast<const ForEachLoopData&>(*data).m_reverse);
		}
	}

	TEST_F(ArrayNodeRegistry, OnlyConstNodesStandInConstUnits)
	{
		test::QueryClass world;
		const char16_t* const constNodes[] = {u"GetSubArray", u"ShuffleArray", u"ArrayContains", u"ArraySize", u"RandomArrayIndex", u"ArrayMaxIndex",
			u"IsArrayEmpty", u"WrapToArrayBounds", u"ClampToArrayBounds", u"GetArrayElement", u"GetArrayBack", u"GetArrayElementOrDefault"};
		const char16_t* const changingNodes[] = {u"MakeArray", u"ClearArray", u"ResizeArray", u"ReserveArray", u"AppendArrayElement",
			u"AppendArrayElementUnique", u"RemoveFirstArrayElement", u"PopArrayElement", u"RemoveArrayIndex", u"ShuffleArrayInplace",
			u"SetArrayElement"};
		const auto messagesInConstUnit = [&](const char16_t* name) {
			std::vector<std::string> texts;
			CompilerMessageSink messages(CompilerMessageContext::ForClass(world.instance));
			messages.SetCallback(&texts, &collectArrayNodeMessage);
			const RuntimeCommand node{{}, name, 9};
			ValidityContext constUnit(messages, world.instance, nullptr, nullptr, node, true, true);
			arrayNode(name).CheckIsValidAt(constUnit);
			ValidityContext staticUnit(messages, world.instance, nullptr, nullptr, node, true, false);
			arrayNode(name).CheckIsValidAt(staticUnit);
			return texts;
		};
		for (const char16_t* name : constNodes)
			EXPECT_EQ(messagesInConstUnit(name), std::vector<std::string>{}) << sys::narrowString(name);
		for (const char16_t* name : changingNodes)
		{
			const std::vector<std::string> texts = messagesInConstUnit(name);
			ASSERT_EQ(texts.size(), 1u) << sys::narrowString(name);
			EXPECT_NE(texts[0].find("Command is not const."), std::string::npos) << texts[0];
		}
	}

	TEST_F(ArrayNodeRegistry, ElementTypesFindTheirTablesByKey)
	{
		using core::TypeId;
		using core::VariableType;
		const vl::test::HelperTypes& types = vl::test::helperTypes();
		// Stack structs of 4 and 8 bytes, and one of 8 bytes held by reference.
		const auto registerKeyStruct = [](std::uint8_t index, std::uint8_t size, bool onStack) {
			StructBytecodeRegistry::Entry entry;
			entry.m_name = u"ArrayKeyStruct";
			entry.m_size = size;
			entry.m_canStoreOnStack = onStack ? 1 : 0;
			StructBytecodeRegistry::Register(index, entry);
		};
		registerKeyStruct(201, 4, true);
		registerKeyStruct(202, 8, true);
		registerKeyStruct(203, 8, false);
		struct Case
		{
			const char* what;
			TypeId element;
			TypeId key;
		};
		const Case cases[] = {
			{"1-byte enum", TypeId(VariableType::Enum, types.direction), TypeId(VariableType::Byte)},
			{"4-byte enum", TypeId(VariableType::Enum, types.level4), TypeId(VariableType::Int)},
			{"1-byte stack struct", TypeId(VariableType::Struct, types.flag1), TypeId(VariableType::Byte)},
			{"4-byte stack struct", TypeId(VariableType::Struct, 201), TypeId(VariableType::Int)},
			{"8-byte stack struct", TypeId(VariableType::Struct, 202), TypeId(VariableType::Int, 1)},
			{"12-byte stack struct", TypeId(VariableType::Struct, types.triple12), TypeId(VariableType::Int, 2)},
			{"struct by reference", TypeId(VariableType::Struct, 203), TypeId(VariableType::Struct, 203)},
			{"plain object", TypeId(VariableType::Object, types.unkeyed, false, 5), TypeId(VariableType::Object)},
			{"counted object", TypeId(VariableType::Object, types.refCounted, false, 5), TypeId(VariableType::Object, types.refCounted)},
			{"String", TypeId(VariableType::String), TypeId(VariableType::String)},
		};
		for (const Case& row : cases)
		{
			SCOPED_TRACE(row.what);
			EXPECT_EQ(BaseArrayInstrinsicLibrary::GetFunctionsKey(row.element), row.key);
		}
		EXPECT_EQ(BaseArrayInstrinsicLibrary::GetFunctions(TypeId(VariableType::Struct, 202))->makeArray, sys::StringView("MakeArray<Dword>"));
		EXPECT_EQ(BaseArrayInstrinsicLibrary::GetFunctions(TypeId(VariableType::Enum, types.direction))->popElement, sys::StringView("PopArrayElement<Byte>"));
		EXPECT_EQ(BaseArrayInstrinsicLibrary::GetFunctions(TypeId(VariableType::Object, types.unkeyed))->clearArray, sys::StringView("ClearArray<Object>"));
		EXPECT_EQ(BaseArrayInstrinsicLibrary::GetFunctions(TypeId(VariableType::Struct, 203)), nullptr);

		// A second table for a filed key leaves the first.
		BaseArrayInstrinsicLibrary::Functions other;
		other.makeArray = "MakeArray<Other>";
		EXPECT_FALSE(BaseArrayInstrinsicLibrary::InsertFunctions(TypeId(VariableType::Int), other));
		EXPECT_EQ(BaseArrayInstrinsicLibrary::GetFunctions(TypeId(VariableType::Int))->makeArray, sys::StringView("MakeArray<Int>"));
	}
}

namespace vl::event
{
	// An engine's shutdown clears the script registry; the next engine's set-up must file the nodes again.
	TEST_F(ArrayNodeRegistry, NodesAreFiledAgainAfterTheRegistryIsCleared)
	{
		Registry::Clear();
		ASSERT_EQ(Registry::GetEntry(GLOBAL_SCOPE, u"ClearArray"), nullptr);
		registerArrayIntrinsics();
		EXPECT_NE(Registry::GetEntry(GLOBAL_SCOPE, u"ClearArray"), nullptr);
		EXPECT_NE(Registry::GetEntry(GLOBAL_SCOPE, u"MakeArray"), nullptr);
	}
}
