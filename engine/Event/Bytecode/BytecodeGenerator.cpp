#include "engine/Event/Bytecode/BytecodeGenerator.h"

#include "engine/Core/ValueOperations.h"
#include "engine/Core/Variable.h"
#include "engine/Core/VariableView.h"
#include "engine/Event/Bytecode/BytecodeOptimizer.h"
#include "engine/Event/Compile/LocalVariableLifetimeRecord.h"
#include "engine/Event/Binding/RuntimeCommand.h"
#include "engine/Event/Binding/FunctorCDataType.h"
#include "engine/Event/Bytecode/InstructionKinds.h"
#include "engine/Event/Bytecode/LocationInitParam.h"
#include "engine/Event/Bytecode/StaticVariableOffset.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "engine/Event/Runtime/StaticSectionID.h"
#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"

namespace vl::event
{
	namespace
	{
		// An array value over elements the caller owns, for copying into a constant.
		core::Variable copyElementsAsArray(const void* elements, std::uint32_t count, core::TypeId elementType)
		{
			const core::ArrayRecord record{const_cast<void*>(elements), count, count};
			return core::Variable(core::ConstVariableView(&record, elementType.AsArray()));
		}

		// What the writer hands back lives in the instruction: a dropped one leaves nothing to hand back.
		template <class T>
		T& keptInstruction(T* instruction)
		{
			if (!instruction)
				throw VLRuntimeError("An instruction interceptor dropped an instruction whose label or operand the compiler still uses.");
			return *instruction;
		}

		void checkSourceRoom(std::uint8_t count, const char* what)
		{
			// One-byte counts: a 256th entry would wrap and corrupt the source
			// mapping of every later instruction.
			if (count == 255)
				throw VLRuntimeError(sys::format("The bytecode generator's {} holds at most 255 entries.", what));
		}
	}

	// Generated list

	IntermediateBytecode::IntermediateBytecode(InstructionList&& instructions) noexcept : m_vInstructions(std::move(instructions)) {}

	IntermediateBytecode& IntermediateBytecode::operator=(IntermediateBytecode&& other) noexcept
	{
		if (this != &other)
		{
			Release();
			m_vInstructions = std::move(other.m_vInstructions);
		}
		return *this;
	}

	IntermediateBytecode::~IntermediateBytecode() { Release(); }

	void IntermediateBytecode::Release() noexcept
	{
		// Jumps point at labels owned by later instructions: last to first.
		while (!m_vInstructions.IsEmpty())
			m_vInstructions.PopBack();
	}

	// Construction

	BytecodeGenerator::BytecodeGenerator(std::uint32_t capacity) { m_vInstructions.Reserve(capacity); }

	BytecodeGenerator::BytecodeGenerator(InstructionList&& instructions) noexcept : m_vInstructions(std::move(instructions)) {}

	BytecodeGenerator::BytecodeGenerator(BytecodeGenerator&& other) noexcept
		: m_onAppend(other.m_onAppend), m_onYieldMark(other.m_onYieldMark), m_interceptor(other.m_interceptor),
		  m_vInstructions(std::move(other.m_vInstructions)), m_vSourceStack(std::move(other.m_vSourceStack)),
		  m_pendingYieldMark(other.m_pendingYieldMark)
	{
	}

	BytecodeGenerator::~BytecodeGenerator()
	{
		while (!m_vSourceStack.IsEmpty())
			m_vSourceStack.PopBack();
		while (!m_vInstructions.IsEmpty())
			m_vInstructions.PopBack();
	}

	// The list

	void BytecodeGenerator::AppendInstructions(InstructionList&& instructions)
	{
		for (sys::Pointer<BaseInstruction>& instruction : instructions)
			m_vInstructions.EmplaceBack(std::move(instruction));
		instructions.Clear();
	}

	void BytecodeGenerator::RemoveAt(std::uint32_t index) { m_vInstructions.Erase(index); }

	IntermediateBytecode BytecodeGenerator::Generate() &&
	{
		return IntermediateBytecode(std::move(m_vInstructions));
	}

	void BytecodeGenerator::Fixup(const BytecodeFixupStream& stream, sys::FunctionRef<void(const BaseInstruction&)> visit)
	{
		// The hooks only read the segment bases; the stream is shared by every instruction.
		BytecodeFixupStream& bases = const_cast<BytecodeFixupStream&>(stream);
		std::uint32_t index = 0;
		while (index < m_vInstructions.Size())
		{
			BaseInstruction& instruction = *m_vInstructions[index];
			if (instruction.Fixup(bases))
			{
				RemoveAt(index);
				continue;
			}
			if (visit)
				visit(instruction);
			++index;
		}
	}

	void BytecodeGenerator::Optimize(sys::WStringView name, LocalVariableLifetimeRecord& lifetimes, OptimizerStats* stats,
									 sys::FunctionRef<void(const BaseInstruction&, BaseInstruction*)> callback)
	{
		BytecodeOptimizer optimizer(m_vInstructions, name, lifetimes, stats, callback);
		optimizer.Run();
	}

