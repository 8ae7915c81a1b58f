// The array element code writer: which instructions each of its pieces
// writes for String and Int arrays, and the array type it stores with.

#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Bytecode/BytecodeTypeGenerator.h"
#include "engine/Event/Nodes/ArrayBytecodeGenerator.h"
#include "tests/engine/Event/Bytecode/GeneratorTestSupport.h"
#include "tests/engine/Event/Nodes/ArrayTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace vl::event
{
	namespace
	{
		std::vector<std::string> arrayWriterCode(core::TypeId arrayType, const std::function<void(const ArrayBytecodeGenerator&)>& write)
		{
			BytecodeGenerator generator;
			const ArrayBytecodeGenerator array{&generator, arrayType.AsSingle()};
			write(array);
			return vl::test::compactCode(generator.GetInstructions(), 0);
		}
	}

	TEST(ArrayElementWriter, PiecesByElementType)
	{
		test::registerArrayBaseTypes();
		BytecodeTypeGenerator::Init();
		const core::TypeId strings(core::VariableType::String, core::NO_SPECIFIC_TYPE, true);
		const core::TypeId ints(core::VariableType::Int, core::NO_SPECIFIC_TYPE, true);
		const LocalLocation slot(16, 0, LocalLocation::FIXED);
		using Lines = std::vector<std::string>;
		struct Case
		{
			const char* what;
			core::TypeId type;
			std::function<void(const ArrayBytecodeGenerator&)> write;
			Lines code;
		};
		const Case cases[] = {
			{"string element by reference", strings, [](const ArrayBytecodeGenerator& array) { array.WriteLoadElement(true); }, {"LoadArrayAsRef 32"}},
			{"string element address", strings, [](const ArrayBytecodeGenerator& array) { array.WriteLoadElementAddress(); }, {"LoadArrayAsRef 32"}},
			{"int element by reference", ints, [](const ArrayBytecodeGenerator& array) { array.WriteLoadElement(true); }, {"LoadArrayAsRef 4"}},
			{"int element address", ints, [](const ArrayBytecodeGenerator& array) { array.WriteLoadElementAddress(); }, {"LoadArrayAsRef 4"}},
			{"int element value", ints, [](const ArrayBytecodeGenerator& array) { array.WriteLoadElement(); }, {"LoadArrayWord"}},
			{"int element store", ints, [](const ArrayBytecodeGenerator& array) { array.WriteStoreElement(); }, {"StoreArrayWord"}},
			{"string element store", strings, [](const ArrayBytecodeGenerator& array) { array.WriteStoreElement(); }, {"StoreArrayString"}},
			{"local holding a reference", ints, [&](const ArrayBytecodeGenerator& array) { array.WriteLoadLocalArray(slot, true); }, {"LoadDword %rbp-16"}},
			{"local holding the array", ints, [&](const ArrayBytecodeGenerator& array) { array.WriteLoadLocalArray(slot, false); }, {"LoadAsRef %rbp-16"}},
			{"size through a reference", ints, [&](const ArrayBytecodeGenerator& array) { array.WriteLoadLocalArraySize(slot, true); },
				{"LoadDword %rbp-16", "LoadArraySize"}},
			{"size of a held array", strings, [&](const ArrayBytecodeGenerator& array) { array.WriteLoadLocalArraySize(slot, false); },
				{"LoadAsRef %rbp-16", "LoadArraySize"}},
			{"array variable", ints, [&](const ArrayBytecodeGenerator& array) { array.WriteInitArray(TargetVariableLocation(slot)); }, {"InitQword %rbp-16"}},
		};
		for (const Case& row : cases)
		{
			SCOPED_TRACE(row.what);
			EXPECT_EQ(arrayWriterCode(row.type, row.write), row.code);
		}
		// The whole array is stored with the array type rebuilt from the element: the Int array's functor.
		const Lines stored = arrayWriterCode(ints, [](const ArrayBytecodeGenerator& array) {
			EXPECT_EQ(array.GetArrayType(), core::TypeId(core::VariableType::Int, core::NO_SPECIFIC_TYPE, true));
			array.WriteStoreArray(TargetLocation(ThisLocation{8}), true);
		});
		EXPECT_TRUE(std::any_of(stored.begin(), stored.end(), [](const std::string& line) { return line.find("StoreArray<Int>") != std::string::npos; }))
			<< ::testing::PrintToString(stored);
	}
}
