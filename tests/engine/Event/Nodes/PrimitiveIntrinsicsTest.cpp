// The primitive node library as registered, and the code its nodes compile to.

#include "tests/engine/Event/Nodes/PrimitiveNodeTestSupport.h"

#include "engine/Event/Bytecode/SymbolRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vl::event::test
{
	namespace
	{
		const char16_t* const primitiveFamilies[] = {u"Add", u"Sub", u"Mul", u"Div", u"Mod", u"LessEqual", u"Less", u"GreaterEqual", u"Greater",
			u"Increment", u"Decrement", u"AddAssign", u"SubAssign", u"MulAssign", u"DivAssign"};

		// The math nodes of a type in registration order.
		std::vector<std::u16string> primitiveMathNodes(const char16_t* type)
		{
			std::vector<std::u16string> names;
			if (std::u16string(type) != u"Byte")
				names = {sys::format(u"Sign{}", type), sys::format(u"Abs{}", type)};
			for (const char16_t* pattern : {u"Wrap{}", u"Clamp{}", u"PingPong{}", u"Min{}", u"Max{}", u"Round{}ToGrid", u"Floor{}ToGrid", u"Ceil{}ToGrid"})
				names.push_back(sys::format(sys::WStringView(pattern), type));
			return names;
		}
	}

	TEST(PrimitiveIntrinsicsTest, RegistrationFilesEveryNodeUnderBuiltinWithItsForm)
	{
		primitiveEntry(u"AddInt");
		std::vector<std::u16string> names;
		for (const char16_t* type : {u"Int", u"Float", u"Byte"})
		{
			for (const char16_t* family : primitiveFamilies)
				names.push_back(sys::format(u"{}{}", family, type));
			for (std::u16string& math : primitiveMathNodes(type))
				names.push_back(std::move(math));
		}
		names.push_back(u"MulIntFloat");
		names.push_back(u"DivIntFloat");
		EXPECT_EQ(names.size(), 3 * 15 + 10 + 10 + 8 + 2u);

		std::uint64_t lastNative = 0;
		for (const std::u16string& name : names)
		{
			SCOPED_TRACE(sys::toUtf8(name));
			const RegistryEntry* entry = Registry::GetEntry(GLOBAL_SCOPE, name);
			ASSERT_NE(entry, nullptr);
			EXPECT_EQ(entry->GetFilter(), sys::WStringView(u"Builtin"));
			EXPECT_EQ(entry->GetScope(), sys::WStringView(u"Global"));
			EXPECT_EQ(entry->GetIntrinsicType(), IntrinsicType::Intrinsic);
			const bool command = entry->GetTargetType() == TargetType::Default;
			EXPECT_EQ(entry->CanBeConstexpr(), !command) << "value nodes fold, commands do not";
			EXPECT_EQ(command, name.find(u"Increment") == 0 || name.find(u"Decrement") == 0 || name.find(u"Assign") != std::u16string::npos);
			// Each math node calls a native of its own name, registered in node order.
			if (const SymbolRegistry::NativeCallEntry* native = SymbolRegistry::TryGetNativeCall(sys::toUtf8(name)))
			{
				EXPECT_GT(native->order, lastNative);
				lastNative = native->order;
				EXPECT_EQ(native->isNoExcept, name.find(u"Sign") != 0 && (name.find(u"Float") != std::u16string::npos ||
					name.find(u"Clamp") == 0 || name.find(u"Min") == 0 || name.find(u"Max") == 0 || name.find(u"Abs") == 0))
					<< "plain when it can raise a division error, and for Sign";
			}
		}
		EXPECT_EQ(Registry::GetEntry(GLOBAL_SCOPE, u"SignByte"), nullptr);
		EXPECT_EQ(Registry::GetEntry(GLOBAL_SCOPE, u"AbsByte"), nullptr);
		for (const std::u16string& math : primitiveMathNodes(u"Byte"))
			EXPECT_TRUE(SymbolRegistry::IsNativeCallRegistered(sys::toUtf8(math))) << sys::toUtf8(math);
	}

	TEST(PrimitiveIntrinsicsTest, NodesCompileToTheirInstructionOrNativeCall)
	{
		const core::Variable variable;
		struct Row
		{
			const char16_t* node;
			std::vector<core::Variable> inputs;
			std::vector<std::string> code;
		};
		const Row rows[] = {
			{u"AddInt", {intValue(5), variable}, {"PushIntConst 5", "LoadWord %rbp-4", "AddInt"}},
			{u"SubByte", {variable, byteValue(9)}, {"LoadByte %rbp-1", "PushByteConst 9", "SubInt", "PushIntConst 256", "AddInt", "PushIntConst 256", "ModInt"}},
			{u"DivFloat", {variable, floatValue(2.0f)}, {"LoadWord %rbp-4", "PushFloatConst 2.0", "DivFloat"}},
			{u"LessInt", {variable, intValue(3)}, {"LoadWord %rbp-4", "PushIntConst 3", "LessWord"}},
			{u"LessFloat", {variable, floatValue(3.0f)}, {"LoadWord %rbp-4", "PushFloatConst 3.0", "CallNative LessFloat"}},
			{u"MulIntFloat", {variable, floatValue(0.5f)}, {"LoadWord %rbp-4", "IntToFloat", "PushFloatConst 0.5", "MulFloat"}},
			{u"WrapInt", {variable, intValue(0), intValue(9)}, {"LoadWord %rbp-4", "PushIntConst 0", "PushIntConst 9", "CallNative WrapInt"}},
			{u"SignFloat", {variable}, {"LoadWord %rbp-4", "CallNative SignFloat"}},
			{u"IncrementInt", {variable}, {"LoadAsRef %rbp-4", "IncrementInt", "PushIntConst 100"}},
			{u"IncrementByte", {variable}, {"LoadAsRef %rbp-1", "Dup 8", "ReadByte", "PushByteConst 1", "AddInt", "CopyByte", "PushIntConst 100"}},
			{u"DecrementFloat", {variable}, {"LoadAsRef %rbp-4", "Dup 8", "ReadWord", "PushFloatConst 1.0", "SubFloat", "CopyWord", "PushIntConst 100"}},
			{u"MulAssignInt", {variable, intValue(3)}, {"LoadAsRef %rbp-4", "Dup 8", "ReadWord", "PushIntConst 3", "MulInt", "CopyWord", "PushIntConst 100"}},
		};
		for (const Row& row : rows)
		{
			SCOPED_TRACE(sys::toUtf8(row.node));
			PrimitiveNodeUnit unit(row.node, row.inputs);
			EXPECT_EQ(unit.Compile(), row.code);
		}
	}
}