	// Sources

	BytecodeGenerator::SourceScope BytecodeGenerator::PushSourceNode(const RuntimeCommand& command, bool nested)
	{
		InstructionCommandSourceMapping mapping{command.GetName().ToString(), command.GetSourceUID(),
												static_cast<std::uint8_t>(command.GetOwningContainerId() != RuntimeCommand::NO_CONTAINER ? 1 : 0)};
		if (nested && !m_vSourceStack.IsEmpty())
		{
			checkSourceRoom(m_vSourceStack.Back().Size(), "source record");
			m_vSourceStack.Back().EmplaceBack(std::move(mapping));
			return SourceScope(this, true, &command);
		}
		checkSourceRoom(m_vSourceStack.Size(), "source stack");
		SourceRecord record;
		record.EmplaceBack(std::move(mapping));
		m_vSourceStack.EmplaceBack(std::move(record));
		return SourceScope(this, false, &command);
	}

	void BytecodeGenerator::PopSourceNode(const RuntimeCommand&, bool nested) noexcept
	{
		if (m_vSourceStack.IsEmpty())
			return;
		if (nested)
		{
			if (!m_vSourceStack.Back().IsEmpty())
				m_vSourceStack.Back().PopBack();
		}
		else
			m_vSourceStack.PopBack();
	}

	void BytecodeGenerator::ApplyCurrentSource(BaseInstruction& instruction) const
	{
		if (!m_vSourceStack.IsEmpty())
			instruction.SetSource(m_vSourceStack.Back());
	}

	void BytecodeGenerator::MarkInstructionAsYield(BaseInstruction& instruction, bool atStart)
	{
		instruction.MarkAsYield(atStart);
		if (m_onYieldMark)
			m_onYieldMark(instruction, atStart);
	}

	// Emission

	BaseInstruction* BytecodeGenerator::Emit(sys::Pointer<BaseInstruction>&& owned, bool isLabel)
	{
		sys::Pointer<BaseInstruction> instruction(std::move(owned));
		BaseInstruction* result = instruction.Get();
		ApplyCurrentSource(*result);
		if (!isLabel && m_pendingYieldMark)
		{
			m_pendingYieldMark = false;
			MarkInstructionAsYield(*result, true);
		}
		if (m_interceptor)
		{
			// What the interceptor leaves in the pointer dies with it.
			sys::Pointer<BaseInstruction> handed(std::move(instruction));
			m_interceptor(std::move(handed));
			return handed ? nullptr : result;
		}
		m_vInstructions.EmplaceBack(std::move(instruction));
		if (result->GetNotifyFlag() && m_onAppend)
			m_onAppend(*result);
		return result;
	}

	template <class T, class... Args>
	T* BytecodeGenerator::WriteInstruction(Args&&... args)
	{
		return static_cast<T*>(Emit(impl::makeInstruction<T>(std::forward<Args>(args)...), false));
	}

	// Labels and jumps

	sys::Pointer<Label> BytecodeGenerator::AddFutureLabel(bool yieldTarget)
	{
		sys::Pointer<Label> label(new Label());
		label->kind = yieldTarget ? 1 : 0;
		return label;
	}

	const Label& BytecodeGenerator::AddLabel(bool yieldTarget) { return PlaceLabel(AddFutureLabel(yieldTarget)); }

	const Label& BytecodeGenerator::PlaceLabel(sys::Pointer<Label>&& label)
	{
		const Label& placed = *label;
		if (placed.IsYieldTarget())
			m_pendingYieldMark = true;
		// A pending mark stays pending across the placement and lands on the next real instruction.
		keptInstruction(Emit(impl::makeInstruction<PlaceLabelInstruction>(std::move(label)), true));
		return placed;
	}

	void BytecodeGenerator::PlaceLabelIf(sys::Pointer<Label>&& label)
	{
		if (label)
			PlaceLabel(std::move(label));
	}

	void BytecodeGenerator::AddWrapLabel(sys::FunctionRef<void(const Label&)> write)
	{
		sys::Pointer<Label> label = AddFutureLabel(false);
		write(*label);
		PlaceLabel(std::move(label));
	}

	sys::Pointer<Label> BytecodeGenerator::BeginWriteJump()
	{
		sys::Pointer<Label> label = AddFutureLabel(false);
		WriteJump(*label);
		return label;
	}

	sys::Pointer<Label> BytecodeGenerator::BeginWriteJumpIf()
	{
		sys::Pointer<Label> label = AddFutureLabel(false);
		WriteJumpIf(*label);
		return label;
	}

	sys::Pointer<Label> BytecodeGenerator::BeginWriteJumpIfNot()
	{
		sys::Pointer<Label> label = AddFutureLabel(false);
		WriteJumpIfNot(*label);
		return label;
	}

	sys::Pointer<Label> BytecodeGenerator::BeginWriteCheckNullRefGuarded()
	{
		sys::Pointer<Label> label = AddFutureLabel(false);
		WriteInstruction<CheckNullRefGuardedInstruction>(*label);
		return label;
	}

