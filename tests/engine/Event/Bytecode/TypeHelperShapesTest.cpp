// What the type helpers write: the instructions chosen per kind and size,
// the symbols their initialisation registers, and saved calls that name
// enum, object and struct types.

#include "tests/engine/Event/Binding/FunctorTestSupport.h"
#include "tests/engine/Event/Bytecode/TypeHelperTestTypes.h"

#include "engine/Core/Variable.h"
#include "engine/Core/VariableView.h"
#include "engine/Event/Bytecode/BytecodeFormatStream.h"
#include "engine/Event/Bytecode/BytecodeTypeGenerator.h"
#include "engine/Event/Bytecode/Instructions.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "sdk/File/FileException.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace vl::event
{
	namespace
	{
		using namespace std::string_literals;
		using core::TypeId;
		using core::VariableType;

		const LocalLocation s_shapeLocal(32, 0, LocalLocation::FIXED);

		std::string shapeListing(const InstructionList& list)
		{
			BytecodeFormatStream listing;
			for (const auto& instruction : list)
				instruction->Format(listing);
			return listing.Format();
		}

		// The names of the instructions written.
		std::vector<std::string> shapeNames(const std::function<void(BytecodeGenerator&)>& write)
		{
			BytecodeGenerator generator;
			write(generator);
			std::vector<std::string> names;
			for (const auto& instruction : generator.GetInstructions())
			{
				BytecodeFormatStream line;
				instruction->Format(line);
				const std::string text = line.Format();
				const std::size_t start = text.find_first_not_of('\t');
				names.push_back(text.substr(start, text.find_first_of(" \n", start) - start));
			}
			return names;
		}

		using ShapeNames = std::vector<std::string>;
	}

	TEST(TypeHelperShapes, InitRegistersEveryMembersSymbols)
	{
		vl::test::helperTypes();
		const char* functors[] = {
			"StoreArray<Int>", "CopyArray<Int>", "~Array<Int>", "IntToString", "StoreArray<Float>", "CopyArray<Float>", "~Array<Float>", "FloatToString",
			"StoreArray<Byte>", "CopyArray<Byte>", "~Array<Byte>", "ByteToString", "StoreArray<Bool>", "CopyArray<Bool>", "~Array<Bool>", "BoolToString",
			"BoolToDisplayString", "StoreArray<String>", "CopyArray<String>", "~Array<String>", "StringToDisplayString", "StoreArray<Object>",
			"CopyArray<Object>", "~Array<Object>", "EqualsArray_Custom", "NotEqualsArray_Custom", "ObjectToString", "ObjectToDisplayString",
			"ObjectUndefinedToString", "ObjectUndefinedToDisplayString", "Struct_RefToString", "Struct_ByteToString", "Struct_WordToString",
			"Struct_DwordToString", "Struct_QwordToString", "EnumToDisplayString",
			// Arrays of every registered struct.
			"StoreArray<HelperTriple12>", "CopyArray<HelperTriple12>", "~Array<HelperTriple12>"};
		for (const char* name : functors)
			EXPECT_TRUE(SymbolRegistry::IsFunctorRegistered(name)) << name;
		const char* natives[] = {"EqualsArray<Int>",	 "NotEqualsArray<Int>",	   "EqualsArray<Float>",  "NotEqualsArray<Float>",
								 "EqualsArray<Byte>",	 "NotEqualsArray<Byte>",   "EqualsArray<Bool>",	  "NotEqualsArray<Bool>",
								 "EqualsArray<String>",	 "NotEqualsArray<String>", "EqualsArray<Object>", "NotEqualsArray<Object>",
								 "EqualsArray<HelperTriple12>"};
		for (const char* name : natives)
		{
			EXPECT_TRUE(SymbolRegistry::IsNativeCallRegistered(name)) << name;
			EXPECT_FALSE(SymbolRegistry::IsFunctorRegistered(name)) << name;
		}
		// Texts of the kinds that have no functor of their own are not registered.
		EXPECT_FALSE(SymbolRegistry::IsFunctorRegistered("StringToString"));
		EXPECT_FALSE(SymbolRegistry::IsFunctorRegistered("EnumToString"));
		EXPECT_FALSE(SymbolRegistry::IsFunctorRegistered("ByteToDisplayString"));
	}

	TEST(TypeHelperShapes, InitRegistersTheKindsInOrder)
	{
		vl::test::helperTypes();
		// Natives and functors share one registration count.
		const auto order = [](const std::string& name) -> std::uint64_t
		{
			if (const SymbolRegistry::FunctorEntry* functor = SymbolRegistry::TryGetFunctor(name))
				return functor->order;
			const SymbolRegistry::NativeCallEntry* native = SymbolRegistry::TryGetNativeCall(name);
			return native ? native->order : 0;
		};
		const auto arrays = [](const std::string& element)
		{
			return std::vector<std::string>{"StoreArray<" + element + ">", "CopyArray<" + element + ">", "~Array<" + element + ">",
											"EqualsArray<" + element + ">", "NotEqualsArray<" + element + ">"};
		};
		const auto with = [](std::vector<std::string> names, std::vector<std::string> more)
		{
			names.insert(names.end(), more.begin(), more.end());
			return names;
		};
		const std::vector<std::string> kinds[] = {
			with(arrays("Int"), {"IntToString"}),
			with(arrays("Float"), {"FloatToString"}),
			with(arrays("Byte"), {"ByteToString"}),
			with(arrays("Bool"), {"BoolToString", "BoolToDisplayString"}),
			with(arrays("String"), {"StringToDisplayString"}),
			with(arrays("Object"), {"EqualsArray_Custom", "NotEqualsArray_Custom", "ObjectToString", "ObjectToDisplayString", "ObjectUndefinedToString",
									"ObjectUndefinedToDisplayString"}),
			{"Struct_RefToString", "Struct_ByteToString", "Struct_WordToString", "Struct_DwordToString", "Struct_QwordToString"},
			{"EnumToDisplayString"}};
		std::uint64_t previousLast = 0;
		for (const std::vector<std::string>& kind : kinds)
		{
			std::uint64_t first = UINT64_MAX, last = 0;
			for (const std::string& name : kind)
			{
				const std::uint64_t place = order(name);
				EXPECT_NE(place, 0u) << name;
				first = std::min(first, place);
				last = std::max(last, place);
			}
			EXPECT_GT(first, previousLast) << kind.front();
			previousLast = last;
		}
	}

	TEST(TypeHelperShapes, InstructionsByKindAndSize)
	{
		const vl::test::HelperTypes& types = vl::test::helperTypes();
		const TypeId enum1(VariableType::Enum, types.direction);
		const TypeId enum4(VariableType::Enum, types.level4);
		const TypeId flag1(VariableType::Struct, types.flag1);
		const TypeId triple12(VariableType::Struct, types.triple12);
		const TypeId wide24(VariableType::Struct, types.wide24);
		const TypeId counted(VariableType::Object, types.refCounted);
		const TargetLocation place(s_shapeLocal);
		const TargetVariableLocation variable(s_shapeLocal);

		struct ShapeCase
		{
			const char* name;
			std::function<void(BytecodeGenerator&)> write;
			ShapeNames expected;
		};
		const auto with = [](TypeId type, auto write) { return [type, write](BytecodeGenerator& g) { write(BytecodeTypeGenerator(g, type)); }; };
		const auto copyLoadStore = [&](const BytecodeTypeGenerator& t)
		{
			t.WriteCopyValue(false);
			t.WriteLoadValue(place);
			t.WriteStoreValue(place, false);
			t.WriteEqualsValue();
			t.WriteNotEqualsValue();
		};
		const std::vector<ShapeCase> cases = {
			{"1-byte enum", with(enum1, copyLoadStore), {"CopyByte", "LoadByte", "StoreByte", "EqualsWord", "NotEqualsWord"}},
			{"4-byte enum", with(enum4, copyLoadStore), {"CopyWord", "LoadWord", "StoreWord", "EqualsWord", "NotEqualsWord"}},
			{"1-byte stack struct", with(flag1, copyLoadStore), {"CopyByte", "LoadByte", "StoreByte", "EqualsWord", "NotEqualsWord"}},
			{"12-byte stack struct", with(triple12, copyLoadStore), {"CopyQword", "LoadQword", "StoreQword", "EqualsQword", "NotEqualsQword"}},
			{"struct by reference", with(wide24, copyLoadStore), {"CopyStruct", "LoadAsRef", "StoreStruct", "EqualsStruct", "NotEqualsStruct"}},
			{"struct by reference, elements",
			 with(wide24, [](const BytecodeTypeGenerator& t) { t.WriteLoadArrayElement(); t.WriteStoreArrayElement(); }),
			 {"LoadArrayAsRef", "StoreArrayStruct"}},
			{"counted object: store, element store, destroy",
			 with(counted, [&](const BytecodeTypeGenerator& t) { t.WriteStoreValue(place, true); t.WriteStoreArrayElement(); t.WriteDestroyData(variable); }),
			 {"StoreObject", "StoreArrayObject", "DestroyObject"}},
			{"plain object: store, element store, destroy",
			 with(TypeId(VariableType::Object, types.unkeyed),
				  [&](const BytecodeTypeGenerator& t) { t.WriteStoreValue(place, true); t.WriteStoreArrayElement(); t.WriteDestroyData(variable); }),
			 {"StoreDword", "StoreArrayDword"}},
			{"Bool default tests", with(TypeId(VariableType::Bool), [](const BytecodeTypeGenerator& t) { t.WriteIsDefault(); t.WriteIsNotDefault(); }),
			 {"InvertBool"}},
			{"Int default tests", with(TypeId(VariableType::Int), [](const BytecodeTypeGenerator& t) { t.WriteIsDefault(); t.WriteIsNotDefault(); }),
			 {"PushIntConst", "EqualsWord", "PushIntConst", "NotEqualsWord"}},
			{"Int array default test", with(TypeId(VariableType::Int).AsArray(), [](const BytecodeTypeGenerator& t) { t.WriteIsDefault(); }),
			 {"PushArrayConst", "CallNative"}},
			{"String texts", with(TypeId(VariableType::String), [](const BytecodeTypeGenerator& t) { t.WriteToString(s_shapeLocal); t.WriteToDisplayString(s_shapeLocal); }),
			 {"StoreString", "CallFunctor"}},
		};
		for (const ShapeCase& c : cases)
		{
			SCOPED_TRACE(c.name);
			EXPECT_EQ(shapeNames(c.write), c.expected);
		}
	}

	TEST(TypeHelperShapes, TablesAndConstantsOfEnumsAndStructs)
	{
		const vl::test::HelperTypes& types = vl::test::helperTypes();
		const auto table = [](TypeId type, std::vector<core::Variable> values)
		{
			BytecodeGenerator generator;
			BytecodeTypeGenerator(generator, type).WriteLoadValueTable([](std::vector<core::Variable> held) -> sys::Generator<core::ConstVariableView> {
				for (const core::Variable& value : held)
					co_yield value.ToView();
			}(std::move(values)));
			return shapeListing(generator.GetInstructions());
		};
		const TypeId enum1(VariableType::Enum, types.direction);
		core::Variable left{enum1}, up{enum1};
		*static_cast<std::uint8_t*>(left.GetDataPointer()) = 1;
		*static_cast<std::uint8_t*>(up.GetDataPointer()) = 3;
		const std::string enumTable = table(enum1, {left, up});
		EXPECT_NE(enumTable.find("LoadTableByte"), std::string::npos) << enumTable;
		EXPECT_NE(enumTable.find("\t\t.Byte 1\n\t\t.Byte 3\n"), std::string::npos) << enumTable;

		// An empty struct table still writes the table, with a count of 0.
		BytecodeGenerator empty;
		BytecodeTypeGenerator(empty, TypeId(VariableType::Struct, types.triple12)).WriteLoadValueTable([]() -> sys::Generator<core::ConstVariableView> { co_return; }());
		ASSERT_EQ(empty.GetInstructions().Size(), 1u);
		const auto& loaded = dynamic_cast<const LoadTableStructInstruction&>(*empty.GetInstructions()[0]);
		EXPECT_EQ(loaded.GetEntry().GetCount(), 0u);

		// Enum constants by their own size; the default of the enum's size.
		const auto pushed = [](TypeId type, std::int32_t value)
		{
			core::Variable constant{type};
			std::memcpy(constant.GetDataPointer(), &value, type.SizeOf());
			return shapeNames([&](BytecodeGenerator& g) { BytecodeTypeGenerator(g, type).WritePushValueConstant(constant.ToView()); });
		};
		EXPECT_EQ(pushed(enum1, 2), ShapeNames{"PushByteConst"});
		EXPECT_EQ(pushed(TypeId(VariableType::Enum, types.level4), 7), ShapeNames{"PushIntConst"});
	}

	TEST(TypeHelperShapes, SavedCallsNameTheirTypes)
	{
		const vl::test::HelperTypes& types = vl::test::helperTypes();
		BytecodeGenerator generator;
		BytecodeTypeGenerator(generator, TypeId(VariableType::Enum, types.direction)).WriteToDisplayString(s_shapeLocal);
		BytecodeTypeGenerator(generator, TypeId(VariableType::Object, types.floatKeyed)).WriteToString(s_shapeLocal);
		BytecodeTypeGenerator(generator, TypeId(VariableType::Struct, types.triple12)).WriteToString(s_shapeLocal);
		BytecodeTypeGenerator(generator, TypeId(VariableType::Object, types.counted).AsArray()).WriteEqualsValue();
		const InstructionList& written = generator.GetInstructions();
		ASSERT_EQ(written.Size(), 4u);

		const InstructionList read = functor_test::read(functor_test::serialize(written));
		const std::string listing = shapeListing(read);
		EXPECT_EQ(listing, shapeListing(written));
		for (const char* name : {"EnumToDisplayString", "HelperDirection", "ObjectToString", "HelperFloatKeyed", "Struct_QwordToString", "HelperTriple12",
								 "EqualsArray_Custom", "HelperCounted"})
			EXPECT_NE(listing.find(name), std::string::npos) << name << "\n" << listing;
	}

	TEST(TypeHelperShapes, SavedCallOfAnUnregisteredTypeIsRefused)
	{
		const vl::test::HelperTypes& types = vl::test::helperTypes();
		BytecodeGenerator generator;
		BytecodeTypeGenerator(generator, TypeId(VariableType::Struct, types.triple12)).WriteToString(s_shapeLocal);
		std::string bytes = functor_test::serialize(generator.GetInstructions());
		// The same data naming a struct this run does not know.
		const std::string known = "H\0e\0l\0p\0e\0r\0T\0r\0i\0p\0l\0e\0"s "1\0" "2\0";
		const std::string unknown = "H\0e\0l\0p\0e\0r\0T\0r\0i\0p\0l\0e\0"s "9\0" "9\0";
		const std::size_t at = bytes.find(known);
		ASSERT_NE(at, std::string::npos);
		bytes.replace(at, known.size(), unknown);
		try
		{
			functor_test::read(bytes);
			ADD_FAILURE() << "the code was read";
		}
		catch (const file::FileException& error)
		{
			EXPECT_EQ(std::string(error.what()), "Damaged script code: struct type \"HelperTriple99\" is not registered.");
		}
	}
}
