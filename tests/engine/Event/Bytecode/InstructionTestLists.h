#pragma once
// One instruction of every kind, built through the factories, with the
// opcode and notify flag each must have.

#include "InstructionTestSupport.h"

#include <vector>

namespace vl::event
{
	namespace instruction_test
	{
		using vl::test::TestSymbols;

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
		void addKind(AllKinds& all, std::uint32_t opcode, bool notify, Args&&... args)
		{
			all.list.PushBack(impl::makeInstruction<T>(std::forward<Args>(args)...));
			all.expected.push_back({opcode, notify});
		}

		inline AllKinds makeAllKinds(const TestSymbols& symbols)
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

		addKind<PlaceLabelInstruction>(all, 255, false, std::move(back));
		addKind<PushByteConstInstruction>(all, 1, false, std::uint8_t(7));
		addKind<PushIntConstInstruction>(all, 0, false, -5);
		addKind<PushFloatConstInstruction>(all, 0, false, 2.5f);
		addKind<PushDwordConstInstruction>(all, 2, false, std::uint64_t(0x1122334455667788));
		addKind<PushQwordConstInstruction>(all, 3, false, uint128_t{1, 2});
		addKind<PushStringValueInstruction>(all, 2, false, StringCDataEntry(u"a text too long for the inline buffer of a string"));
		addKind<PushStructValueInstruction>(all, 2, false, core::Variable::FromValue(Pair8{3, 4}));
		addKind<PushObjectValueInstruction>(all, 2, false, nullptr, core::NO_SPECIFIC_TYPE);
		addKind<PushAddressValueInstruction>(all, 2, false, symbols.target);
		addKind<DupInstruction>(all, 104, false, std::uint8_t(8));
		addKind<PopInstruction>(all, 7, false, 12u);
		addKind<PushIntArrayValueInstruction>(all, 2, false, ArrayCDataEntry<std::int32_t>({1, 2, 3}));
		addKind<PushFloatArrayValueInstruction>(all, 2, false, ArrayCDataEntry<float>({1.5f}));
		addKind<PushByteArrayValueInstruction>(all, 2, false, ArrayCDataEntry<std::uint8_t>({9, 8}));
		addKind<PushStringArrayValueInstruction>(all, 2, false, ArrayCDataEntry<std::u16string>({u"one", u"two"}));
		addKind<PushStructArrayValueInstruction>(all, 2, false,
											 sys::Pointer<ValuesCDataEntry>(new ValuesCDataEntry(
												 core::Variable::FromValue(sys::Vector<Pair8, std::uint32_t>{{1, 2}, {3, 4}}), false)));
		addKind<PushObjectArrayValueInstruction>(
			all, 2, false,
			sys::Pointer<ValuesCDataEntry>(new ValuesCDataEntry(core::Variable(core::TypeId(core::VariableType::Object, thingType(), true)), false)));
		addKind<InitByteInstruction>(all, 9, false, TargetVariableLocation(local));
		addKind<InitWordInstruction>(all, 14, false, TargetVariableLocation(ThisLocation{8}));
		addKind<InitDwordInstruction>(all, 12, false, TargetVariableLocation(local));
		addKind<InitQwordInstruction>(all, 13, false, TargetVariableLocation(local));
		addKind<InitStringInstruction>(all, 16, false, TargetVariableLocation(ThisLocation{32}));
		addKind<InitStructInstruction>(all, 11, false, TargetVariableLocation(local), pairType());
		addKind<InitDelegateInstruction>(all, 20, false, 40u);
		addKind<InitMultiplexInstruction>(all, 21, false, local);
		addKind<StoreByteInstruction>(all, 30, false, TargetLocation(global));
		addKind<StoreWordInstruction>(all, 22, false, TargetLocation(local));
		addKind<StoreDwordInstruction>(all, 48, false, TargetLocation(IndirectLocation{4}));
		addKind<StoreQwordInstruction>(all, 56, false, TargetLocation(ThisLocation{16}));
		addKind<StoreStringInstruction>(all, 61, false, TargetLocation(global), true);
		addKind<StoreObjectInstruction>(all, 26, false, TargetLocation(local), thingType(), false);
		addKind<StoreStructInstruction>(all, 53, false, TargetLocation(ThisLocation{8}), tinyType(), true);
		addKind<StoreArrayByteInstruction>(all, 37, true);
		addKind<StoreArrayWordInstruction>(all, 36, true);
		addKind<StoreArrayDwordInstruction>(all, 41, true);
		addKind<StoreArrayQwordInstruction>(all, 42, true);
		addKind<StoreArrayStringInstruction>(all, 38, true);
		addKind<StoreArrayStructInstruction>(all, 39, true, pairType());
		addKind<StoreArrayObjectInstruction>(all, 40, true, thingType());
		addKind<StoreThisInstruction>(all, 57, false);
		addKind<LoadByteInstruction>(all, 63, false, TargetLocation(local));
		addKind<LoadWordInstruction>(all, 67, false, TargetLocation(IndirectLocation{0}));
		addKind<LoadDwordInstruction>(all, 76, false, TargetLocation(ThisLocation{12}));
		addKind<LoadQwordInstruction>(all, 85, false, TargetLocation(global));
		addKind<LoadAsRefInstruction>(all, 65, false, TargetLocation(local));
		addKind<LoadThisInstruction>(all, 88, false);
		addKind<LoadDtInstruction>(all, 89, false);
		addKind<LoadArraySizeInstruction>(all, 90, false);
		addKind<LoadArrayMaxIndexInstruction>(all, 91, false);
		addKind<LoadArrayByteInstruction>(all, 93, true);
		addKind<LoadArrayWordInstruction>(all, 92, true);
		addKind<LoadArrayDwordInstruction>(all, 94, true);
		addKind<LoadArrayQwordInstruction>(all, 95, true);
		addKind<LoadArrayAsRefInstruction>(all, 96, true, std::uint8_t(24));
		addKind<LoadTableByteInstruction>(all, 98, false, TableCDataEntry<std::uint8_t>({1, 0, 1}));
		addKind<LoadTableIntInstruction>(all, 97, false, TableCDataEntry<std::int32_t>({5, 6, 7}));
		addKind<LoadTableFloatInstruction>(all, 97, false, TableCDataEntry<float>({0.5f}));
		addKind<LoadTableStringInstruction>(all, 99, false, TableCDataEntry<std::u16string>({u"left", u"right"}));
		addKind<LoadTableStructInstruction>(all, 100, false,
										sys::Pointer<ValuesCDataEntry>(new ValuesCDataEntry(
											core::Variable::FromValue(sys::Vector<Pair8, std::uint32_t>{{5, 6}}), true)));
		addKind<LoadTableObjectInstruction>(
			all, 100, false,
			sys::Pointer<ValuesCDataEntry>(new ValuesCDataEntry(core::Variable(core::TypeId(core::VariableType::Object, thingType(), true)), true)));
		addKind<SearchTableStringInstruction>(all, 184, false, TableCDataEntry<std::u16string>({u"a", u"b", u"c"}));
		addKind<LoadDelegateSizeInstruction>(all, 72, false, TargetLocation(IndirectLocation{0}));
		addKind<LoadDelegateValueInstruction>(all, 87, false, TargetLocation(global));
		addKind<ReadByteInstruction>(all, 108, false);
		addKind<ReadWordInstruction>(all, 107, false);
		addKind<ReadDwordInstruction>(all, 109, false);
		addKind<ReadQwordInstruction>(all, 110, false);
		addKind<CopyByteInstruction>(all, 112, false);
		addKind<CopyWordInstruction>(all, 111, false);
		addKind<CopyDwordInstruction>(all, 116, false);
		addKind<CopyQwordInstruction>(all, 117, false);
		addKind<CopyStringInstruction>(all, 118, false, true);
		addKind<CopyStructInstruction>(all, 114, false, tinyType(), false);
		addKind<CopyObjectInstruction>(all, 115, false, thingType(), true);
		addKind<DestroyStringInstruction>(all, 119, false, TargetVariableLocation(local));
		addKind<DestroyStructInstruction>(all, 123, false, TargetVariableLocation(ThisLocation{4}), pairType());
		addKind<DestroyObjectInstruction>(all, 121, false, TargetVariableLocation(local), thingType());
		addKind<DestroyDelegateInstruction>(all, 125, false, 48u);
		addKind<DestroyMultiplexInstruction>(all, 126, false, local);
		addKind<DestroyYieldOperationInstruction>(all, 127, false, local);
		const std::uint32_t plainOpcodes[] = {128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140};
		addKind<AddIntInstruction>(all, plainOpcodes[0], false);
		addKind<AddFloatInstruction>(all, plainOpcodes[1], false);
		addKind<SubIntInstruction>(all, plainOpcodes[2], false);
		addKind<SubFloatInstruction>(all, plainOpcodes[3], false);
		addKind<MulIntInstruction>(all, plainOpcodes[4], false);
		addKind<MulFloatInstruction>(all, plainOpcodes[5], false);
		addKind<DivIntInstruction>(all, plainOpcodes[6], false);
		addKind<DivFloatInstruction>(all, plainOpcodes[7], false);
		addKind<ModIntInstruction>(all, plainOpcodes[8], false);
		addKind<ModFloatInstruction>(all, plainOpcodes[9], false);
		addKind<XorIntInstruction>(all, plainOpcodes[10], false);
		addKind<InvertBoolInstruction>(all, plainOpcodes[11], false);
		addKind<IncrementIntInstruction>(all, plainOpcodes[12], false);
		addKind<IncrementLocalIntInstruction>(all, 141, false, local);
		addKind<DecrementIntInstruction>(all, 142, false);
		addKind<DecrementLocalIntInstruction>(all, 143, false, local);
		addKind<EqualsWordInstruction>(all, 144, false);
		addKind<NotEqualsWordInstruction>(all, 145, false);
		addKind<LessWordInstruction>(all, 146, false);
		addKind<LessEqualsWordInstruction>(all, 147, false);
		addKind<GreaterWordInstruction>(all, 148, false);
		addKind<GreaterEqualsWordInstruction>(all, 149, false);
		addKind<EqualsStringInstruction>(all, 150, false);
		addKind<NotEqualsStringInstruction>(all, 151, false);
		addKind<EqualsDwordInstruction>(all, 154, false);
		addKind<NotEqualsDwordInstruction>(all, 155, false);
		addKind<EqualsQwordInstruction>(all, 156, false);
		addKind<NotEqualsQwordInstruction>(all, 157, false);
		addKind<EqualsStructInstruction>(all, 152, false, pairType());
		addKind<NotEqualsStructInstruction>(all, 153, false, tinyType());
		addKind<EqualsObjectInstruction>(all, 158, false, thingType());
		addKind<NotEqualsObjectInstruction>(all, 159, false, thingType());
		addKind<IsObjectValidInstruction>(all, 160, false, core::NO_SPECIFIC_TYPE);
		addKind<IsObjectInvalidInstruction>(all, 161, false, thingType());
		addKind<IntToFloatInstruction>(all, 164, false);
		addKind<FloatToIntInstruction>(all, 165, false);
		addKind<JumpInstruction>(all, 177, false, backLabel);
		addKind<JumpIfNotInstruction>(all, 178, false, forwardLabel);
		addKind<JumpIfInstruction>(all, 179, false, backLabel);
		addKind<JumpIfInspectNullInstruction>(all, 180, false, forwardLabel);
		addKind<JumpIfInspectNotNullInstruction>(all, 181, false, backLabel);
		addKind<JumpTableInstruction>(all, 182, false, JumpTableCDataEntry({&backLabel, &forwardLabel, &backLabel}));
		addKind<InspectInRangeInstruction>(all, 183, true, 3);
		addKind<TypeCheckInstruction>(all, 166, false, symbols.enemy);
		addKind<TypeCastInstruction>(all, 168, true, symbols.enemy, true);
		addKind<TypeCastOwnerInstruction>(all, 169, false, symbols.enemy, false);
		addKind<AddSpaceInstruction>(all, 171, false, 16u);
		addKind<CopyDwordToTopInstruction>(all, 172, false, std::uint8_t(8));
		addKind<MoveDwordToTopInstruction>(all, 173, false, std::uint8_t(16));
		addKind<NoOpInstruction>(all, 207, false);
		addKind<SwapThisInstruction>(all, 174, false);
		addKind<SwapWordInstruction>(all, 175, false);
		addKind<SwapDwordInstruction>(all, 176, false);
		addKind<CallNativeInstruction>(all, 185, true, symbols.native);
		addKind<CallFunctorInstruction>(all, 186, true, sys::Pointer<IFunctorEntry>(new TestFunctor(1, 77)), std::string("InstrFunctor"));
		addKind<CallInstruction>(all, 192, true, symbols.target, std::uint8_t(3));
		addKind<CallVirtualInstruction>(all, 193, true, std::uint8_t(2));
		addKind<IsEntryActiveInstruction>(all, 202, false, std::uint8_t(1), true);
		addKind<IsEntryActiveStaticInstruction>(all, 203, false, global);
		addKind<InterruptEntryInstruction>(all, 204, false, std::uint8_t(2), false);
		addKind<InterruptEntryStaticInstruction>(all, 206, false, global);
		addKind<ReturnInstruction>(all, 208, false);
		addKind<BeginYieldFrameInstruction>(all, 209, false, std::uint8_t(1), 64u);
		addKind<BeginYieldFrameStaticInstruction>(all, 210, false, global, 32u);
		addKind<YieldInstruction>(all, 211, false, forwardLabel);
		addKind<YieldIfInstruction>(all, 212, false, backLabel);
		addKind<YieldIfNotInstruction>(all, 213, false, forwardLabel);
		addKind<RunTimerInstruction>(all, 215, false, local);
		addKind<YieldOperationInstruction>(all, 214, true, local, true);
		addKind<BeginMultiplexInstruction>(all, 216, false, local, forwardLabel, JumpTableCDataEntry({&backLabel}));
		addKind<BeginMultiplexDynamicInstruction>(all, 217, false, local, forwardLabel);
		addKind<EndMultiplexInstruction>(all, 221, false);
		addKind<ExitMultiplexInstruction>(all, 220, false);
		addKind<StackUnwindInstruction>(all, 223, false, &forwardLabel, false, true);
		addKind<StackUnwindInterruptInstruction>(all, 225, false, std::uint8_t(1));
		addKind<SetFrameInstruction>(all, 226, false);
		addKind<RestoreFrameInstruction>(all, 227, false);
		addKind<CheckNullRefInstruction>(all, 199, true, std::uint8_t(0));
		addKind<CheckNullRefGuardedInstruction>(all, 200, false, forwardLabel);
		addKind<AddDelegateInstruction>(all, 228, false, TargetLocation(IndirectLocation{0}));
		addKind<RemoveDelegateInstruction>(all, 232, false, TargetLocation(ThisLocation{56}));
		addKind<CallDelegateInstruction>(all, 197, false, TargetLocation(global));
		addKind<InvokeDelegateInstruction>(all, 198, false);
		addKind<PlaceLabelInstruction>(all, 255, false, std::move(forward));
		return all;
	}

		inline std::uint32_t opcodeOf(const BaseInstruction& instruction)
		{
			const auto* opcode = dynamic_cast<const OpcodeInstruction*>(&instruction);
			return opcode ? fromOpCode(opcode->GetOpCode()) : 255;
		}
	}
}