	BytecodeGenerator::LabelList& BytecodeGenerator::BeginWriteJumpTable() { return keptInstruction(WriteInstruction<JumpTableInstruction>()).GetLabels(); }

	BytecodeGenerator::LabelList& BytecodeGenerator::WriteBeginMultiplex(const LocalLocation& state, const Label& exit)
	{
		return keptInstruction(WriteInstruction<BeginMultiplexInstruction>(state, exit)).GetLabels();
	}

	BytecodeGenerator::InterceptBlock BytecodeGenerator::InterceptInstructions(Interceptor interceptor) noexcept
	{
		const Interceptor previous = m_interceptor;
		m_interceptor = interceptor;
		return InterceptBlock(this, previous);
	}

	// Constants

	void BytecodeGenerator::WritePushIntConst(std::int32_t value) { WriteInstruction<PushIntConstInstruction>(value); }
	void BytecodeGenerator::WritePushFloatConst(float value) { WriteInstruction<PushFloatConstInstruction>(value); }
	void BytecodeGenerator::WritePushByteConst(std::uint8_t value) { WriteInstruction<PushByteConstInstruction>(value); }
	void BytecodeGenerator::WritePushDwordConst(std::uint64_t value) { WriteInstruction<PushDwordConstInstruction>(value); }
	void BytecodeGenerator::WritePushQwordConst(const uint128_t& value) { WriteInstruction<PushQwordConstInstruction>(value); }

	void BytecodeGenerator::WritePushStringConst(std::u16string&& value)
	{
		WriteInstruction<PushStringValueInstruction>(StringCDataEntry(std::move(value)));
	}

	void BytecodeGenerator::WritePushStructConst(sys::Pointer<char[]>&& bytes, std::uint8_t structType)
	{
		const sys::Pointer<char[]> owned(std::move(bytes));
		core::Variable value(core::ConstVariableView(owned.Get(), core::TypeId(core::VariableType::Struct, structType)));
		WriteInstruction<PushStructValueInstruction>(std::move(value));
	}

	void BytecodeGenerator::WritePushObjectConst(const void* object, std::uint8_t objectType)
	{
		WriteInstruction<PushObjectValueInstruction>(object, objectType);
	}

	void BytecodeGenerator::WritePushAddress(const CallableAddress& address) { WriteInstruction<PushAddressValueInstruction>(address); }

	void BytecodeGenerator::WritePushIntArrayConst(sys::Vector<std::int32_t, std::uint32_t>&& values)
	{
		WriteInstruction<PushIntArrayValueInstruction>(ArrayCDataEntry<std::int32_t>(std::move(values)));
	}

	void BytecodeGenerator::WritePushFloatArrayConst(sys::Vector<float, std::uint32_t>&& values)
	{
		WriteInstruction<PushFloatArrayValueInstruction>(ArrayCDataEntry<float>(std::move(values)));
	}

	void BytecodeGenerator::WritePushByteArrayConst(sys::Vector<std::uint8_t, std::uint32_t>&& values)
	{
		WriteInstruction<PushByteArrayValueInstruction>(ArrayCDataEntry<std::uint8_t>(std::move(values)));
	}

	void BytecodeGenerator::WritePushStringArrayConst(sys::Vector<std::u16string, std::uint32_t>&& values)
	{
		WriteInstruction<PushStringArrayValueInstruction>(ArrayCDataEntry<std::u16string>(std::move(values)));
	}

	void BytecodeGenerator::WritePushStructArrayConst(const void* elements, std::uint32_t count, std::uint8_t structType)
	{
		core::Variable values = copyElementsAsArray(elements, count, core::TypeId(core::VariableType::Struct, structType));
		WriteInstruction<PushStructArrayValueInstruction>(sys::makePointer<ValuesCDataEntry>(std::move(values), false));
	}

	void BytecodeGenerator::WritePushObjectArrayConst(sys::Vector<void*, std::uint32_t>&& objects, std::uint8_t objectType)
	{
		const sys::Vector<void*, std::uint32_t> owned(std::move(objects));
		core::Variable values = copyElementsAsArray(owned.Data(), owned.Size(), core::TypeId(core::VariableType::Object, objectType));
		WriteInstruction<PushObjectArrayValueInstruction>(sys::makePointer<ValuesCDataEntry>(std::move(values), false));
	}

	// Stack shape and frame

