// Every instruction kind built through its factory: serial kind, opcode and
// notify flag, and the opcode rules of the kinds that choose their opcode.

#include "InstructionTestLists.h"

#include <gtest/gtest.h>

namespace vl::event
{
	namespace
	{
		using namespace instruction_test;

		TEST(InstructionKinds, EveryKindHasItsFactoryOpcodeAndNotifyFlag)
		{
			const TestSymbols symbols;
			const AllKinds all = makeAllKinds(symbols);
			ASSERT_EQ(all.list.Size(), InstructionKindCount + 1u);
			for (std::uint32_t i = 0; i < all.list.Size(); ++i)
			{
				const BaseInstruction& instruction = *all.list[i];
				SCOPED_TRACE(i);
				EXPECT_EQ(instruction.GetSerialKind(), i < InstructionKindCount ? i : 0u);
				EXPECT_EQ(opcodeOf(instruction), all.expected[i].opcode);
				EXPECT_EQ(instruction.GetNotifyFlag(), all.expected[i].notify);
			}
		}

		TEST(InstructionKinds, OpcodesChosenFromOperands)
		{
			const TestSymbols symbols;
			vl::test::registerInstructionTestTypes();
			const LocalLocation local{8, 0, 0xff};
			const StaticLocation global{&symbols.globals, 0};
			const struct
			{
				sys::Pointer<BaseInstruction> instruction;
				std::uint32_t opcode;
			} cases[] = {
				{impl::makeInstruction<LoadByteInstruction>(TargetLocation(local)), 63},
				{impl::makeInstruction<LoadByteInstruction>(TargetLocation(IndirectLocation{0})), 68},
				{impl::makeInstruction<LoadByteInstruction>(TargetLocation(ThisLocation{0})), 75},
				{impl::makeInstruction<LoadByteInstruction>(TargetLocation(global)), 82},
				{impl::makeInstruction<InitByteInstruction>(TargetVariableLocation(ThisLocation{0})), 15},
				{impl::makeInstruction<StoreStringInstruction>(TargetLocation(local), false), 24},
				{impl::makeInstruction<StoreStructInstruction>(TargetLocation(global), vl::test::tinyType(), false), 32},
				{impl::makeInstruction<StoreObjectInstruction>(TargetLocation(IndirectLocation{0}), vl::test::thingType(), true), 47},
				{impl::makeInstruction<AddDelegateInstruction>(TargetLocation(ThisLocation{0})), 229},
				{impl::makeInstruction<AddDelegateInstruction>(TargetLocation(global)), 230},
				{impl::makeInstruction<PopInstruction>(1u), 4},
				{impl::makeInstruction<PopInstruction>(4u), 4},
				{impl::makeInstruction<PopInstruction>(8u), 5},
				{impl::makeInstruction<PopInstruction>(16u), 6},
				{impl::makeInstruction<PopInstruction>(256u), 7},
				{impl::makeInstruction<DupInstruction>(std::uint8_t(4)), 103},
				{impl::makeInstruction<DupInstruction>(std::uint8_t(16)), 105},
				{impl::makeInstruction<DupInstruction>(std::uint8_t(12)), 106},
				{impl::makeInstruction<PushStructValueInstruction>(core::Variable::FromValue(vl::test::Tiny3{1, 2, 3})), 3},
				{impl::makeInstruction<PushStructValueInstruction>(core::Variable::FromValue(vl::test::Pair8{1, 2})), 2},
				{impl::makeInstruction<PushStructValueInstruction>(core::Variable::FromValue(vl::test::Wide24{})), 2},
				{impl::makeInstruction<LoadTableStructInstruction>(sys::Pointer<ValuesCDataEntry>(
					 new ValuesCDataEntry(core::Variable::FromValue(sys::Vector<vl::test::Tiny3, std::uint32_t>{{}}), true))),
				 101},
				{impl::makeInstruction<LoadTableStructInstruction>(sys::Pointer<ValuesCDataEntry>(
					 new ValuesCDataEntry(core::Variable::FromValue(sys::Vector<vl::test::Wide24, std::uint32_t>{{}}), true))),
				 102},
				{impl::makeInstruction<StackUnwindInstruction>(nullptr, false, false), 222},
				{impl::makeInstruction<StackUnwindInstruction>(nullptr, true, false), 224},
				{impl::makeInstruction<CallFunctorInstruction>(sys::Pointer<IFunctorEntry>(new vl::test::TestFunctor(0, 0)), std::string("InstrFunctor")), 188},
				{impl::makeInstruction<CallFunctorInstruction>(sys::Pointer<IFunctorEntry>(new vl::test::TestFunctor(5, 0)), std::string("InstrFunctor")), 187},
				{impl::makeInstruction<CallInstruction>(symbols.target, std::uint8_t(0)), 189},
				{impl::makeInstruction<CallInstruction>(symbols.target, std::uint8_t(2)), 191},
				{impl::makeInstruction<TypeCastInstruction>(symbols.enemy, false), 167},
				{impl::makeInstruction<TypeCastOwnerInstruction>(symbols.enemy, true), 170},
				{impl::makeInstruction<CopyStringInstruction>(false), 113},
				{impl::makeInstruction<InterruptEntryInstruction>(std::uint8_t(0), true), 205},
			};
			for (const auto& entry : cases)
			{
				SCOPED_TRACE(entry.opcode);
				EXPECT_EQ(opcodeOf(*entry.instruction), entry.opcode);
			}
			// The throwing cast and a direct script call notify; the others not.
			EXPECT_FALSE(cases[29].instruction->GetNotifyFlag());
			EXPECT_TRUE(cases[30].instruction->GetNotifyFlag());
			EXPECT_FALSE(cases[27].instruction->GetNotifyFlag());
		}
	}
}
