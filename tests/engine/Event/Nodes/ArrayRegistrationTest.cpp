// Registering the base element types: symbol names, their tables by element
// key, the natives' stack effects and the ForEach loop data.

#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "engine/Event/Model/CommandData.h"
#include "tests/engine/Event/Nodes/ArrayTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace vl::event
{
	TEST(ArrayRegistration, BaseTypesTablesAndNames)
	{
		test::registerArrayBaseTypes();
		using core::TypeId;
		using core::VariableType;
		struct TableCase
		{
			TypeId key;
			const char* typeName;
			std::uint32_t elementSlot;
		};
		const TableCase cases[] = {
			{TypeId(VariableType::Int), "Int", 4},
			{TypeId(VariableType::Float), "Float", 4},
			{TypeId(VariableType::Byte), "Byte", 4},
			{TypeId(VariableType::Bool), "Bool", 4},
			{TypeId(VariableType::String), "String", 8},
			{TypeId(VariableType::Object), "Object", 8},
			{TypeId(VariableType::Int, 1), "Dword", 8},
			{TypeId(VariableType::Int, 2), "Qword", 16},
		};
		for (const TableCase& table : cases)
		{
			SCOPED_TRACE(table.typeName);
			const BaseArrayInstrinsicLibrary::Functions* functions = BaseArrayInstrinsicLibrary::GetFunctions(table.key);
			ASSERT_NE(functions, nullptr);
			const std::string type = table.typeName;
			struct NativeSlot
			{
				sys::StringView name;
				const char* operation;
				std::uint32_t popped;
				std::uint32_t pushed;
			};
			const std::uint32_t slot = table.elementSlot;
			const NativeSlot natives[] = {
				{functions->clearArray, "ClearArray", 8, 0},
				{functions->resizeArray, "ResizeArray", 12 + slot, 0},
				{functions->reserveArray, "ReserveArray", 12, 0},
				{functions->appendElement, "AppendArrayElement", 8 + slot, 0},
				{functions->removeFirstElement, "RemoveFirstArrayElement", 8 + slot, 0},
				{functions->containsFull, "ArrayContainsFull", 8 + slot, 8},
				{functions->containsFullReverse, "ArrayContainsFullReverse", 8 + slot, 8},
				{functions->containsValid, "ArrayContainsValid", 8 + slot, 4},
				{functions->containsIndex, "ArrayContainsIndex", 8 + slot, 4},
				{functions->shuffleArrayInplace, "ShuffleArrayInplace", 8, 0},
			};
			for (const NativeSlot& native : natives)
			{
				EXPECT_EQ(native.name, sys::StringView(std::string(native.operation) + "<" + type + ">"));
				const SymbolRegistry::NativeCallEntry* entry = SymbolRegistry::TryGetNativeCall(native.name);
				ASSERT_NE(entry, nullptr) << native.operation;
				EXPECT_TRUE(entry->hasStackEffect);
				EXPECT_EQ(entry->popped, native.popped) << native.operation;
				EXPECT_EQ(entry->pushed, native.pushed) << native.operation;
			}
		}
		EXPECT_EQ(SymbolRegistry::GetNativeCall("ClearArray<Int>").function, &ArrayIntrinsicLibrary<std::int32_t>::ClearArray);
		EXPECT_EQ(SymbolRegistry::GetNativeCall("ArrayContainsFullReverse<Qword>").function, &ArrayIntrinsicLibrary<uint128_t>::ContainsFullReverse);
		EXPECT_EQ(BaseArrayInstrinsicLibrary::GetFunctions(TypeId(VariableType::Int, 3)), nullptr);
		EXPECT_EQ(BaseArrayInstrinsicLibrary::GetFunctions(TypeId(VariableType::Int, core::NO_SPECIFIC_TYPE, true)), nullptr);

		for (const char* name : {WRAP_NAME, CLAMP_NAME, RANDOM_ARRAY_INDEX_NAME})
			EXPECT_TRUE(SymbolRegistry::IsNativeCallRegistered(name)) << name;
		EXPECT_EQ(SymbolRegistry::GetNativeCall(WRAP_NAME).popped, 12u);
		EXPECT_EQ(SymbolRegistry::GetNativeCall(RANDOM_ARRAY_INDEX_NAME).pushed, 4u);

		// The first table of a key stays.
		BaseArrayInstrinsicLibrary::Functions other;
		other.clearArray = "Other";
		EXPECT_FALSE(BaseArrayInstrinsicLibrary::InsertFunctions(TypeId(VariableType::Int), other));
		EXPECT_EQ(BaseArrayInstrinsicLibrary::GetFunctions(TypeId(VariableType::Int))->clearArray, sys::StringView("ClearArray<Int>"));

		const CommandDataDeclaration* loopData = CommandDataRegistry::TryGetDeclaration(u"ForEachLoopData");
		ASSERT_NE(loopData, nullptr);
		ASSERT_EQ(loopData->GetEntries().Size(), 1u);
		EXPECT_EQ(loopData->GetEntries()[0].GetName(), sys::WStringView(u"Reverse"));
	}
}