	void BytecodeGenerator::WriteDup(std::uint8_t size) { WriteInstruction<DupInstruction>(size); }
	void BytecodeGenerator::WritePop(std::uint8_t size) { WriteInstruction<PopInstruction>(std::uint32_t(size)); }
	std::uint32_t& BytecodeGenerator::WritePopPlaceholder() { return keptInstruction(WriteInstruction<PopInstruction>(0xFFFFFFFFu)).GetSizeRef(); }
	void BytecodeGenerator::WriteAddSpace(std::uint32_t size) { WriteInstruction<AddSpaceInstruction>(size); }
	std::uint32_t& BytecodeGenerator::WriteAddSpacePlaceholder() { return keptInstruction(WriteInstruction<AddSpaceInstruction>(0xFFFFFFFFu)).GetValueRef(); }
	void BytecodeGenerator::WriteCopyDwordToTop(std::uint8_t distance) { WriteInstruction<CopyDwordToTopInstruction>(distance); }
	void BytecodeGenerator::WriteMoveDwordToTop(std::uint8_t distance) { WriteInstruction<MoveDwordToTopInstruction>(distance); }
	void BytecodeGenerator::WriteSwapThis() { WriteInstruction<SwapThisInstruction>(); }
	void BytecodeGenerator::WriteSwapWord() { WriteInstruction<SwapWordInstruction>(); }
	void BytecodeGenerator::WriteSwapDword() { WriteInstruction<SwapDwordInstruction>(); }
	void BytecodeGenerator::WriteNoOp() { WriteInstruction<NoOpInstruction>(); }
	void BytecodeGenerator::WriteSetFrame() { WriteInstruction<SetFrameInstruction>(); }
	void BytecodeGenerator::WriteRestoreFrame() { WriteInstruction<RestoreFrameInstruction>(); }

	// Loads and stores

	void BytecodeGenerator::WriteLoadWord(const TargetLocation& location) { WriteInstruction<LoadWordInstruction>(location); }
	void BytecodeGenerator::WriteLoadByte(const TargetLocation& location) { WriteInstruction<LoadByteInstruction>(location); }
	void BytecodeGenerator::WriteLoadDword(const TargetLocation& location) { WriteInstruction<LoadDwordInstruction>(location); }
	void BytecodeGenerator::WriteLoadAsRef(const TargetLocation& location) { WriteInstruction<LoadAsRefInstruction>(location); }
	void BytecodeGenerator::WriteLoadQword(const TargetLocation& location) { WriteInstruction<LoadQwordInstruction>(location); }
	void BytecodeGenerator::WriteStoreWord(const TargetLocation& location) { WriteInstruction<StoreWordInstruction>(location); }
	void BytecodeGenerator::WriteStoreByte(const TargetLocation& location) { WriteInstruction<StoreByteInstruction>(location); }
	void BytecodeGenerator::WriteStoreDword(const TargetLocation& location) { WriteInstruction<StoreDwordInstruction>(location); }
	void BytecodeGenerator::WriteStoreQword(const TargetLocation& location) { WriteInstruction<StoreQwordInstruction>(location); }

	void BytecodeGenerator::WriteStoreString(const TargetLocation& location, bool init)
	{
		WriteInstruction<StoreStringInstruction>(location, init);
	}

	void BytecodeGenerator::WriteStoreStruct(const TargetLocation& location, std::uint8_t structType, bool init)
	{
		WriteInstruction<StoreStructInstruction>(location, structType, init);
	}

	void BytecodeGenerator::WriteStoreObject(const TargetLocation& location, std::uint8_t objectType, bool init)
	{
		WriteInstruction<StoreObjectInstruction>(location, objectType, init);
	}

	void BytecodeGenerator::WriteLoadThis() { WriteInstruction<LoadThisInstruction>(); }
	void BytecodeGenerator::WriteStoreThis() { WriteInstruction<StoreThisInstruction>(); }
	void BytecodeGenerator::WriteLoadDt() { WriteInstruction<LoadDtInstruction>(); }
	void BytecodeGenerator::WriteReadWord() { WriteInstruction<ReadWordInstruction>(); }
	void BytecodeGenerator::WriteReadByte() { WriteInstruction<ReadByteInstruction>(); }
	void BytecodeGenerator::WriteReadDword() { WriteInstruction<ReadDwordInstruction>(); }
	void BytecodeGenerator::WriteReadQword() { WriteInstruction<ReadQwordInstruction>(); }
	void BytecodeGenerator::WriteCopyWord() { WriteInstruction<CopyWordInstruction>(); }
	void BytecodeGenerator::WriteCopyByte() { WriteInstruction<CopyByteInstruction>(); }
	void BytecodeGenerator::WriteCopyDword() { WriteInstruction<CopyDwordInstruction>(); }
	void BytecodeGenerator::WriteCopyQword() { WriteInstruction<CopyQwordInstruction>(); }
	void BytecodeGenerator::WriteCopyString(bool init) { WriteInstruction<CopyStringInstruction>(init); }
	void BytecodeGenerator::WriteCopyStruct(std::uint8_t structType, bool init) { WriteInstruction<CopyStructInstruction>(structType, init); }
	void BytecodeGenerator::WriteCopyObject(std::uint8_t objectType, bool init) { WriteInstruction<CopyObjectInstruction>(objectType, init); }

	// Initialisation and destruction

	void BytecodeGenerator::WriteInitWord(const TargetVariableLocation& location) { WriteInstruction<InitWordInstruction>(location); }
	void BytecodeGenerator::WriteInitByte(const TargetVariableLocation& location) { WriteInstruction<InitByteInstruction>(location); }
	void BytecodeGenerator::WriteInitString(const TargetVariableLocation& location) { WriteInstruction<InitStringInstruction>(location); }

