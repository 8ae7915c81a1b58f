#pragma once
// The serial kinds of instructions (0 to 163), the one numbering that block
// data identifies instruction classes by, and their factories. The opcode is
// a second numbering, derived from the object; the two never mix.

#include "engine/Event/Bytecode/Instructions.h"

#include <cstdint>
#include <functional>
#include <utility>

// X(kind, class) for every kind, in kind order.
#define VL_INSTRUCTION_KINDS(X) \
	X(0, PlaceLabelInstruction) \
	X(1, PushByteConstInstruction) \
	X(2, PushIntConstInstruction) \
	X(3, PushFloatConstInstruction) \
	X(4, PushDwordConstInstruction) \
	X(5, PushQwordConstInstruction) \
	X(6, PushStringValueInstruction) \
	X(7, PushStructValueInstruction) \
	X(8, PushObjectValueInstruction) \
	X(9, PushAddressValueInstruction) \
	X(10, DupInstruction) \
	X(11, PopInstruction) \
	X(12, PushIntArrayValueInstruction) \
	X(13, PushFloatArrayValueInstruction) \
	X(14, PushByteArrayValueInstruction) \
	X(15, PushStringArrayValueInstruction) \
	X(16, PushStructArrayValueInstruction) \
	X(17, PushObjectArrayValueInstruction) \
	X(18, InitByteInstruction) \
	X(19, InitWordInstruction) \
	X(20, InitDwordInstruction) \
	X(21, InitQwordInstruction) \
	X(22, InitStringInstruction) \
	X(23, InitStructInstruction) \
	X(24, InitDelegateInstruction) \
	X(25, InitMultiplexInstruction) \
	X(26, StoreByteInstruction) \
	X(27, StoreWordInstruction) \
	X(28, StoreDwordInstruction) \
	X(29, StoreQwordInstruction) \
	X(30, StoreStringInstruction) \
	X(31, StoreObjectInstruction) \
	X(32, StoreStructInstruction) \
	X(33, StoreArrayByteInstruction) \
	X(34, StoreArrayWordInstruction) \
	X(35, StoreArrayDwordInstruction) \
	X(36, StoreArrayQwordInstruction) \
	X(37, StoreArrayStringInstruction) \
	X(38, StoreArrayStructInstruction) \
	X(39, StoreArrayObjectInstruction) \
	X(40, StoreThisInstruction) \
	X(41, LoadByteInstruction) \
	X(42, LoadWordInstruction) \
	X(43, LoadDwordInstruction) \
	X(44, LoadQwordInstruction) \
	X(45, LoadAsRefInstruction) \
	X(46, LoadThisInstruction) \
	X(47, LoadDtInstruction) \
	X(48, LoadArraySizeInstruction) \
	X(49, LoadArrayMaxIndexInstruction) \
	X(50, LoadArrayByteInstruction) \
	X(51, LoadArrayWordInstruction) \
	X(52, LoadArrayDwordInstruction) \
	X(53, LoadArrayQwordInstruction) \
	X(54, LoadArrayAsRefInstruction) \
	X(55, LoadTableByteInstruction) \
	X(56, LoadTableIntInstruction) \
	X(57, LoadTableFloatInstruction) \
	X(58, LoadTableStringInstruction) \
	X(59, LoadTableStructInstruction) \
	X(60, LoadTableObjectInstruction) \
	X(61, SearchTableStringInstruction) \
	X(62, LoadDelegateSizeInstruction) \
	X(63, LoadDelegateValueInstruction) \
	X(64, ReadByteInstruction) \
	X(65, ReadWordInstruction) \
	X(66, ReadDwordInstruction) \
	X(67, ReadQwordInstruction) \
	X(68, CopyByteInstruction) \
	X(69, CopyWordInstruction) \
	X(70, CopyDwordInstruction) \
	X(71, CopyQwordInstruction) \
	X(72, CopyStringInstruction) \
	X(73, CopyStructInstruction) \
	X(74, CopyObjectInstruction) \
	X(75, DestroyStringInstruction) \
	X(76, DestroyStructInstruction) \
	X(77, DestroyObjectInstruction) \
	X(78, DestroyDelegateInstruction) \
	X(79, DestroyMultiplexInstruction) \
	X(80, DestroyYieldOperationInstruction) \
	X(81, AddIntInstruction) \
	X(82, AddFloatInstruction) \
	X(83, SubIntInstruction) \
	X(84, SubFloatInstruction) \
	X(85, MulIntInstruction) \
	X(86, MulFloatInstruction) \
	X(87, DivIntInstruction) \
	X(88, DivFloatInstruction) \
	X(89, ModIntInstruction) \
	X(90, ModFloatInstruction) \
	X(91, XorIntInstruction) \
	X(92, InvertBoolInstruction) \
	X(93, IncrementIntInstruction) \
	X(94, IncrementLocalIntInstruction) \
	X(95, DecrementIntInstruction) \
	X(96, DecrementLocalIntInstruction) \
	X(97, EqualsWordInstruction) \
	X(98, NotEqualsWordInstruction) \
	X(99, LessWordInstruction) \
	X(100, LessEqualsWordInstruction) \
	X(101, GreaterWordInstruction) \
	X(102, GreaterEqualsWordInstruction) \
	X(103, EqualsStringInstruction) \
	X(104, NotEqualsStringInstruction) \
	X(105, EqualsDwordInstruction) \
	X(106, NotEqualsDwordInstruction) \
	X(107, EqualsQwordInstruction) \
	X(108, NotEqualsQwordInstruction) \
	X(109, EqualsStructInstruction) \
	X(110, NotEqualsStructInstruction) \
	X(111, EqualsObjectInstruction) \
	X(112, NotEqualsObjectInstruction) \
	X(113, IsObjectValidInstruction) \
	X(114, IsObjectInvalidInstruction) \
	X(115, IntToFloatInstruction) \
	X(116, FloatToIntInstruction) \
	X(117, JumpInstruction) \
	X(118, JumpIfNotInstruction) \
	X(119, JumpIfInstruction) \
	X(120, JumpIfInspectNullInstruction) \
	X(121, JumpIfInspectNotNullInstruction) \
	X(122, JumpTableInstruction) \
	X(123, InspectInRangeInstruction) \
	X(124, TypeCheckInstruction) \
	X(125, TypeCastInstruction) \
	X(126, TypeCastOwnerInstruction) \
	X(127, AddSpaceInstruction) \
	X(128, CopyDwordToTopInstruction) \
	X(129, MoveDwordToTopInstruction) \
	X(130, NoOpInstruction) \
	X(131, SwapThisInstruction) \
	X(132, SwapWordInstruction) \
	X(133, SwapDwordInstruction) \
	X(134, CallNativeInstruction) \
	X(135, CallFunctorInstruction) \
	X(136, CallInstruction) \
	X(137, CallVirtualInstruction) \
	X(138, IsEntryActiveInstruction) \
	X(139, IsEntryActiveStaticInstruction) \
	X(140, InterruptEntryInstruction) \
	X(141, InterruptEntryStaticInstruction) \
	X(142, ReturnInstruction) \
	X(143, BeginYieldFrameInstruction) \
	X(144, BeginYieldFrameStaticInstruction) \
	X(145, YieldInstruction) \
	X(146, YieldIfInstruction) \
	X(147, YieldIfNotInstruction) \
	X(148, RunTimerInstruction) \
	X(149, YieldOperationInstruction) \
	X(150, BeginMultiplexInstruction) \
	X(151, BeginMultiplexDynamicInstruction) \
	X(152, EndMultiplexInstruction) \
	X(153, ExitMultiplexInstruction) \
	X(154, StackUnwindInstruction) \
	X(155, StackUnwindInterruptInstruction) \
	X(156, SetFrameInstruction) \
	X(157, RestoreFrameInstruction) \
	X(158, CheckNullRefInstruction) \
	X(159, CheckNullRefGuardedInstruction) \
	X(160, AddDelegateInstruction) \
	X(161, RemoveDelegateInstruction) \
	X(162, CallDelegateInstruction) \
	X(163, InvokeDelegateInstruction)

