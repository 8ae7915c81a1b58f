// Every instruction kind built through its factory: serial kind, opcode and
// notify flag, and the opcode rules of the kinds that choose their opcode.

#include "InstructionTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace vl::event
{
	namespace
	{
		using test::TestSymbols;

		struct Expected
		{
			// 255: a label placement (no opcode).
			std::uint32_t opcode;
			bool notify;
		};

		// One instruction of every kind 0..163 in kind order, then the
		// placement of the label that the jumps refer to forwards.
		struct AllKinds
		{
			InstructionList list;
			std::vector<Expected> expected;
		};

		template <class T, class... Args>
		void add(AllKinds& all, std::uint32_t opcode, bool notify, Args&&... args)
		{
			all.list.PushBack(impl::makeInstruction<T>(std::forward<Args>(args)...));
			all.expected.push_back({opcode, notify});
		}
	}

	AllKinds makeAllKinds(const TestSymbols& symbols);

	AllKinds makeAllKinds(const TestSymbols& symbols)
	{
		using namespace vl::test;
		registerInstructionTestTypes();
		AllKinds all;
		sys::Pointer<Label> back(new Label());
		sys::Pointer<Label> forward(new Label());
		const Label& backLabel = *back;
		const Label& forwardLabel = *forward;
		const LocalLocation local{24, 3, 0xff};
		const StaticLocation global{&symbols.globals, 4};

		add<PlaceLabelInstruction>(all, 255, false, std::move(back));
		add<PushByteConstInstruction>(all, 1, false, std::uint8_t(7));
		add<PushIntConstInstruction>(all, 0, false, -5);
		add<PushFloatConstInstruction>(all, 0, false, 2.5f);
		add<PushDwordConstInstruction>(all, 2, false, std::uint64_t(0x1122334455667788));
		add<PushQwordConstInstruction>(all, 3, false, uint128_t{1, 2});
		add<PushStringValueInstruction>(all, 2, false, StringCDataEntry(u"a text too long for the inline buffer of a string"));
		add<PushStructValueInstruction>(all, 2, false, core::Variable::FromValue(Pair8{3, 4}));
		add<PushObjectValueInstruction>(all, 2, false, nullptr, core::NO_SPECIFIC_TYPE);
		add<PushAddressValueInstruction>(all, 2, false, symbols.target);
		add<DupInstruction>(all, 104, false, std::uint8_t(8));
		add<PopInstruction>(all, 7, false, 12u);
		add<PushIntArrayValueInstruction>(all, 2, false, ArrayCDataEntry<std::int32_t>({1, 2, 3}));
		add<PushFloatArrayValueInstruction>(all, 2, false, ArrayCDataEntry<float>({1.5f}));
		add<PushByteArrayValueInstruction>(all, 2, false, ArrayCDataEntry<std::uint8_t>({9, 8}));
		add<PushStringArrayValueInstruction>(all, 2, false, ArrayCDataEntry<std::u16string>({u"one", u"two"}));
		add<PushStructArrayValueInstruction>(all, 2, false,
											 sys::Pointer<ValuesCDataEntry>(new ValuesCDataEntry(
												 core::Variable::FromValue(sys::Vector<Pair8, std::uint32_t>{{1, 2}, {3, 4}}), false)));
		add<PushObjectArrayValueInstruction>(
			all, 2, false,
			sys::Pointer<ValuesCDataEntry>(new ValuesCDataEntry(core::Variable(core::TypeId(core::VariableType::Object, thingType(), true)), false)));
		add<InitByteInstruction>(all, 9, false, TargetVariableLocation(local));
		add<InitWordInstruction>(all, 14, false, TargetVariableLocation(ThisLocation{8}));
		add<InitDwordInstruction>(all, 12, false, TargetVariableLocation(local));
		add<InitQwordInstruction>(all, 13, false, TargetVariableLocation(local));
		add<InitStringInstruction>(all, 16, false, TargetVariableLocation(ThisLocation{32}));
		add<InitStructInstruction>(all, 11, false, TargetVariableLocation(local), pairType());
		add<InitDelegateInstruction>(all, 20, false, 40u);
		add<InitMultiplexInstruction>(all, 21, false, local);
		add<StoreByteInstruction>(all, 30, false, TargetLocation(global));
		add<StoreWordInstruction>(all, 22, false, TargetLocation(local));
		add<StoreDwordInstruction>(all, 48, false, TargetLocation(IndirectLocation{4}));
		add<StoreQwordInstruction>(all, 56, false, TargetLocation(ThisLocation{16}));
		add<StoreStringInstruction>(all, 61, false, TargetLocation(global), true);
		add<StoreObjectInstruction>(all, 26, false, TargetLocation(local), thingType(), false);
		add<StoreStructInstruction>(all, 53, false, TargetLocation(ThisLocation{8}), tinyType(), true);
		add<StoreArrayByteInstruction>(all, 37, true);
		add<StoreArrayWordInstruction>(all, 36, true);
		add<StoreArrayDwordInstruction>(all, 41, true);
		add<StoreArrayQwordInstruction>(all, 42, true);
		add<StoreArrayStringInstruction>(all, 38, true);
		add<StoreArrayStructInstruction>(all, 39, true, pairType());
		add<StoreArrayObjectInstruction>(all, 40, true, thingType());
		add<StoreThisInstruction>(all, 57, false);
		add<LoadByteInstruction>(all, 63, false, TargetLocation(local));
		add<LoadWordInstruction>(all, 67, false, TargetLocation(IndirectLocation{0}));
		add<LoadDwordInstruction>(all, 76, false, TargetLocation(ThisLocation{12}));
		add<LoadQwordInstruction>(all, 85, false, TargetLocation(global));
		add<LoadAsRefInstruction>(all, 65, false, TargetLocation(local));
		add<LoadThisInstruction>(all, 88, false);
		add<LoadDtInstruction>(all, 89, false);
		add<LoadArraySizeInstruction>(all, 90, false);
		add<LoadArrayMaxIndexInstruction>(all, 91, false);
		add<LoadArrayByteInstruction>(all, 93, true);
		add<LoadArrayWordInstruction>(all, 92, true);
		add<LoadArrayDwordInstruction>(all, 94, true);
		add<LoadArrayQwordInstruction>(all, 95, true);
		add<LoadArrayAsRefInstruction>(all, 96, true, std::uint8_t(24));
		add<LoadTableByteInstruction>(all, 98, false, TableCDataEntry<std::uint8_t>({1, 0, 1}));
		add<LoadTableIntInstruction>(all, 97, false, TableCDataEntry<std::int32_t>({5, 6, 7}));
		add<LoadTableFloatInstruction>(all, 97, false, TableCDataEntry<float>({0.5f}));
		add<LoadTableStringInstruction>(all, 99, false, TableCDataEntry<std::u16string>({u"left", u"right"}));
		add<LoadTableStructInstruction>(all, 100, false,
										sys::Pointer<ValuesCDataEntry>(new ValuesCDataEntry(
											core::Variable::FromValue(sys::Vector<Pair8, std::uint32_t>{{5, 6}}), true)));
		add<LoadTableObjectInstruction>(
			all, 100, false,
			sys::Pointer<ValuesCDataEntry>(new ValuesCDataEntry(core::Variable(core::TypeId(core::VariableType::Object, thingType(), true)), true)));
		add<SearchTableStringInstruction>(all, 184, false, TableCDataEntry<std::u16string>({u"a", u"b", u"c"}));
		add<LoadDelegateSizeInstruction>(all, 72, false, TargetLocation(IndirectLocation{0}));
		add<LoadDelegateValueInstruction>(all, 87, false, TargetLocation(global));
		add<ReadByteInstruction>(all, 108, false);
		add<ReadWordInstruction>(all, 107, false);
		add<ReadDwordInstruction>(all, 109, false);
		add<ReadQwordInstruction>(all, 110, false);
		add<CopyByteInstruction>(all, 112, false);
		add<CopyWordInstruction>(all, 111, false);
		add<CopyDwordInstruction>(all, 116, false);
		add<CopyQwordInstruction>(all, 117, false);
		add<CopyStringInstruction>(all, 118, false, true);
		add<CopyStructInstruction>(all, 114, false, tinyType(), false);
		add<CopyObjectInstruction>(all, 115, false, thingType(), true);
		add<DestroyStringInstruction>(all, 119, false, TargetVariableLocation(local));
		add<DestroyStructInstruction>(all, 123, false, TargetVariableLocation(ThisLocation{4}), pairType());
		add<DestroyObjectInstruction>(all, 121, false, TargetVariableLocation(local), thingType());
		add<DestroyDelegateInstruction>(all, 125, false, 48u);
		add<DestroyMultiplexInstruction>(all, 126, false, local);
		add<DestroyYieldOperationInstruction>(all, 127, false, local);
		const std::uint32_t plainOpcodes[] = {128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140};
		add<AddIntInstruction>(all, plainOpcodes[0], false);
		add<AddFloatInstruction>(all, plainOpcodes[1], false);
		add<SubIntInstruction>(all, plainOpcodes[2], false);
		add<SubFloatInstruction>(all, plainOpcodes[3], false);
		add<MulIntInstruction>(all, plainOpcodes[4], false);
		add<MulFloatInstruction>(all, plainOpcodes[5], false);
		add<DivIntInstruction>(all, plainOpcodes[6], false);
		add<DivFloatInstruction>(all, plainOpcodes[7], false);
		add<ModIntInstruction>(all, plainOpcodes[8], false);
		add<ModFloatInstruction>(all, plainOpcodes[9], false);
		add<XorIntInstruction>(all, plainOpcodes[10], false);
		add<InvertBoolInstruction>(all, plainOpcodes[11], false);
		add<IncrementIntInstruction>(all, plainOpcodes[12], false);
		add<IncrementLocalIntInstruction>(all, 141, false, local);
		add<DecrementIntInstruction>(all, 142, false);
		add<DecrementLocalIntInstruction>(all, 143, false, local);
		add<EqualsWordInstruction>(all, 144, false);
		add<NotEqualsWordInstruction>(all, 145, false);
		add<LessWordInstruction>(all, 146, false);
		add<LessEqualsWordInstruction>(all, 147, false);
		add<GreaterWordInstruction>(all, 148, false);
		add<GreaterEqualsWordInstruction>(all, 149, false);
		add<EqualsStringInstruction>(all, 150, false);
		add<NotEqualsStringInstruction>(all, 151, false);
		add<EqualsDwordInstruction>(all, 154, false);
		add<NotEqualsDwordInstruction>(all, 155, false);
		add<EqualsQwordInstruction>(all, 156, false);
		add<NotEqualsQwordInstruction>(all, 157, false);
		add<EqualsStructInstruction>(all, 152, false, pairType());
		add<NotEqualsStructInstruction>(all, 153, false, tinyType());
		add<EqualsObjectInstruction>(all, 158, false, thingType());
		add<NotEqualsObjectInstruction>(all, 159, false, thingType());
		add<IsObjectValidInstruction>(all, 160, false, core::NO_SPECIFIC_TYPE);
		add<IsObjectInvalidInstruction>(all, 161, false, thingType());
		add<IntToFloatInstruction>(all, 164, false);
		add<FloatToIntInstruction>(all, 165, false);
		add<JumpInstruction>(all, 177, false, backLabel);
		add<JumpIfNotInstruction>(all, 178, false, forwardLabel);
		add<JumpIfInstruction>(all, 179, false, backLabel);
		add<JumpIfInspectNullInstruction>(all, 180, false, forwardLabel);
		add<JumpIfInspectNotNullInstruction>(all, 181, false, backLabel);
		add<JumpTableInstruction>(all, 182, false, JumpTableCDataEntry({&backLabel, &forwardLabel, &backLabel}));
		add<InspectInRangeInstruction>(all, 183, true, 3);
		add<TypeCheckInstruction>(all, 166, false, symbols.enemy);
		add<TypeCastInstruction>(all, 168, true, symbols.enemy, true);
		add<TypeCastOwnerInstruction>(all, 169, false, symbols.enemy, false);
		add<AddSpaceInstruction>(all, 171, false, 16u);
		add<CopyDwordToTopInstruction>(all, 172, false, std::uint8_t(8));
		add<MoveDwordToTopInstruction>(all, 173, false, std::uint8_t(16));
		add<NoOpInstruction>(all, 207, false);
		add<SwapThisInstruction>(all, 174, false);
		add<SwapWordInstruction>(all, 175, false);
		add<SwapDwordInstruction>(all, 176, false);
		add<CallNativeInstruction>(all, 185, true, symbols.native, std::string("Native"));
		add<CallFunctorInstruction>(all, 186, true, sys::Pointer<IFunctorEntry>(new TestFunctor(1, 77)), std::string("Functor"));
		add<CallInstruction>(all, 192, true, symbols.target, std::uint8_t(3));
		add<CallVirtualInstruction>(all, 193, true, std::uint8_t(2));
		add<IsEntryActiveInstruction>(all, 202, false, std::uint8_t(1), true);
		add<IsEntryActiveStaticInstruction>(all, 203, false, global);
		add<InterruptEntryInstruction>(all, 204, false, std::uint8_t(2), false);
		add<InterruptEntryStaticInstruction>(all, 206, false, global);
		add<ReturnInstruction>(all, 208, false);
		add<BeginYieldFrameInstruction>(all, 209, false, std::uint8_t(1), 64u);
		add<BeginYieldFrameStaticInstruction>(all, 210, false, global, 32u);
		add<YieldInstruction>(all, 211, false, forwardLabel);
		add<YieldIfInstruction>(all, 212, false, backLabel);
		add<YieldIfNotInstruction>(all, 213, false, forwardLabel);
		add<RunTimerInstruction>(all, 215, false, local);
		add<YieldOperationInstruction>(all, 214, true, local, true);
		add<BeginMultiplexInstruction>(all, 216, false, local, forwardLabel, JumpTableCDataEntry({&backLabel}));
		add<BeginMultiplexDynamicInstruction>(all, 217, false, local, forwardLabel);
		add<EndMultiplexInstruction>(all, 221, false);
		add<ExitMultiplexInstruction>(all, 220, false);
		add<StackUnwindInstruction>(all, 223, false, &forwardLabel, false, true);
		add<StackUnwindInterruptInstruction>(all, 225, false, std::uint8_t(1));
		add<SetFrameInstruction>(all, 226, false);
		add<RestoreFrameInstruction>(all, 227, false);
		add<CheckNullRefInstruction>(all, 199, true, std::uint8_t(0));
		add<CheckNullRefGuardedInstruction>(all, 200, false, forwardLabel);
		add<AddDelegateInstruction>(all, 228, false, TargetLocation(IndirectLocation{0}));
		add<RemoveDelegateInstruction>(all, 232, false, TargetLocation(ThisLocation{56}));
		add<CallDelegateInstruction>(all, 197, false, TargetLocation(global));
		add<InvokeDelegateInstruction>(all, 198, false);
		add<PlaceLabelInstruction>(all, 255, false, std::move(forward));
		return all;
	}

	namespace
	{
		std::uint32_t opcodeOf(const BaseInstruction& instruction)
		{
			const auto* opcode = dynamic_cast<const OpcodeInstruction*>(&instruction);
			return opcode ? fromOpCode(opcode->GetOpCode()) : 255;
		}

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
			test::registerInstructionTestTypes();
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
				{impl::makeInstruction<StoreStructInstruction>(TargetLocation(global), test::tinyType(), false), 32},
				{impl::makeInstruction<StoreObjectInstruction>(TargetLocation(IndirectLocation{0}), test::thingType(), true), 47},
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
				{impl::makeInstruction<PushStructValueInstruction>(core::Variable::FromValue(test::Tiny3{1, 2, 3})), 3},
				{impl::makeInstruction<PushStructValueInstruction>(core::Variable::FromValue(test::Pair8{1, 2})), 2},
				{impl::makeInstruction<PushStructValueInstruction>(core::Variable::FromValue(test::Wide24{})), 2},
				{impl::makeInstruction<LoadTableStructInstruction>(sys::Pointer<ValuesCDataEntry>(
					 new ValuesCDataEntry(core::Variable::FromValue(sys::Vector<test::Tiny3, std::uint32_t>{{}}), true))),
				 101},
				{impl::makeInstruction<LoadTableStructInstruction>(sys::Pointer<ValuesCDataEntry>(
					 new ValuesCDataEntry(core::Variable::FromValue(sys::Vector<test::Wide24, std::uint32_t>{{}}), true))),
				 102},
				{impl::makeInstruction<StackUnwindInstruction>(nullptr, false, false), 222},
				{impl::makeInstruction<StackUnwindInstruction>(nullptr, true, false), 224},
				{impl::makeInstruction<CallFunctorInstruction>(sys::Pointer<IFunctorEntry>(new test::TestFunctor(0, 0)), std::string("Functor")), 188},
				{impl::makeInstruction<CallFunctorInstruction>(sys::Pointer<IFunctorEntry>(new test::TestFunctor(5, 0)), std::string("Functor")), 187},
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