	void BytecodeGenerator::WriteInitStruct(const TargetVariableLocation& location, std::uint8_t structType)
	{
		WriteInstruction<InitStructInstruction>(location, structType);
	}

	void BytecodeGenerator::WriteInitDword(const TargetVariableLocation& location) { WriteInstruction<InitDwordInstruction>(location); }
	void BytecodeGenerator::WriteInitQword(const TargetVariableLocation& location) { WriteInstruction<InitQwordInstruction>(location); }
	void BytecodeGenerator::WriteDestroyString(const TargetVariableLocation& location) { WriteInstruction<DestroyStringInstruction>(location); }

	void BytecodeGenerator::WriteDestroyStruct(const TargetVariableLocation& location, std::uint8_t structType)
	{
		WriteInstruction<DestroyStructInstruction>(location, structType);
	}

	void BytecodeGenerator::WriteDestroyObject(const TargetVariableLocation& location, std::uint8_t objectType)
	{
		WriteInstruction<DestroyObjectInstruction>(location, objectType);
	}

	void BytecodeGenerator::WriteInitDelegate(const ThisLocation& location) { WriteInstruction<InitDelegateInstruction>(location.offset); }
	void BytecodeGenerator::WriteDestroyDelegate(const ThisLocation& location) { WriteInstruction<DestroyDelegateInstruction>(location.offset); }
	void BytecodeGenerator::WriteInitMultiplex(const LocalLocation& location) { WriteInstruction<InitMultiplexInstruction>(location); }
	void BytecodeGenerator::WriteDestroyMultiplex(const LocalLocation& location) { WriteInstruction<DestroyMultiplexInstruction>(location); }

	void BytecodeGenerator::WriteDestroyYieldOperation(const LocalLocation& location)
	{
		WriteInstruction<DestroyYieldOperationInstruction>(location);
	}

	// Arrays

	void BytecodeGenerator::WriteLoadArraySize() { WriteInstruction<LoadArraySizeInstruction>(); }
	void BytecodeGenerator::WriteLoadArrayMaxIndex() { WriteInstruction<LoadArrayMaxIndexInstruction>(); }
	void BytecodeGenerator::WriteLoadArrayWord() { WriteInstruction<LoadArrayWordInstruction>(); }
	void BytecodeGenerator::WriteLoadArrayByte() { WriteInstruction<LoadArrayByteInstruction>(); }
	void BytecodeGenerator::WriteLoadArrayDword() { WriteInstruction<LoadArrayDwordInstruction>(); }
	void BytecodeGenerator::WriteLoadArrayQword() { WriteInstruction<LoadArrayQwordInstruction>(); }
	void BytecodeGenerator::WriteLoadArrayAsRef(std::uint8_t width) { WriteInstruction<LoadArrayAsRefInstruction>(width); }
	void BytecodeGenerator::WriteStoreArrayWord() { WriteInstruction<StoreArrayWordInstruction>(); }
	void BytecodeGenerator::WriteStoreArrayByte() { WriteInstruction<StoreArrayByteInstruction>(); }
	void BytecodeGenerator::WriteStoreArrayString() { WriteInstruction<StoreArrayStringInstruction>(); }
	void BytecodeGenerator::WriteStoreArrayStruct(std::uint8_t structType) { WriteInstruction<StoreArrayStructInstruction>(structType); }
	void BytecodeGenerator::WriteStoreArrayObject(std::uint8_t objectType) { WriteInstruction<StoreArrayObjectInstruction>(objectType); }
	void BytecodeGenerator::WriteStoreArrayDword() { WriteInstruction<StoreArrayDwordInstruction>(); }
	void BytecodeGenerator::WriteStoreArrayQword() { WriteInstruction<StoreArrayQwordInstruction>(); }

	// Constant tables

	void BytecodeGenerator::WriteLoadTableInt(sys::Vector<std::int32_t, std::uint8_t>&& values)
	{
		WriteInstruction<LoadTableIntInstruction>(TableCDataEntry<std::int32_t>(std::move(values)));
	}

	void BytecodeGenerator::WriteLoadTableFloat(sys::Vector<float, std::uint8_t>&& values)
	{
		WriteInstruction<LoadTableFloatInstruction>(TableCDataEntry<float>(std::move(values)));
	}

	void BytecodeGenerator::WriteLoadTableByte(sys::Vector<std::uint8_t, std::uint8_t>&& values)
	{
		WriteInstruction<LoadTableByteInstruction>(TableCDataEntry<std::uint8_t>(std::move(values)));
	}

	void BytecodeGenerator::WriteLoadTableString(sys::Vector<std::u16string, std::uint8_t>&& values)
	{
		WriteInstruction<LoadTableStringInstruction>(TableCDataEntry<std::u16string>(std::move(values)));
	}

	void BytecodeGenerator::WriteLoadTableObject(sys::Vector<void*, std::uint8_t>&& objects, std::uint8_t objectType)
	{
		const sys::Vector<void*, std::uint8_t> owned(std::move(objects));
		core::Variable values = copyElementsAsArray(owned.Data(), owned.Size(), core::TypeId(core::VariableType::Object, objectType));
		WriteInstruction<LoadTableObjectInstruction>(sys::makePointer<ValuesCDataEntry>(std::move(values), true));
	}