namespace vl::event
{
	inline constexpr std::uint8_t InstructionKindCount = 164;

	template <class T>
	struct InstructionKind;

#define VL_INSTRUCTION_KIND(kind, Class) \
	template <> \
	struct InstructionKind<Class> \
	{ \
		static constexpr std::uint8_t value = kind; \
	};
	VL_INSTRUCTION_KINDS(VL_INSTRUCTION_KIND)
#undef VL_INSTRUCTION_KIND

	namespace impl
	{
		// The generator-side factory: builds the instruction and gives it its kind.
		template <class T, class... Args>
		sys::Pointer<BaseInstruction> makeInstruction(Args&&... args)
		{
			auto* instruction = new T(std::forward<Args>(args)...);
			instruction->SetSerialKind(InstructionKind<T>::value);
			return sys::Pointer<BaseInstruction>(instruction);
		}
	}

	// Reads one instruction; throws FileException for damaged data.
	sys::Pointer<BaseInstruction> readInstruction(BytecodeDeserializeStream& stream);
	// A count, then the instructions (each behind the debug marker in a debug
	// stream). Nothing half-built is left behind on damaged data.
	InstructionList readInstructionList(BytecodeDeserializeStream& stream);
	void serializeInstructionList(BytecodeSerializeStream& stream, const InstructionList& instructions,
								  const std::function<void(const BaseInstruction&)>& callback = {});
	// Removes instructions that became empty; calls back with every other one.
	void fixupInstructionList(InstructionList& instructions, BytecodeFixupStream& stream,
							  const std::function<void(BaseInstruction&)>& callback = {});
	// Runs every instruction's code writer over the stream, in list order.
	void processInstructionList(const InstructionList& instructions, BytecodeProcessStream& stream);

	// The custom value in front of every instruction of a debug stream.
	inline constexpr std::uint32_t InstructionDebugMarker = 0x2E5506DA;
}
