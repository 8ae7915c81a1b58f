// The push, pop, space, load and init instructions: the code bytes their
// factories' objects write, the serial kinds they carry and their listings.

#include "InstructionTestSupport.h"

#include "engine/Event/Bytecode/BytecodeFormatStream.h"
#include "engine/Event/Bytecode/BytecodeStorage.h"
#include "engine/Event/Bytecode/InstructionOperation.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace vl::event
{
	namespace
	{
		// The bytes the instruction writes into a code block, or nothing when its fix-up drops it.
		std::vector<std::uint8_t> stackClassCodeBytes(BaseInstruction& instruction, bool& dropped)
		{
			BytecodeFixupStream fixup;
			dropped = instruction.Fixup(fixup);
			if (dropped)
				return {};
			BytecodePreprocessStream preprocess;
			BytecodeProcessStream sizing(preprocess);
			instruction.Process(sizing);
			BytecodeStorage storage;
			BytecodeOutputStream output(preprocess, storage);
			BytecodeProcessStream writing(output);
			instruction.Process(writing);
			const auto* begin = reinterpret_cast<const std::uint8_t*>(storage.GetData());
			return std::vector<std::uint8_t>(begin, begin + preprocess.GetCodeSize());
		}

		std::string stackClassListing(const BaseInstruction& instruction)
		{
			BytecodeFormatStream listing;
			instruction.Format(listing);
			return listing.Format();
		}
	}

	TEST(StackInstructionClasses, FactoriesOpcodesAndOperands)
	{
		const vl::test::TestSymbols symbols;
		const LocalLocation frameSlot(16, 0, LocalLocation::FIXED);
		struct Case
		{
			const char* what;
			std::function<sys::Pointer<BaseInstruction>()> make;
			std::uint8_t serialKind;
			// Empty: the fix-up reports the instruction void.
			std::vector<std::uint8_t> code;
		};
		const std::vector<Case> cases = {
			{"Pop 0", [] { return impl::makeInstruction<PopInstruction>(0u); }, 11, {}},
			{"Pop 2 pops one slot", [] { return impl::makeInstruction<PopInstruction>(2u); }, 11, {4}},
			{"Pop 8", [] { return impl::makeInstruction<PopInstruction>(8u); }, 11, {5}},
			{"Pop 16", [] { return impl::makeInstruction<PopInstruction>(16u); }, 11, {6}},
			{"Pop 12", [] { return impl::makeInstruction<PopInstruction>(12u); }, 11, {7, 12, 0, 0, 0}},
			{"Pop 256", [] { return impl::makeInstruction<PopInstruction>(256u); }, 11, {7, 0, 1, 0, 0}},
			{"AddSpace 0", [] { return impl::makeInstruction<AddSpaceInstruction>(0u); }, 127, {}},
			{"AddSpace 12", [] { return impl::makeInstruction<AddSpaceInstruction>(12u); }, 127, {171, 12, 0, 0, 0}},
			{"LoadByte frame", [&] { return impl::makeInstruction<LoadByteInstruction>(TargetLocation(frameSlot)); }, 41, {63, 16, 0, 0, 0}},
			{"LoadByte popped pointer", [] { return impl::makeInstruction<LoadByteInstruction>(TargetLocation(IndirectLocation{4})); }, 41, {68, 4, 0, 0, 0}},
			{"LoadByte current object", [] { return impl::makeInstruction<LoadByteInstruction>(TargetLocation(ThisLocation{24})); }, 41, {75, 24, 0, 0, 0}},
			{"LoadByte static", [&] { return impl::makeInstruction<LoadByteInstruction>(TargetLocation(StaticLocation{&symbols.globals, 4})); }, 41,
			 {82, 2, 0, 0, 0, 20, 0, 0, 0}},
			{"InitWord local", [&] { return impl::makeInstruction<InitWordInstruction>(TargetVariableLocation(frameSlot)); }, 19, {8, 16, 0, 0, 0}},
			{"InitWord member", [] { return impl::makeInstruction<InitWordInstruction>(TargetVariableLocation(ThisLocation{24})); }, 19, {14, 24, 0, 0, 0}},
			{"InitDword member", [] { return impl::makeInstruction<InitDwordInstruction>(TargetVariableLocation(ThisLocation{8})); }, 20, {18, 8, 0, 0, 0}},
			{"PushIntConst -7", [] { return impl::makeInstruction<PushIntConstInstruction>(-7); }, 2, {0, 0xF9, 0xFF, 0xFF, 0xFF}},
			{"PushByteConst 200", [] { return impl::makeInstruction<PushByteConstInstruction>(std::uint8_t{200}); }, 1, {1, 200}},
			{"PushDwordConst", [] { return impl::makeInstruction<PushDwordConstInstruction>(std::uint64_t{0x0102030405060708}); }, 4,
			 {2, 8, 7, 6, 5, 4, 3, 2, 1}},
			{"ReadByte", [] { return impl::makeInstruction<ReadByteInstruction>(); }, 64, {108}},
			{"ReadQword", [] { return impl::makeInstruction<ReadQwordInstruction>(); }, 67, {110}},
			{"IncrementLocalInt", [&] { return impl::makeInstruction<IncrementLocalIntInstruction>(frameSlot); }, 94, {141, 16, 0, 0, 0}},
			{"DecrementLocalInt", [&] { return impl::makeInstruction<DecrementLocalIntInstruction>(frameSlot); }, 96, {143, 16, 0, 0, 0}},
		};
		for (const Case& c : cases)
		{
			sys::Pointer<BaseInstruction> instruction = c.make();
			EXPECT_EQ(instruction->GetSerialKind(), c.serialKind) << c.what;
			bool dropped = false;
			const std::vector<std::uint8_t> code = stackClassCodeBytes(*instruction, dropped);
			EXPECT_EQ(dropped, c.code.empty()) << c.what;
			EXPECT_EQ(code, c.code) << c.what;
		}
	}

	TEST(StackInstructionClasses, JumpsCarryTheirKinds)
	{
		const Label target;
		const std::vector<std::pair<sys::Pointer<BaseInstruction>, std::pair<std::uint8_t, std::uint8_t>>> jumps = [&]
		{
			std::vector<std::pair<sys::Pointer<BaseInstruction>, std::pair<std::uint8_t, std::uint8_t>>> list;
			list.emplace_back(impl::makeInstruction<JumpInstruction>(target), std::pair{117, 177});
			list.emplace_back(impl::makeInstruction<JumpIfNotInstruction>(target), std::pair{118, 178});
			list.emplace_back(impl::makeInstruction<JumpIfInstruction>(target), std::pair{119, 179});
			list.emplace_back(impl::makeInstruction<YieldIfInstruction>(target), std::pair{146, 212});
			list.emplace_back(impl::makeInstruction<YieldIfNotInstruction>(target), std::pair{147, 213});
			return list;
		}();
		for (const auto& [instruction, kinds] : jumps)
		{
			EXPECT_EQ(instruction->GetSerialKind(), kinds.first);
			EXPECT_EQ(fromOpCode(static_cast<const OpcodeInstruction&>(*instruction).GetOpCode()), kinds.second);
		}
	}

	TEST(StackInstructionClasses, ConstantListings)
	{
		const std::vector<std::pair<sys::Pointer<BaseInstruction>, std::string>> cases = [&]
		{
			std::vector<std::pair<sys::Pointer<BaseInstruction>, std::string>> list;
			list.emplace_back(impl::makeInstruction<PushFloatConstInstruction>(1.5f), "\t\tPushFloatConst      1.5\n");
			list.emplace_back(impl::makeInstruction<PushFloatConstInstruction>(2.0f), "\t\tPushFloatConst      2.0\n");
			list.emplace_back(impl::makeInstruction<PushFloatConstInstruction>(0.1f), "\t\tPushFloatConst      0.1\n");
			list.emplace_back(impl::makeInstruction<PushFloatConstInstruction>(3.0f), "\t\tPushFloatConst      3.0\n");
			list.emplace_back(impl::makeInstruction<PushQwordConstInstruction>(uint128_t{5, 6}), "\t\tPushQwordConst\n");
			list.emplace_back(impl::makeInstruction<PushIntConstInstruction>(-7), "\t\tPushIntConst        -7\n");
			list.emplace_back(impl::makeInstruction<PushByteConstInstruction>(std::uint8_t{200}), "\t\tPushByteConst       200\n");
			list.emplace_back(impl::makeInstruction<PopInstruction>(12u), "\t\tPop                 12\n");
			list.emplace_back(impl::makeInstruction<AddSpaceInstruction>(12u), "\t\tAddSpace            12\n");
			return list;
		}();
		for (const auto& [instruction, text] : cases)
			EXPECT_EQ(stackClassListing(*instruction), text);
	}

	TEST(StackInstructionClasses, ByteConstantTakesAWholeSlot)
	{
		// On the script stack a byte constant fills a 4-byte slot holding the byte.
		const auto push = impl::makeInstruction<PushByteConstInstruction>(std::uint8_t{200});
		const auto description = makeOperationDescription(*push);
		const auto& constant = dynamic_cast<const LoadConstantKnownValueOutputOperation&>(*description->output);
		EXPECT_EQ(constant.GetSize(), 4u);
		EXPECT_EQ(std::get<std::uint8_t>(constant.value), 200);
	}
}