	void BytecodeGenerator::WriteLoadTableStruct(const void* elements, std::uint8_t count, std::uint8_t structType)
	{
		core::Variable values = copyElementsAsArray(elements, count, core::TypeId(core::VariableType::Struct, structType));
		WriteInstruction<LoadTableStructInstruction>(sys::makePointer<ValuesCDataEntry>(std::move(values), true));
	}

	void BytecodeGenerator::WriteSearchTableString(sys::Vector<std::u16string, std::uint8_t>&& values)
	{
		WriteInstruction<SearchTableStringInstruction>(TableCDataEntry<std::u16string>(std::move(values)));
	}

	// Delegates

	void BytecodeGenerator::WriteLoadDelegateSize(const TargetLocationNoLocal& location) { WriteInstruction<LoadDelegateSizeInstruction>(location); }
	void BytecodeGenerator::WriteLoadDelegateValue(const TargetLocationNoLocal& location) { WriteInstruction<LoadDelegateValueInstruction>(location); }
	void BytecodeGenerator::WriteCallDelegate(const TargetLocationNoLocal& location) { WriteInstruction<CallDelegateInstruction>(location); }
	void BytecodeGenerator::WriteAddDelegate(const TargetLocationNoLocal& location) { WriteInstruction<AddDelegateInstruction>(location); }
	void BytecodeGenerator::WriteRemoveDelegate(const TargetLocationNoLocal& location) { WriteInstruction<RemoveDelegateInstruction>(location); }
	void BytecodeGenerator::WriteInvokeDelegate() { WriteInstruction<InvokeDelegateInstruction>(); }

	// Arithmetic and conversion

	void BytecodeGenerator::WriteAddInt() { WriteInstruction<AddIntInstruction>(); }
	void BytecodeGenerator::WriteAddFloat() { WriteInstruction<AddFloatInstruction>(); }
	void BytecodeGenerator::WriteSubInt() { WriteInstruction<SubIntInstruction>(); }
	void BytecodeGenerator::WriteSubFloat() { WriteInstruction<SubFloatInstruction>(); }
	void BytecodeGenerator::WriteMulInt() { WriteInstruction<MulIntInstruction>(); }
	void BytecodeGenerator::WriteMulFloat() { WriteInstruction<MulFloatInstruction>(); }
	void BytecodeGenerator::WriteDivInt() { WriteInstruction<DivIntInstruction>(); }
	void BytecodeGenerator::WriteDivFloat() { WriteInstruction<DivFloatInstruction>(); }
	void BytecodeGenerator::WriteModInt() { WriteInstruction<ModIntInstruction>(); }
	void BytecodeGenerator::WriteModFloat() { WriteInstruction<ModFloatInstruction>(); }
	void BytecodeGenerator::WriteXorInt() { WriteInstruction<XorIntInstruction>(); }
	void BytecodeGenerator::WriteInvertBool() { WriteInstruction<InvertBoolInstruction>(); }
	void BytecodeGenerator::WriteIncrementInt() { WriteInstruction<IncrementIntInstruction>(); }
	void BytecodeGenerator::WriteDecrementInt() { WriteInstruction<DecrementIntInstruction>(); }
	void BytecodeGenerator::WriteIncrementLocalInt(const LocalLocation& location) { WriteInstruction<IncrementLocalIntInstruction>(location); }
	void BytecodeGenerator::WriteDecrementLocalInt(const LocalLocation& location) { WriteInstruction<DecrementLocalIntInstruction>(location); }
	void BytecodeGenerator::WriteIntToFloat() { WriteInstruction<IntToFloatInstruction>(); }
	void BytecodeGenerator::WriteFloatToInt() { WriteInstruction<FloatToIntInstruction>(); }

	// Comparisons

	void BytecodeGenerator::WriteEqualsWord() { WriteInstruction<EqualsWordInstruction>(); }
	void BytecodeGenerator::WriteNotEqualsWord() { WriteInstruction<NotEqualsWordInstruction>(); }
	void BytecodeGenerator::WriteLessWord() { WriteInstruction<LessWordInstruction>(); }
	void BytecodeGenerator::WriteLessEqualsWord() { WriteInstruction<LessEqualsWordInstruction>(); }
	void BytecodeGenerator::WriteGreaterWord() { WriteInstruction<GreaterWordInstruction>(); }
	void BytecodeGenerator::WriteGreaterEqualsWord() { WriteInstruction<GreaterEqualsWordInstruction>(); }
	void BytecodeGenerator::WriteEqualsString() { WriteInstruction<EqualsStringInstruction>(); }
	void BytecodeGenerator::WriteNotEqualsString() { WriteInstruction<NotEqualsStringInstruction>(); }
	void BytecodeGenerator::WriteEqualsStruct(std::uint8_t structType) { WriteInstruction<EqualsStructInstruction>(structType); }
	void BytecodeGenerator::WriteNotEqualsStruct(std::uint8_t structType) { WriteInstruction<NotEqualsStructInstruction>(structType); }
	void BytecodeGenerator::WriteEqualsDword() { WriteInstruction<EqualsDwordInstruction>(); }
	void BytecodeGenerator::WriteNotEqualsDword() { WriteInstruction<NotEqualsDwordInstruction>(); }
	void BytecodeGenerator::WriteEqualsQword() { WriteInstruction<EqualsQwordInstruction>(); }
	void BytecodeGenerator::WriteNotEqualsQword() { WriteInstruction<NotEqualsQwordInstruction>(); }
	void BytecodeGenerator::WriteEqualsObject(std::uint8_t objectType) { WriteInstruction<EqualsObjectInstruction>(objectType); }
	void BytecodeGenerator::WriteNotEqualsObject(std::uint8_t objectType) { WriteInstruction<NotEqualsObjectInstruction>(objectType); }
	void BytecodeGenerator::WriteIsObjectValid(std::uint8_t objectType) { WriteInstruction<IsObjectValidInstruction>(objectType); }
	void BytecodeGenerator::WriteIsObjectInvalid(std::uint8_t objectType) { WriteInstruction<IsObjectInvalidInstruction>(objectType); }

	// Jumps, checks and casts

	void BytecodeGenerator::WriteJump(const Label& label) { WriteInstruction<JumpInstruction>(label); }
	void BytecodeGenerator::WriteJumpIfNot(const Label& label) { WriteInstruction<JumpIfNotInstruction>(label); }
	void BytecodeGenerator::WriteJumpIf(const Label& label) { WriteInstruction<JumpIfInstruction>(label); }
	void BytecodeGenerator::WriteJumpIfInspectNull(const Label& label) { WriteInstruction<JumpIfInspectNullInstruction>(label); }
	void BytecodeGenerator::WriteJumpIfInspectNotNull(const Label& label) { WriteInstruction<JumpIfInspectNotNullInstruction>(label); }
	void BytecodeGenerator::WriteInspectInRange(std::int32_t bound) { WriteInstruction<InspectInRangeInstruction>(bound); }
	void BytecodeGenerator::WriteCheckNullRef(std::uint8_t depth) { WriteInstruction<CheckNullRefInstruction>(depth); }

	void BytecodeGenerator::WriteStackUnwind(const Label* guard, bool interleaved, bool keepObject)
	{
		WriteInstruction<StackUnwindInstruction>(guard, interleaved, keepObject);
	}

	void BytecodeGenerator::WriteStackUnwindInterrupt(bool keepObject)
	{
		WriteInstruction<StackUnwindInterruptInstruction>(static_cast<std::uint8_t>(keepObject ? 1 : 0));
	}

	void BytecodeGenerator::WriteTypeCheck(const TypeInfoData& type) { WriteInstruction<TypeCheckInstruction>(type); }
	void BytecodeGenerator::WriteTypeCast(const TypeInfoData& type, bool throwing) { WriteInstruction<TypeCastInstruction>(type, throwing); }

	void BytecodeGenerator::WriteTypeCastOwner(const TypeInfoData& type, bool throwing)
	{
		WriteInstruction<TypeCastOwnerInstruction>(type, throwing);
	}

	// Calls and entries

	void BytecodeGenerator::WriteCallNative(sys::StringView name)
	{
		const SymbolRegistry::NativeCallEntry native = SymbolRegistry::GetNativeCall(name);
		WriteInstruction<CallNativeInstruction>(native);
	}

	void BytecodeGenerator::WriteCallFunctor(sys::Pointer<IFunctorEntry>&& entry, sys::StringView name)
	{
		WriteInstruction<CallFunctorInstruction>(std::move(entry), name.ToString());
	}

	template <class T>
	void BytecodeGenerator::WriteRegisteredFunctor(sys::StringView name, const T& parameter)
	{
		const SymbolRegistry::FunctorEntry& functor = SymbolRegistry::GetFunctor(name);
		const auto* symbol = dynamic_cast<const typename FunctorCDataType<T>::FunctorSymbolEntry*>(functor.entry.Get());
		if (!symbol)
			throw VLRuntimeError(sys::format("The functor \"{}\" takes no call parameter of this kind.", name));
		sys::Pointer<IFunctorEntry> entry = symbol->Create(parameter);
		impl::writeCallFunctor(*this, std::move(entry), functor.name);
	}

	void BytecodeGenerator::WriteCallRegisteredFunctor(sys::StringView name, FunctorInitParam flag) { WriteRegisteredFunctor(name, flag); }

	void BytecodeGenerator::WriteCallRegisteredFunctor(sys::StringView name, const TargetLocationInitParam& target)
	{
		WriteRegisteredFunctor(name, target);
	}

	void BytecodeGenerator::WriteCallRegisteredFunctor(sys::StringView name, const TargetVariableLocation& variable)
	{
		WriteRegisteredFunctor(name, variable);
	}

	void BytecodeGenerator::WriteCallRegisteredFunctor(sys::StringView name, const LocalLocation& local) { WriteRegisteredFunctor(name, local); }

	void BytecodeGenerator::WriteCall(const CallableAddress& address, CallType type)
	{
		sys::Pointer<BaseInstruction> instruction = impl::makeInstruction<CallInstruction>(address, static_cast<std::uint8_t>(type));
		// The call's own mark goes on before the instruction leaves, as the pending mark does.
		if (address.CanYield())
			MarkInstructionAsYield(*instruction, false);
		Emit(std::move(instruction), false);
	}

	void BytecodeGenerator::WriteCallVirtual(std::uint8_t slot, bool canYield)
	{
		sys::Pointer<BaseInstruction> instruction = impl::makeInstruction<CallVirtualInstruction>(slot);
		if (canYield)
			MarkInstructionAsYield(*instruction, false);
		Emit(std::move(instruction), false);
	}

	void BytecodeGenerator::WriteIsEntryActive(std::uint8_t slot, bool self) { WriteInstruction<IsEntryActiveInstruction>(slot, self); }
	void BytecodeGenerator::WriteIsEntryActiveStatic(const StaticLocation& location) { WriteInstruction<IsEntryActiveStaticInstruction>(location); }
	void BytecodeGenerator::WriteInterruptEntry(std::uint8_t slot, bool self) { WriteInstruction<InterruptEntryInstruction>(slot, self); }

	void BytecodeGenerator::WriteInterruptEntryStatic(const StaticLocation& location)
	{
		WriteInstruction<InterruptEntryStaticInstruction>(location);
	}

	void BytecodeGenerator::WriteReturn() { WriteInstruction<ReturnInstruction>(); }

	// Yield frames, yields and multiplexing

	void BytecodeGenerator::WriteBeginYieldFrame(std::uint8_t slot, std::uint32_t size) { WriteInstruction<BeginYieldFrameInstruction>(slot, size); }

	void BytecodeGenerator::WriteBeginYieldFrameStatic(const StaticLocation& location, std::uint32_t size)
	{
		WriteInstruction<BeginYieldFrameStaticInstruction>(location, size);
	}

	void BytecodeGenerator::WriteYield(const Label& label) { WriteInstruction<YieldInstruction>(label); }
	void BytecodeGenerator::WriteYieldIf(const Label& label) { WriteInstruction<YieldIfInstruction>(label); }
	void BytecodeGenerator::WriteYieldIfNot(const Label& label) { WriteInstruction<YieldIfNotInstruction>(label); }

	void BytecodeGenerator::WriteYieldOperation(const LocalLocation& location, bool notify)
	{
		// Executed again when the frame resumes.
		sys::Pointer<BaseInstruction> instruction = impl::makeInstruction<YieldOperationInstruction>(location, notify);
		MarkInstructionAsYield(*instruction, true);
		Emit(std::move(instruction), false);
	}

	void BytecodeGenerator::WriteRunTimer(const LocalLocation& location) { WriteInstruction<RunTimerInstruction>(location); }

	void BytecodeGenerator::WriteBeginMultiplexDynamic(const LocalLocation& state, const Label& exit)
	{
		WriteInstruction<BeginMultiplexDynamicInstruction>(state, exit);
	}

	void BytecodeGenerator::WriteExitMultiplex()
	{
		sys::Pointer<BaseInstruction> instruction = impl::makeInstruction<ExitMultiplexInstruction>();
		MarkInstructionAsYield(*instruction, true);
		Emit(std::move(instruction), false);
	}

	void BytecodeGenerator::WriteEndMultiplex() { WriteInstruction<EndMultiplexInstruction>(); }

	// Free writers

	void writeLoadThisContext(BytecodeGenerator& generator) { generator.WriteLoadDword(TargetLocation(ThisLocation{8})); }
	void writeLoadThisOwner(BytecodeGenerator& generator) { generator.WriteLoadDword(TargetLocation(ThisLocation{40})); }
	void writeLoadIndirectOwner(BytecodeGenerator& generator) { generator.WriteLoadDword(TargetLocation(IndirectLocation{40})); }
	void writeLoadPointer(BytecodeGenerator& generator, const TargetLocation& location) { generator.WriteLoadDword(location); }

	void writeLoadSectionContext(BytecodeGenerator& generator, const StaticSectionID& section)
	{
		const std::u16string name = sys::format(u"{}.<CONTEXT>", section.GetName());
		const StaticVariableOffset& variable = SymbolRegistry::GetStaticVariable(name);
		generator.WriteLoadDword(TargetLocation(StaticLocation{&variable, 0}));
	}

	void writeLoadContext(BytecodeGenerator& generator, const StaticSectionID* section)
	{
		if (section)
			writeLoadSectionContext(generator, *section);
		else
			writeLoadThisContext(generator);
	}

	namespace impl
	{
		void writeCallFunctor(BytecodeGenerator& generator, sys::Pointer<IFunctorEntry>&& entry, sys::StringView name)
		{
			generator.WriteCallFunctor(std::move(entry), name);
		}
	}
}
