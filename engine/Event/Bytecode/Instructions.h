#pragma once
// Every instruction kind of the script machine. Kinds whose opcode depends on
// their operands compute it when asked; all others fix it at construction.

#include "engine/Core/Variable.h"
#include "engine/Event/Binding/IFunctorEntry.h"
#include "engine/Event/Bytecode/InstructionFamilies.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"

#include <cstdint>
#include <string>

namespace vl::event
{
	namespace names
	{
#define VL_INSTRUCTION_NAME(name) inline constexpr char name[] = #name;
		VL_INSTRUCTION_NAME(PushByteConst)
		VL_INSTRUCTION_NAME(PushIntConst)
		VL_INSTRUCTION_NAME(PushFloatConst)
		VL_INSTRUCTION_NAME(PushDwordConst)
		VL_INSTRUCTION_NAME(PushQwordConst)
		VL_INSTRUCTION_NAME(PushString)
		VL_INSTRUCTION_NAME(PushStructConst)
		VL_INSTRUCTION_NAME(PushObjectConst)
		VL_INSTRUCTION_NAME(PushAddressValue)
		VL_INSTRUCTION_NAME(Dup)
		VL_INSTRUCTION_NAME(Pop)
		VL_INSTRUCTION_NAME(InitByte)
		VL_INSTRUCTION_NAME(InitWord)
		VL_INSTRUCTION_NAME(InitDword)
		VL_INSTRUCTION_NAME(InitQword)
		VL_INSTRUCTION_NAME(InitString)
		VL_INSTRUCTION_NAME(InitStruct)
		VL_INSTRUCTION_NAME(InitDelegate)
		VL_INSTRUCTION_NAME(InitMultiplex)
		VL_INSTRUCTION_NAME(StoreByte)
		VL_INSTRUCTION_NAME(StoreWord)
		VL_INSTRUCTION_NAME(StoreDword)
		VL_INSTRUCTION_NAME(StoreQword)
		VL_INSTRUCTION_NAME(StoreString)
		VL_INSTRUCTION_NAME(StoreObject)
		VL_INSTRUCTION_NAME(StoreStruct)
		VL_INSTRUCTION_NAME(StoreArrayByte)
		VL_INSTRUCTION_NAME(StoreArrayWord)
		VL_INSTRUCTION_NAME(StoreArrayDword)
		VL_INSTRUCTION_NAME(StoreArrayQword)
		VL_INSTRUCTION_NAME(StoreArrayString)
		VL_INSTRUCTION_NAME(StoreArrayStruct)
		VL_INSTRUCTION_NAME(StoreArrayObject)
		VL_INSTRUCTION_NAME(StoreThis)
		VL_INSTRUCTION_NAME(LoadByte)
		VL_INSTRUCTION_NAME(LoadWord)
		VL_INSTRUCTION_NAME(LoadDword)
		VL_INSTRUCTION_NAME(LoadQword)
		VL_INSTRUCTION_NAME(LoadAsRef)
		VL_INSTRUCTION_NAME(LoadThis)
		VL_INSTRUCTION_NAME(LoadDt)
		VL_INSTRUCTION_NAME(LoadArraySize)
		VL_INSTRUCTION_NAME(LoadArrayMaxIndex)
		VL_INSTRUCTION_NAME(LoadArrayByte)
		VL_INSTRUCTION_NAME(LoadArrayWord)
		VL_INSTRUCTION_NAME(LoadArrayDword)
		VL_INSTRUCTION_NAME(LoadArrayQword)
		VL_INSTRUCTION_NAME(LoadArrayAsRef)
		VL_INSTRUCTION_NAME(LoadTableByte)
		VL_INSTRUCTION_NAME(LoadTableInt)
		VL_INSTRUCTION_NAME(LoadTableFloat)
		VL_INSTRUCTION_NAME(LoadTableString)
		VL_INSTRUCTION_NAME(LoadTableStruct)
		VL_INSTRUCTION_NAME(SearchTableString)
		VL_INSTRUCTION_NAME(LoadDelegateSize)
		VL_INSTRUCTION_NAME(LoadDelegateValue)
		VL_INSTRUCTION_NAME(ReadByte)
		VL_INSTRUCTION_NAME(ReadWord)
		VL_INSTRUCTION_NAME(ReadDword)
		VL_INSTRUCTION_NAME(ReadQword)
		VL_INSTRUCTION_NAME(CopyByte)
		VL_INSTRUCTION_NAME(CopyWord)
		VL_INSTRUCTION_NAME(CopyDword)
		VL_INSTRUCTION_NAME(CopyQword)
		VL_INSTRUCTION_NAME(CopyString)
		VL_INSTRUCTION_NAME(CopyStruct)
		VL_INSTRUCTION_NAME(CopyObject)
		VL_INSTRUCTION_NAME(DestroyString)
		VL_INSTRUCTION_NAME(DestroyStruct)
		VL_INSTRUCTION_NAME(DestroyObject)
		VL_INSTRUCTION_NAME(DestroyDelegate)
		VL_INSTRUCTION_NAME(DestroyMultiplex)
		VL_INSTRUCTION_NAME(DestroyYieldOperation)
		VL_INSTRUCTION_NAME(AddInt)
		VL_INSTRUCTION_NAME(AddFloat)
		VL_INSTRUCTION_NAME(SubInt)
		VL_INSTRUCTION_NAME(SubFloat)
		VL_INSTRUCTION_NAME(MulInt)
		VL_INSTRUCTION_NAME(MulFloat)
		VL_INSTRUCTION_NAME(DivInt)
		VL_INSTRUCTION_NAME(DivFloat)
		VL_INSTRUCTION_NAME(ModInt)
		VL_INSTRUCTION_NAME(ModFloat)
		VL_INSTRUCTION_NAME(XorInt)
		VL_INSTRUCTION_NAME(InvertBool)
		VL_INSTRUCTION_NAME(IncrementInt)
		VL_INSTRUCTION_NAME(IncrementLocalInt)
		VL_INSTRUCTION_NAME(DecrementInt)
		VL_INSTRUCTION_NAME(DecrementLocalInt)
		VL_INSTRUCTION_NAME(EqualsWord)
		VL_INSTRUCTION_NAME(NotEqualsWord)
		VL_INSTRUCTION_NAME(LessWord)
		VL_INSTRUCTION_NAME(LessEqualsWord)
		VL_INSTRUCTION_NAME(GreaterWord)
		VL_INSTRUCTION_NAME(GreaterEqualsWord)
		VL_INSTRUCTION_NAME(EqualsString)
		VL_INSTRUCTION_NAME(NotEqualsString)
		VL_INSTRUCTION_NAME(EqualsDword)
		VL_INSTRUCTION_NAME(NotEqualsDword)
		VL_INSTRUCTION_NAME(EqualsQword)
		VL_INSTRUCTION_NAME(NotEqualsQword)
		VL_INSTRUCTION_NAME(EqualsStruct)
		VL_INSTRUCTION_NAME(NotEqualsStruct)
		VL_INSTRUCTION_NAME(EqualsObject)
		VL_INSTRUCTION_NAME(NotEqualsObject)
		VL_INSTRUCTION_NAME(IsObjectValid)
		VL_INSTRUCTION_NAME(IsObjectInvalid)
		VL_INSTRUCTION_NAME(IntToFloat)
		VL_INSTRUCTION_NAME(FloatToInt)
		VL_INSTRUCTION_NAME(Jump)
		VL_INSTRUCTION_NAME(JumpIfNot)
		VL_INSTRUCTION_NAME(JumpIf)
		VL_INSTRUCTION_NAME(JumpIfInspectNull)
		VL_INSTRUCTION_NAME(JumpIfInspectNotNull)
		VL_INSTRUCTION_NAME(JumpTable)
		VL_INSTRUCTION_NAME(InspectInRange)
		VL_INSTRUCTION_NAME(TypeCheck)
		VL_INSTRUCTION_NAME(TypeCast)
		VL_INSTRUCTION_NAME(TypeCastOwner)
		VL_INSTRUCTION_NAME(AddSpace)
		VL_INSTRUCTION_NAME(CopyDwordToTop)
		VL_INSTRUCTION_NAME(MoveDwordToTop)
		VL_INSTRUCTION_NAME(NoOp)
		VL_INSTRUCTION_NAME(SwapThis)
		VL_INSTRUCTION_NAME(SwapWord)
		VL_INSTRUCTION_NAME(SwapDword)
		VL_INSTRUCTION_NAME(CallNative)
		VL_INSTRUCTION_NAME(CallFunctor)
		VL_INSTRUCTION_NAME(Call)
		VL_INSTRUCTION_NAME(CallVirtual)
		VL_INSTRUCTION_NAME(IsEntryActive)
		VL_INSTRUCTION_NAME(IsEntryActiveStatic)
		VL_INSTRUCTION_NAME(InterruptEntry)
		VL_INSTRUCTION_NAME(InterruptEntryStatic)
		VL_INSTRUCTION_NAME(Return)
		VL_INSTRUCTION_NAME(BeginYieldFrame)
		VL_INSTRUCTION_NAME(BeginYieldFrameStatic)
		VL_INSTRUCTION_NAME(Yield)
		VL_INSTRUCTION_NAME(YieldIf)
		VL_INSTRUCTION_NAME(YieldIfNot)
		VL_INSTRUCTION_NAME(RunTimer)
		VL_INSTRUCTION_NAME(YieldOperation)
		VL_INSTRUCTION_NAME(BeginMultiplex)
		VL_INSTRUCTION_NAME(BeginMultiplexDynamic)
		VL_INSTRUCTION_NAME(EndMultiplex)
		VL_INSTRUCTION_NAME(ExitMultiplex)
		VL_INSTRUCTION_NAME(StackUnwind)
		VL_INSTRUCTION_NAME(StackUnwindInterrupt)
		VL_INSTRUCTION_NAME(SetFrame)
		VL_INSTRUCTION_NAME(RestoreFrame)
		VL_INSTRUCTION_NAME(CheckNullRef)
		VL_INSTRUCTION_NAME(CheckNullRefGuarded)
		VL_INSTRUCTION_NAME(AddDelegate)
		VL_INSTRUCTION_NAME(RemoveDelegate)
		VL_INSTRUCTION_NAME(CallDelegate)
		VL_INSTRUCTION_NAME(InvokeDelegate)
#undef VL_INSTRUCTION_NAME
	}

	// Places its label where it stands in the code, and owns it from then on.
	class PlaceLabelInstruction final : public BaseInstruction
	{
	public:
		explicit PlaceLabelInstruction(sys::Pointer<Label> label) noexcept;
		const Label& GetLabel() const noexcept { return *m_pLabel; }
		void CompileJIT(JitGenerator& generator) const override;
		static sys::Pointer<BaseInstruction> Read(BytecodeDeserializeStream& stream);

	protected:
		bool OnFormat(BytecodeFormatStream& stream) const override;
		void OnProcess(BytecodeProcessStream& stream) const override { stream.WriteLabel(*m_pLabel); }
		void OnSerialize(BytecodeSerializeStream& stream) const override { stream.WriteLabelReference(*m_pLabel); }

	private:
		sys::Pointer<Label> m_pLabel;
	};

	// Constants and stack

	using PushByteConstInstruction = PushValueConstInstruction<1, std::uint8_t, names::PushByteConst>;
	using PushIntConstInstruction = PushValueConstInstruction<0, std::int32_t, names::PushIntConst>;
	using PushFloatConstInstruction = PushValueConstInstruction<0, float, names::PushFloatConst>;
	using PushDwordConstInstruction = PushValueConstInstruction<2, std::uint64_t, names::PushDwordConst>;
	using PushQwordConstInstruction = PushValueConstInstruction<3, uint128_t, names::PushQwordConst>;

	class PushStringValueInstruction final : public CDataInstruction<2, StringCDataEntry, names::PushString>
	{
	public:
		using CDataInstruction::CDataInstruction;
		const std::u16string& GetValue() const noexcept { return GetEntry().GetValue(); }
		static sys::Pointer<BaseInstruction> Read(BytecodeDeserializeStream& stream)
		{
			return sys::Pointer<BaseInstruction>(new PushStringValueInstruction(StringCDataEntry::Read(stream)));
		}
	};

	// A struct value: pushed as it is when its type is held by value,
	// otherwise laid out in constant data and pushed by address.
	class PushStructValueInstruction final : public OpcodeInstruction
	{
	public:
		// A value of a registered struct type.
		explicit PushStructValueInstruction(core::Variable value);
		~PushStructValueInstruction() override;
		const core::Variable& GetValue() const noexcept { return m_value; }
		std::uint8_t GetStructType() const noexcept { return m_value.GetTypeId().GetId(); }
		bool IsHeldByValue() const noexcept { return !m_pConstant; }
		// The struct's own size in bytes (a value held by value is pushed in the slot width that fits it).
		std::uint32_t GetValueSize() const noexcept { return m_size; }

		OpCodes GetOpCode() const override;
		static sys::Pointer<BaseInstruction> Read(BytecodeDeserializeStream& stream);

	protected:
		void WriteOperands(BytecodeProcessStream& stream) const override;
		void OnSerialize(BytecodeSerializeStream& stream) const override;
		// Held by value: the value's display text, then the bare struct name;
		// otherwise the constant operand lists the entry's label.
		void FormatOperands(BytecodeFormatStream& stream) const override;

	private:
		core::Variable m_value;
		std::uint32_t m_size;
		sys::Pointer<CDataPointerComposite> m_pConstant;
	};

	// An object reference constant; type 255 is a raw pointer (read back as null).
	class PushObjectValueInstruction final : public FixedInstruction<2>
	{
	public:
		PushObjectValueInstruction(const void* object, std::uint8_t type);
		// A reference held by the value (Object type).
		explicit PushObjectValueInstruction(core::Variable value);
		const void* GetValue() const noexcept { return m_pObject; }
		std::uint8_t GetObjectType() const noexcept { return m_type; }
		static sys::Pointer<BaseInstruction> Read(BytecodeDeserializeStream& stream);

	protected:
		void WriteOperands(BytecodeProcessStream& stream) const override { stream.Write(m_pObject); }
		void FormatOperands(BytecodeFormatStream& stream) const override;
		void OnSerialize(BytecodeSerializeStream& stream) const override;

	private:
		core::Variable m_value;
		const void* m_pObject;
		std::uint8_t m_type;
	};

	class PushAddressValueInstruction final : public FixedInstruction<2>
	{
	public:
		explicit PushAddressValueInstruction(const CallableAddress& address) : FixedInstruction<2>(names::PushAddressValue), m_address(address)
		{
			AddComposite(&m_address);
		}
		const CallableAddress& GetAddress() const noexcept { return m_address.GetAddress(); }
		static sys::Pointer<BaseInstruction> Read(BytecodeDeserializeStream& stream);

	private:
		AddressInstructionComposite m_address;
	};

	using DupInstruction = impl::SizeInstruction<std::uint8_t, 103, 104, 105, 106, names::Dup>;
	using PopInstruction = impl::SizeInstruction<std::uint32_t, 4, 5, 6, 7, names::Pop>;

	using PushIntArrayValueInstruction = PushArrayValueConstInstruction<std::int32_t>;
	using PushFloatArrayValueInstruction = PushArrayValueConstInstruction<float>;
	using PushByteArrayValueInstruction = PushArrayValueConstInstruction<std::uint8_t>;
	using PushStringArrayValueInstruction = PushArrayValueConstInstruction<std::u16string>;

	// Arrays and tables of struct or object values, in constant data.
	template <std::uint8_t N, bool Objects, bool Table, const char* NAME>
	class ValuesConstInstruction final : public FixedInstruction<N>
	{
	public:
		explicit ValuesConstInstruction(sys::Pointer<ValuesCDataEntry> entry)
			: FixedInstruction<N>(NAME), m_pEntry(entry.Get()), m_entry(sys::Pointer<BaseCDataEntry>(std::move(entry)))
		{
			this->AddComposite(&m_entry);
		}
		const ValuesCDataEntry& GetEntry() const noexcept { return *m_pEntry; }
		static sys::Pointer<BaseInstruction> Read(BytecodeDeserializeStream& stream)
		{
			return sys::Pointer<BaseInstruction>(new ValuesConstInstruction(ValuesCDataEntry::Read(stream, Objects, Table)));
		}

	private:
		const ValuesCDataEntry* m_pEntry;
		CDataPointerComposite m_entry;
	};

	// Read back, a struct array prints as an unnamed opcode-2 instruction.
	class PushStructArrayValueInstruction final : public FixedInstruction<2>
	{
	public:
		explicit PushStructArrayValueInstruction(sys::Pointer<ValuesCDataEntry> entry, sys::StringView name = names::PushArrayConst);
		const ValuesCDataEntry& GetEntry() const noexcept { return *m_pEntry; }
		static sys::Pointer<BaseInstruction> Read(BytecodeDeserializeStream& stream);

	private:
		const ValuesCDataEntry* m_pEntry;
		CDataPointerComposite m_entry;
	};

	using PushObjectArrayValueInstruction = ValuesConstInstruction<2, true, false, names::PushArrayConst>;

	// Initialisation, stores and loads

	using InitByteInstruction = FixedVariableLocationInstruction<9, 15, names::InitByte>;
	using InitWordInstruction = FixedVariableLocationInstruction<8, 14, names::InitWord>;
	using InitDwordInstruction = FixedVariableLocationInstruction<12, 18, names::InitDword>;
	using InitQwordInstruction = FixedVariableLocationInstruction<13, 19, names::InitQword>;
	using InitStringInstruction = FixedVariableLocationInstruction<10, 16, names::InitString>;

	class VariableLocationInstruction : public OpcodeInstruction
	{
	public:
		VariableLocationInstruction(const TargetVariableLocation& location, sys::StringView name) : OpcodeInstruction(name), m_location(location)
		{
			AddComposite(&m_location);
		}
		const TargetVariableLocation& GetLocation() const noexcept { return m_location.GetLocation(); }

	private:
		VariableLocationInstructionComposite m_location;
	};

	class InitStructInstruction final : public VariableLocationInstruction
	{
	public:
		InitStructInstruction(const TargetVariableLocation& location, std::uint8_t type);
		std::uint8_t GetStructType() const noexcept { return m_type; }
		OpCodes GetOpCode() const override { return toOpCode(isThis(GetLocation()) ? 17 : 11); }
		static sys::Pointer<BaseInstruction> Read(BytecodeDeserializeStream& stream);

	protected:
		void OnSerialize(BytecodeSerializeStream& stream) const override { serializeStructType(stream, m_type); }
		void FormatOperands(BytecodeFormatStream& stream) const override { impl::formatStructTypeAppendix(stream, m_type); }

	private:
		FunctionComposite m_function;
		std::uint8_t m_type;
	};

	using InitDelegateInstruction = FixedThisInstruction<20, names::InitDelegate>;
	using InitMultiplexInstruction = FixedLocalInstruction<21, names::InitMultiplex>;

	using StoreByteInstruction = FixedLocationInstruction<23, 44, 51, 30, names::StoreByte>;
	using StoreWordInstruction = FixedLocationInstruction<22, 43, 50, 29, names::StoreWord>;
	using StoreDwordInstruction = FixedLocationInstruction<27, 48, 55, 34, names::StoreDword>;
	using StoreQwordInstruction = FixedLocationInstruction<28, 49, 56, 35, names::StoreQword>;

	class LocationInstruction : public OpcodeInstruction
	{
	public:
		LocationInstruction(const TargetLocation& location, sys::StringView name) : OpcodeInstruction(name), m_location(location)
		{
			AddComposite(&m_location);
		}
		const TargetLocation& GetLocation() const noexcept { return m_location.GetLocation(); }

	protected:
		// The opcode of the location's form among four.
		OpCodes OpcodeByForm(std::uint8_t local, std::uint8_t indirect, std::uint8_t self, std::uint8_t global) const noexcept
		{
			const std::uint8_t form = formOf(GetLocation());
			return toOpCode(form == 0 ? local : form == 1 ? indirect : form == 2 ? self : global);
		}

	private:
		LocationInstructionComposite m_location;
	};

	class StoreStringInstruction final : public LocationInstruction
	{
	public:
		StoreStringInstruction(const TargetLocation& location, bool init) : LocationInstruction(location, names::StoreString), m_init(init)
		{
			AddComposite(&m_init);
		}
		bool IsInit() const noexcept { return m_init.IsInit(); }
		OpCodes GetOpCode() const override { return IsInit() ? OpcodeByForm(58, 59, 60, 61) : OpcodeByForm(24, 45, 52, 31); }
		static sys::Pointer<BaseInstruction> Read(BytecodeDeserializeStream& stream);

	private:
		InitComposite m_init;
	};

	// Stores of struct values and object references through the type's copy function.
	template <bool Objects, const char* NAME>
	class StoreValueInstruction final : public LocationInstruction
	{
	public:
		StoreValueInstruction(const TargetLocation& location, std::uint8_t type, bool init)
			: LocationInstruction(location, NAME), m_copy(Objects, type, init)
		{
			AddComposite(&m_copy);
		}
		std::uint8_t GetStructType() const noexcept { return m_copy.GetType(); }
		std::uint8_t GetObjectType() const noexcept { return m_copy.GetType(); }
		bool IsInit() const noexcept { return m_copy.IsInit(); }
		OpCodes GetOpCode() const override { return Objects ? OpcodeByForm(26, 47, 54, 33) : OpcodeByForm(25, 46, 53, 32); }
		static sys::Pointer<BaseInstruction> Read(BytecodeDeserializeStream& stream)
		{
			const TargetLocation location = readTargetLocation(stream);
			const CopyValueComposite copy = CopyValueComposite::Read(stream, Objects);
			return sys::Pointer<BaseInstruction>(new StoreValueInstruction(location, copy.GetType(), copy.IsInit()));
		}

	private:
		CopyValueComposite m_copy;
	};

	using StoreStructInstruction = StoreValueInstruction<false, names::StoreStruct>;
	using StoreObjectInstruction = StoreValueInstruction<true, names::StoreObject>;

	using StoreArrayByteInstruction = impl::StoreArrayPrimitiveInstruction<37, std::uint8_t, names::StoreArrayByte>;
	using StoreArrayWordInstruction = impl::StoreArrayPrimitiveInstruction<36, std::int32_t, names::StoreArrayWord>;
	using StoreArrayDwordInstruction = impl::StoreArrayPrimitiveInstruction<41, std::uint64_t, names::StoreArrayDword>;
	using StoreArrayQwordInstruction = impl::StoreArrayPrimitiveInstruction<42, uint128_t, names::StoreArrayQword>;
	using StoreArrayStringInstruction = EmptyInstruction<38, true, names::StoreArrayString>;

	// Element width (1 byte), then the struct type's assign function.
	class StoreArrayStructInstruction final : public FixedInstruction<39>
	{
	public:
		explicit StoreArrayStructInstruction(std::uint8_t type);
		std::uint8_t GetStructType() const noexcept { return m_type; }
		static sys::Pointer<BaseInstruction> Read(BytecodeDeserializeStream& stream);

	protected:
		void WriteOperands(BytecodeProcessStream& stream) const override;
		void OnSerialize(BytecodeSerializeStream& stream) const override { serializeStructType(stream, m_type); }

	private:
		std::uint8_t m_type;
	};

	// The object type's assign function; none for raw pointers (type 255).
	class StoreArrayObjectInstruction final : public OpcodeInstruction
	{
	public:
		explicit StoreArrayObjectInstruction(std::uint8_t type);
		std::uint8_t GetObjectType() const noexcept { return m_type; }
		OpCodes GetOpCode() const override { return toOpCode(40); }
		static sys::Pointer<BaseInstruction> Read(BytecodeDeserializeStream& stream);

	protected:
		void WriteOperands(BytecodeProcessStream& stream) const override;
		void OnSerialize(BytecodeSerializeStream& stream) const override { serializeObjectType(stream, m_type); }

	private:
		std::uint8_t m_type;
	};

	using StoreThisInstruction = EmptyInstruction<57, false, names::StoreThis>;

	using LoadByteInstruction = FixedLocationInstruction<63, 68, 75, 82, names::LoadByte>;
	using LoadWordInstruction = FixedLocationInstruction<62, 67, 74, 81, names::LoadWord>;
	using LoadDwordInstruction = FixedLocationInstruction<64, 69, 76, 83, names::LoadDword>;
	using LoadQwordInstruction = FixedLocationInstruction<66, 71, 78, 85, names::LoadQword>;
	using LoadAsRefInstruction = FixedLocationInstruction<65, 70, 77, 84, names::LoadAsRef>;
	using LoadThisInstruction = EmptyInstruction<88, false, names::LoadThis>;
	using LoadDtInstruction = EmptyInstruction<89, false, names::LoadDt>;

	// Arrays and tables

	using LoadArraySizeInstruction = EmptyInstruction<90, false, names::LoadArraySize>;
	using LoadArrayMaxIndexInstruction = EmptyInstruction<91, false, names::LoadArrayMaxIndex>;
	using LoadArrayByteInstruction = impl::LoadArrayPrimitiveInstruction<93, 1, names::LoadArrayByte>;
	using LoadArrayWordInstruction = impl::LoadArrayPrimitiveInstruction<92, 4, names::LoadArrayWord>;
	using LoadArrayDwordInstruction = impl::LoadArrayPrimitiveInstruction<94, 8, names::LoadArrayDword>;
	using LoadArrayQwordInstruction = impl::LoadArrayPrimitiveInstruction<95, 16, names::LoadArrayQword>;

	class LoadArrayAsRefInstruction final : public FixedInstruction<96>
	{
	public:
		explicit LoadArrayAsRefInstruction(std::uint8_t width) : FixedInstruction<96>(names::LoadArrayAsRef), m_width(width)
		{
			SetNotify(true);
			AddComposite(&m_width);
		}
		std::uint8_t GetWidth() const noexcept { return m_width.GetValue(); }
		static sys::Pointer<BaseInstruction> Read(BytecodeDeserializeStream& stream)
		{
			return sys::Pointer<BaseInstruction>(new LoadArrayAsRefInstruction(stream.Read<std::uint8_t>()));
		}

	private:
		PrimitiveValueComposite<std::uint8_t> m_width;
	};

	using LoadTableByteInstruction = LoadValueTableInstruction<std::uint8_t, 98, names::LoadTableByte>;
	using LoadTableIntInstruction = LoadValueTableInstruction<std::int32_t, 97, names::LoadTableInt>;
	using LoadTableFloatInstruction = LoadValueTableInstruction<float, 97, names::LoadTableFloat>;
	using LoadTableStringInstruction = LoadValueTableInstruction<std::u16string, 99, names::LoadTableString>;
	// Object tables share the float table's listing name.
	using LoadTableObjectInstruction = ValuesConstInstruction<100, true, true, names::LoadTableFloat>;

	// A table of struct values: by width when the type is held by value,
	// else (102) the entry width, then the table, and the entry's address is pushed.
	class LoadTableStructInstruction final : public OpcodeInstruction
	{
	public:
		explicit LoadTableStructInstruction(sys::Pointer<ValuesCDataEntry> entry);
		const ValuesCDataEntry& GetEntry() const noexcept { return *m_pEntry; }
		OpCodes GetOpCode() const override;
		static sys::Pointer<BaseInstruction> Read(BytecodeDeserializeStream& stream);

	protected:
		void WriteOperands(BytecodeProcessStream& stream) const override;
		// "({struct})".
		void FormatOperands(BytecodeFormatStream& stream) const override;

	private:
		const ValuesCDataEntry* m_pEntry;
		CDataPointerComposite m_entry;
		std::uint32_t m_width;
		bool m_byValue;
	};

	// The entry count (1 byte), then the table.
	class SearchTableStringInstruction final : public CDataInstruction<184, TableCDataEntry<std::u16string>, names::SearchTableString>
	{
	public:
		using CDataInstruction::CDataInstruction;
		static sys::Pointer<BaseInstruction> Read(BytecodeDeserializeStream& stream)
		{
			return sys::Pointer<BaseInstruction>(new SearchTableStringInstruction(TableCDataEntry<std::u16string>::Read(stream)));
		}

	protected:
		void WriteOperands(BytecodeProcessStream& stream) const override { stream.Write(GetEntry().GetElements().Size()); }
	};

	using LoadDelegateSizeInstruction = FixedLocationInstruction<234, 72, 79, 86, names::LoadDelegateSize>;
	using LoadDelegateValueInstruction = FixedLocationInstruction<234, 73, 80, 87, names::LoadDelegateValue>;

	using ReadByteInstruction = impl::ReadInstruction<108, 1, names::ReadByte>;
	using ReadWordInstruction = impl::ReadInstruction<107, 4, names::ReadWord>;
	using ReadDwordInstruction = impl::ReadInstruction<109, 8, names::ReadDword>;
	using ReadQwordInstruction = impl::ReadInstruction<110, 16, names::ReadQword>;
	using CopyByteInstruction = impl::CopyPrimitiveInstruction<112, 1, names::CopyByte>;
	using CopyWordInstruction = impl::CopyPrimitiveInstruction<111, 4, names::CopyWord>;
	using CopyDwordInstruction = impl::CopyPrimitiveInstruction<116, 8, names::CopyDword>;
	using CopyQwordInstruction = impl::CopyPrimitiveInstruction<117, 16, names::CopyQword>;

	class CopyStringInstruction final : public OpcodeInstruction
	{
	public:
		explicit CopyStringInstruction(bool init) : OpcodeInstruction(names::CopyString), m_init(init) { AddComposite(&m_init); }
		bool IsInit() const noexcept { return m_init.IsInit(); }
		OpCodes GetOpCode() const override { return toOpCode(IsInit() ? 118 : 113); }
		static sys::Pointer<BaseInstruction> Read(BytecodeDeserializeStream& stream)
		{
			return sys::Pointer<BaseInstruction>(new CopyStringInstruction(stream.Read<std::uint8_t>() != 0));
		}

	private:
		InitComposite m_init;
	};

	template <std::uint8_t N, bool Objects, const char* NAME>
	class CopyValueInstruction final : public FixedInstruction<N>
	{
	public:
		CopyValueInstruction(std::uint8_t type, bool init) : FixedInstruction<N>(NAME), m_copy(Objects, type, init) { this->AddComposite(&m_copy); }
		std::uint8_t GetStructType() const noexcept { return m_copy.GetType(); }
		std::uint8_t GetObjectType() const noexcept { return m_copy.GetType(); }
		bool IsInit() const noexcept { return m_copy.IsInit(); }
		static sys::Pointer<BaseInstruction> Read(BytecodeDeserializeStream& stream)
		{
			const CopyValueComposite copy = CopyValueComposite::Read(stream, Objects);
			return sys::Pointer<BaseInstruction>(new CopyValueInstruction(copy.GetType(), copy.IsInit()));
		}

	private:
		CopyValueComposite m_copy;
	};

	using CopyStructInstruction = CopyValueInstruction<114, false, names::CopyStruct>;
	using CopyObjectInstruction = CopyValueInstruction<115, true, names::CopyObject>;

	using DestroyStringInstruction = FixedVariableLocationInstruction<119, 122, names::DestroyString>;

	// Destroys a struct value or releases an object reference through the type's function.
	template <bool Objects, std::uint8_t A, std::uint8_t B, const char* NAME>
	class DestroyValueInstruction final : public FixedOpcodeInstruction
	{
	public:
		DestroyValueInstruction(const TargetVariableLocation& location, std::uint8_t type);
		const TargetVariableLocation& GetLocation() const noexcept { return m_location.GetLocation(); }
		std::uint8_t GetStructType() const noexcept { return m_type; }
		std::uint8_t GetObjectType() const noexcept { return m_type; }
		static sys::Pointer<BaseInstruction> Read(BytecodeDeserializeStream& stream);

	protected:
		void OnSerialize(BytecodeSerializeStream& stream) const override;
		void FormatOperands(BytecodeFormatStream& stream) const override
		{
			if constexpr (Objects)
				impl::formatObjectTypeAppendix(stream, m_type);
			else
				impl::formatStructTypeAppendix(stream, m_type);
		}

	private:
		VariableLocationInstructionComposite m_location;
		FunctionComposite m_function;
		std::uint8_t m_type;
	};

	using DestroyStructInstruction = DestroyValueInstruction<false, 120, 123, names::DestroyStruct>;
	using DestroyObjectInstruction = DestroyValueInstruction<true, 121, 124, names::DestroyObject>;
	extern template class DestroyValueInstruction<false, 120, 123, names::DestroyStruct>;
	extern template class DestroyValueInstruction<true, 121, 124, names::DestroyObject>;

	using DestroyDelegateInstruction = FixedThisInstruction<125, names::DestroyDelegate>;
	using DestroyMultiplexInstruction = FixedLocalInstruction<126, names::DestroyMultiplex>;
	using DestroyYieldOperationInstruction = FixedLocalInstruction<127, names::DestroyYieldOperation>;

	// Arithmetic, comparison and conversion

	using AddIntInstruction = EmptyInstruction<128, false, names::AddInt>;
	using AddFloatInstruction = EmptyInstruction<129, false, names::AddFloat>;
	using SubIntInstruction = EmptyInstruction<130, false, names::SubInt>;
	using SubFloatInstruction = EmptyInstruction<131, false, names::SubFloat>;
	using MulIntInstruction = EmptyInstruction<132, false, names::MulInt>;
	using MulFloatInstruction = EmptyInstruction<133, false, names::MulFloat>;
	using DivIntInstruction = EmptyInstruction<134, false, names::DivInt>;
	using DivFloatInstruction = EmptyInstruction<135, false, names::DivFloat>;
	using ModIntInstruction = EmptyInstruction<136, false, names::ModInt>;
	using ModFloatInstruction = EmptyInstruction<137, false, names::ModFloat>;
	using XorIntInstruction = EmptyInstruction<138, false, names::XorInt>;
	using InvertBoolInstruction = EmptyInstruction<139, false, names::InvertBool>;
	using IncrementIntInstruction = EmptyInstruction<140, false, names::IncrementInt>;
	using IncrementLocalIntInstruction = FixedLocalInstruction<141, names::IncrementLocalInt>;
	using DecrementIntInstruction = EmptyInstruction<142, false, names::DecrementInt>;
	using DecrementLocalIntInstruction = FixedLocalInstruction<143, names::DecrementLocalInt>;
	using EqualsWordInstruction = EmptyInstruction<144, false, names::EqualsWord>;
	using NotEqualsWordInstruction = EmptyInstruction<145, false, names::NotEqualsWord>;
	using LessWordInstruction = EmptyInstruction<146, false, names::LessWord>;
	using LessEqualsWordInstruction = EmptyInstruction<147, false, names::LessEqualsWord>;
	using GreaterWordInstruction = EmptyInstruction<148, false, names::GreaterWord>;
	using GreaterEqualsWordInstruction = EmptyInstruction<149, false, names::GreaterEqualsWord>;
	using EqualsStringInstruction = EmptyInstruction<150, false, names::EqualsString>;
	using NotEqualsStringInstruction = EmptyInstruction<151, false, names::NotEqualsString>;
	using EqualsDwordInstruction = EmptyInstruction<154, false, names::EqualsDword>;
	using NotEqualsDwordInstruction = EmptyInstruction<155, false, names::NotEqualsDword>;
	using EqualsQwordInstruction = EmptyInstruction<156, false, names::EqualsQword>;
	using NotEqualsQwordInstruction = EmptyInstruction<157, false, names::NotEqualsQword>;

	template <std::uint8_t N, bool Objects, const char* NAME>
	class EqualsValueInstruction final : public FixedInstruction<N>
	{
	public:
		explicit EqualsValueInstruction(std::uint8_t type) : FixedInstruction<N>(NAME), m_equals(Objects, type) { this->AddComposite(&m_equals); }
		std::uint8_t GetType() const noexcept { return m_equals.GetType(); }
		static sys::Pointer<BaseInstruction> Read(BytecodeDeserializeStream& stream)
		{
			return sys::Pointer<BaseInstruction>(new EqualsValueInstruction(EqualsValueComposite::Read(stream, Objects).GetType()));
		}

	private:
		EqualsValueComposite m_equals;
	};

	using EqualsStructInstruction = EqualsValueInstruction<152, false, names::EqualsStruct>;
	using NotEqualsStructInstruction = EqualsValueInstruction<153, false, names::NotEqualsStruct>;
	using EqualsObjectInstruction = EqualsValueInstruction<158, true, names::EqualsObject>;
	using NotEqualsObjectInstruction = EqualsValueInstruction<159, true, names::NotEqualsObject>;

	// The opcode tells whether the type brings its own validity test.
	template <std::uint8_t Plain, std::uint8_t Custom, const char* NAME>
	class ObjectValidityInstruction final : public OpcodeInstruction
	{
	public:
		explicit ObjectValidityInstruction(std::uint8_t type) : OpcodeInstruction(NAME), m_valid(type) { AddComposite(&m_valid); }
		std::uint8_t GetObjectType() const noexcept { return m_valid.GetType(); }
		OpCodes GetOpCode() const override { return toOpCode(m_valid.HasCustomFunction() ? Custom : Plain); }
		static sys::Pointer<BaseInstruction> Read(BytecodeDeserializeStream& stream);

	private:
		IsObjectValidComposite m_valid;
	};

	using IsObjectValidInstruction = ObjectValidityInstruction<160, 162, names::IsObjectValid>;
	using IsObjectInvalidInstruction = ObjectValidityInstruction<161, 163, names::IsObjectInvalid>;
	extern template class ObjectValidityInstruction<160, 162, names::IsObjectValid>;
	extern template class ObjectValidityInstruction<161, 163, names::IsObjectInvalid>;

	using IntToFloatInstruction = EmptyInstruction<164, false, names::IntToFloat>;
	using FloatToIntInstruction = EmptyInstruction<165, false, names::FloatToInt>;

	// Jumps and branches

	using JumpInstruction = impl::BaseJumpInstruction<177, names::Jump>;
	using JumpIfNotInstruction = impl::BaseJumpInstruction<178, names::JumpIfNot>;
	using JumpIfInstruction = impl::BaseJumpInstruction<179, names::JumpIf>;
	using JumpIfInspectNullInstruction = impl::BaseJumpInstruction<180, names::JumpIfInspectNull>;
	using JumpIfInspectNotNullInstruction = impl::BaseJumpInstruction<181, names::JumpIfInspectNotNull>;

	class JumpTableInstruction final : public CDataInstruction<182, JumpTableCDataEntry, names::JumpTable>
	{
	public:
		JumpTableInstruction() : CDataInstruction(JumpTableCDataEntry()) {}
		using CDataInstruction::CDataInstruction;
		const JumpTableCDataEntry::Labels& GetLabels() const noexcept { return GetEntry().GetLabels(); }
		// The compiler fills the targets after the instruction is written.
		JumpTableCDataEntry::Labels& GetLabels() noexcept { return m_entry.GetEntry().GetLabels(); }
		static sys::Pointer<BaseInstruction> Read(BytecodeDeserializeStream& stream)
		{
			return sys::Pointer<BaseInstruction>(new JumpTableInstruction(JumpTableCDataEntry::Read(stream)));
		}
	};

	class InspectInRangeInstruction final : public FixedInstruction<183>
	{
	public:
		explicit InspectInRangeInstruction(std::int32_t bound) : FixedInstruction<183>(names::InspectInRange), m_bound(bound)
		{
			SetNotify(true);
			AddComposite(&m_bound);
		}
		std::int32_t GetBound() const noexcept { return m_bound.GetValue(); }
		static sys::Pointer<BaseInstruction> Read(BytecodeDeserializeStream& stream)
		{
			return sys::Pointer<BaseInstruction>(new InspectInRangeInstruction(stream.Read<std::int32_t>()));
		}

	private:
		PrimitiveValueComposite<std::int32_t> m_bound;
	};

	class TypeCheckInstruction final : public FixedInstruction<166>
	{
	public:
		explicit TypeCheckInstruction(const TypeInfoData& type) : FixedInstruction<166>(names::TypeCheck), m_type(type) { AddComposite(&m_type); }
		const TypeInfoData& GetTypeInfo() const noexcept { return m_type.GetTypeInfo(); }
		static sys::Pointer<BaseInstruction> Read(BytecodeDeserializeStream& stream)
		{
			return sys::Pointer<BaseInstruction>(new TypeCheckInstruction(TypeInfoComposite::Read(stream)));
		}

	private:
		TypeInfoComposite m_type;
	};

	namespace impl
	{
		// A cast that yields null (A) or raises a script error (B) on a mismatch.
		template <std::uint8_t A, std::uint8_t B, const char* NAME>
		class TypeCastInstructionBase final : public OpcodeInstruction
		{
		public:
			TypeCastInstructionBase(const TypeInfoData& type, bool throwing) : OpcodeInstruction(NAME), m_type(type), m_throwing(throwing)
			{
				SetNotify(throwing);
				AddComposite(&m_type);
			}
			const TypeInfoData& GetTypeInfo() const noexcept { return m_type.GetTypeInfo(); }
			bool IsThrowing() const noexcept { return m_throwing; }
			OpCodes GetOpCode() const override { return toOpCode(m_throwing ? B : A); }
			static sys::Pointer<BaseInstruction> Read(BytecodeDeserializeStream& stream)
			{
				const bool throwing = stream.Read<std::uint8_t>() != 0;
				return sys::Pointer<BaseInstruction>(new TypeCastInstructionBase(TypeInfoComposite::Read(stream), throwing));
			}

		protected:
			void OnSerialize(BytecodeSerializeStream& stream) const override { stream.GetStream().WriteByte(m_throwing ? 1 : 0); }
			void FormatOperands(BytecodeFormatStream& stream) const override
			{
				if (m_throwing)
					impl::formatAppendixText(stream, "[Throw]");
			}

		private:
			TypeInfoComposite m_type;
			bool m_throwing;
		};
	}

	using TypeCastInstruction = impl::TypeCastInstructionBase<167, 168, names::TypeCast>;
	using TypeCastOwnerInstruction = impl::TypeCastInstructionBase<169, 170, names::TypeCastOwner>;

	using AddSpaceInstruction = SpaceInstruction<std::uint32_t, 171, names::AddSpace>;
	using CopyDwordToTopInstruction = SpaceInstruction<std::uint8_t, 172, names::CopyDwordToTop>;
	using MoveDwordToTopInstruction = SpaceInstruction<std::uint8_t, 173, names::MoveDwordToTop>;
	using NoOpInstruction = EmptyInstruction<207, false, names::NoOp>;
	using SwapThisInstruction = EmptyInstruction<174, false, names::SwapThis>;
	using SwapWordInstruction = EmptyInstruction<175, false, names::SwapWord>;
	using SwapDwordInstruction = EmptyInstruction<176, false, names::SwapDword>;

	// Calls

	class CallNativeInstruction final : public FixedInstruction<185>
	{
	public:
		// The native's registered entry: its function, its no-except flag and its symbol name.
		explicit CallNativeInstruction(const SymbolRegistry::NativeCallEntry& native);
		const std::string& GetName() const noexcept { return m_name; }
		const void* GetFunction() const noexcept { return m_pFunction; }
		static sys::Pointer<BaseInstruction> Read(BytecodeDeserializeStream& stream);

	protected:
		void WriteOperands(BytecodeProcessStream& stream) const override { stream.Write(m_pFunction); }
		void OnSerialize(BytecodeSerializeStream& stream) const override { stream.GetStream().WriteString(m_name); }
		void FormatOperands(BytecodeFormatStream& stream) const override;

	private:
		const void* m_pFunction;
		std::string m_name;
	};

	class CallFunctorInstruction final : public OpcodeInstruction
	{
	public:
		CallFunctorInstruction(sys::Pointer<IFunctorEntry> entry, std::string name);
		const IFunctorEntry& GetEntry() const noexcept { return *m_pEntry; }
		const std::string& GetName() const noexcept { return m_name; }
		// 188 for constant-data calls, 186 and 187 for calls with one and two words of inline data.
		OpCodes GetOpCode() const override;
		void CompileJIT(JitGenerator& generator) const override { m_pEntry->CompileJIT(generator); }
		static sys::Pointer<BaseInstruction> Read(BytecodeDeserializeStream& stream);

	protected:
		bool OnFixup(BytecodeFixupStream& stream) override;
		void WriteOperands(BytecodeProcessStream& stream) const override { m_pEntry->Write(stream); }
		// The functor's name, the entry's operands, then "[Inline]" or "[Inline2]".
		void FormatOperands(BytecodeFormatStream& stream) const override;
		void OnSerialize(BytecodeSerializeStream& stream) const override;

	private:
		sys::Pointer<IFunctorEntry> m_pEntry;
		std::string m_name;
	};

	// Call forms: 0 on a popped object, 1 on the current object, 2 static,
	// 3 a direct script call (which can raise errors), other values a finalizer.
	class CallInstruction final : public OpcodeInstruction
	{
	public:
		CallInstruction(const CallableAddress& address, std::uint8_t callType);
		const CallableAddress& GetAddress() const noexcept { return m_address.GetAddress(); }
		std::uint8_t GetCallType() const noexcept { return m_callType; }
		OpCodes GetOpCode() const override { return toOpCode(m_callType <= 2 ? 189 + m_callType : 192); }
		static sys::Pointer<BaseInstruction> Read(BytecodeDeserializeStream& stream);

	protected:
		void OnSerialize(BytecodeSerializeStream& stream) const override { stream.GetStream().WriteByte(m_callType); }
		void FormatOperands(BytecodeFormatStream& stream) const override;

	private:
		AddressInstructionComposite m_address;
		std::uint8_t m_callType;
	};

	template <std::uint8_t N, bool Notify, const char* NAME>
	class ByteOperandInstruction final : public FixedInstruction<N>
	{
	public:
		explicit ByteOperandInstruction(std::uint8_t value) : FixedInstruction<N>(NAME), m_value(value)
		{
			this->SetNotify(Notify);
			this->AddComposite(&m_value);
		}
		std::uint8_t GetValue() const noexcept { return m_value.GetValue(); }
		static sys::Pointer<BaseInstruction> Read(BytecodeDeserializeStream& stream)
		{
			return sys::Pointer<BaseInstruction>(new ByteOperandInstruction(stream.Read<std::uint8_t>()));
		}

	private:
		PrimitiveValueComposite<std::uint8_t> m_value;
	};

	using CallVirtualInstruction = ByteOperandInstruction<193, true, names::CallVirtual>;

	// An entry slot of the current object (This) or of a popped object.
	template <std::uint8_t Plain, std::uint8_t This, const char* NAME>
	class EntrySlotInstruction final : public OpcodeInstruction
	{
	public:
		EntrySlotInstruction(std::uint8_t slot, bool self) : OpcodeInstruction(NAME), m_slot(slot), m_self(self) { AddComposite(&m_slot); }
		std::uint8_t GetSlot() const noexcept { return m_slot.GetValue(); }
		bool IsThis() const noexcept { return m_self; }
		OpCodes GetOpCode() const override { return toOpCode(m_self ? This : Plain); }
		static sys::Pointer<BaseInstruction> Read(BytecodeDeserializeStream& stream)
		{
			const bool self = stream.Read<std::uint8_t>() != 0;
			return sys::Pointer<BaseInstruction>(new EntrySlotInstruction(stream.Read<std::uint8_t>(), self));
		}

	protected:
		void OnSerialize(BytecodeSerializeStream& stream) const override { stream.GetStream().WriteByte(m_self ? 1 : 0); }
		void FormatOperands(BytecodeFormatStream& stream) const override
		{
			if (m_self)
				impl::formatAppendixText(stream, "[This]");
		}

	private:
		PrimitiveValueComposite<std::uint8_t> m_slot;
		bool m_self;
	};

	using IsEntryActiveInstruction = EntrySlotInstruction<201, 202, names::IsEntryActive>;
	using InterruptEntryInstruction = EntrySlotInstruction<204, 205, names::InterruptEntry>;

	template <std::uint8_t N, const char* NAME>
	class StaticSlotInstruction final : public FixedInstruction<N>
	{
	public:
		explicit StaticSlotInstruction(const StaticLocation& location) : FixedInstruction<N>(NAME), m_location(location)
		{
			this->AddComposite(&m_location);
		}
		const StaticLocation& GetLocation() const noexcept { return m_location.GetLocation(); }
		static sys::Pointer<BaseInstruction> Read(BytecodeDeserializeStream& stream)
		{
			return sys::Pointer<BaseInstruction>(new StaticSlotInstruction(StaticLocation::Deserialize(stream)));
		}

	private:
		StaticVariableComposite m_location;
	};

	using IsEntryActiveStaticInstruction = StaticSlotInstruction<203, names::IsEntryActiveStatic>;
	using InterruptEntryStaticInstruction = StaticSlotInstruction<206, names::InterruptEntryStatic>;
	using ReturnInstruction = EmptyInstruction<208, false, names::Return>;

	// Yields, multiplex and timers

	class BeginYieldFrameInstruction final : public FixedInstruction<209>
	{
	public:
		BeginYieldFrameInstruction(std::uint8_t first, std::uint32_t second)
			: FixedInstruction<209>(names::BeginYieldFrame), m_first(first), m_second(second)
		{
			AddComposite(&m_first);
			AddComposite(&m_second);
		}
		std::uint8_t GetFirst() const noexcept { return m_first.GetValue(); }
		std::uint32_t GetSecond() const noexcept { return m_second.GetValue(); }
		static sys::Pointer<BaseInstruction> Read(BytecodeDeserializeStream& stream)
		{
			const std::uint8_t first = stream.Read<std::uint8_t>();
			return sys::Pointer<BaseInstruction>(new BeginYieldFrameInstruction(first, stream.Read<std::uint32_t>()));
		}

	private:
		PrimitiveValueComposite<std::uint8_t> m_first;
		PrimitiveValueComposite<std::uint32_t> m_second;
	};

	class BeginYieldFrameStaticInstruction final : public FixedInstruction<210>
	{
	public:
		BeginYieldFrameStaticInstruction(const StaticLocation& location, std::uint32_t value)
			: FixedInstruction<210>(names::BeginYieldFrameStatic), m_location(location), m_value(value)
		{
			AddComposite(&m_location);
			AddComposite(&m_value);
		}
		const StaticLocation& GetLocation() const noexcept { return m_location.GetLocation(); }
		std::uint32_t GetValue() const noexcept { return m_value.GetValue(); }
		static sys::Pointer<BaseInstruction> Read(BytecodeDeserializeStream& stream)
		{
			const StaticLocation location = StaticLocation::Deserialize(stream);
			return sys::Pointer<BaseInstruction>(new BeginYieldFrameStaticInstruction(location, stream.Read<std::uint32_t>()));
		}

	private:
		StaticVariableComposite m_location;
		PrimitiveValueComposite<std::uint32_t> m_value;
	};

	using YieldInstruction = impl::BaseJumpInstruction<211, names::Yield>;
	using YieldIfInstruction = impl::BaseJumpInstruction<212, names::YieldIf>;
	using YieldIfNotInstruction = impl::BaseJumpInstruction<213, names::YieldIfNot>;
	using RunTimerInstruction = FixedLocalInstruction<215, names::RunTimer>;

	class YieldOperationInstruction final : public FixedInstruction<214>
	{
	public:
		YieldOperationInstruction(const LocalLocation& location, bool notify) : FixedInstruction<214>(names::YieldOperation), m_location(location)
		{
			SetNotify(notify);
			AddComposite(&m_location);
		}
		const LocalLocation& GetLocation() const noexcept { return m_location.GetLocation(); }
		static sys::Pointer<BaseInstruction> Read(BytecodeDeserializeStream& stream)
		{
			const bool notify = stream.Read<std::uint8_t>() != 0;
			return sys::Pointer<BaseInstruction>(new YieldOperationInstruction(LocalLocation::Deserialize(stream), notify));
		}

	protected:
		void OnSerialize(BytecodeSerializeStream& stream) const override { stream.GetStream().WriteByte(GetNotifyFlag() ? 1 : 0); }

	private:
		LocalInstructionComposite m_location;
	};

	// The branch count (1 byte), the state's local, the exit address and the branch table.
	class BeginMultiplexInstruction final : public FixedInstruction<216>
	{
	public:
		BeginMultiplexInstruction(const LocalLocation& state, const Label& exit, JumpTableCDataEntry branches = JumpTableCDataEntry());
		const LocalLocation& GetLocation() const noexcept { return m_state.GetLocation(); }
		const Label& GetExitLabel() const noexcept { return m_exit.GetLabel(); }
		const JumpTableCDataEntry::Labels& GetLabels() const noexcept { return m_branches.GetEntry().GetLabels(); }
		JumpTableCDataEntry::Labels& GetLabels() noexcept { return m_branches.GetEntry().GetLabels(); }
		static sys::Pointer<BaseInstruction> Read(BytecodeDeserializeStream& stream);

	protected:
		void WriteOperands(BytecodeProcessStream& stream) const override { stream.Write(GetLabels().Size()); }

	private:
		LocalInstructionComposite m_state;
		LabelInstructionComposite m_exit;
		CDataComposite<JumpTableCDataEntry> m_branches;
	};

	class BeginMultiplexDynamicInstruction final : public FixedInstruction<217>
	{
	public:
		BeginMultiplexDynamicInstruction(const LocalLocation& state, const Label& exit)
			: FixedInstruction<217>(names::BeginMultiplexDynamic), m_state(state), m_exit(exit)
		{
			AddComposite(&m_state);
			AddComposite(&m_exit);
		}
		const LocalLocation& GetLocation() const noexcept { return m_state.GetLocation(); }
		const Label& GetExitLabel() const noexcept { return m_exit.GetLabel(); }
		static sys::Pointer<BaseInstruction> Read(BytecodeDeserializeStream& stream)
		{
			const LocalLocation state = LocalLocation::Deserialize(stream);
			return sys::Pointer<BaseInstruction>(new BeginMultiplexDynamicInstruction(state, stream.ReferenceLabel(stream.Read<std::uint32_t>())));
		}

	private:
		LocalInstructionComposite m_state;
		LabelInstructionComposite m_exit;
	};

	using EndMultiplexInstruction = EmptyInstruction<221, false, names::EndMultiplex>;
	using ExitMultiplexInstruction = EmptyInstruction<220, false, names::ExitMultiplex>;

	// Ends cleanup code: interleaved (224), else without (222) or with a
	// guard label (223, its address before the keep-object flag).
	class StackUnwindInstruction final : public OpcodeInstruction
	{
	public:
		StackUnwindInstruction(const Label* guard, bool interleaved, bool keepObject);
		const Label* GetGuardLabel() const noexcept { return m_pGuard ? &m_pGuard->GetLabel() : nullptr; }
		bool IsInterleaved() const noexcept { return m_interleaved; }
		bool KeepsObject() const noexcept { return m_keep.GetValue() != 0; }
		OpCodes GetOpCode() const override { return toOpCode(m_interleaved ? 224 : m_pGuard ? 223 : 222); }
		static sys::Pointer<BaseInstruction> Read(BytecodeDeserializeStream& stream);

	protected:
		void OnSerialize(BytecodeSerializeStream& stream) const override;
		void FormatOperands(BytecodeFormatStream& stream) const override;

	private:
		// Allocated only when there is a guard label.
		sys::Pointer<LabelInstructionComposite> m_pGuard;
		PrimitiveValueComposite<std::uint8_t> m_keep;
		bool m_interleaved;
	};

	using StackUnwindInterruptInstruction = ByteOperandInstruction<225, false, names::StackUnwindInterrupt>;
	using SetFrameInstruction = EmptyInstruction<226, false, names::SetFrame>;
	using RestoreFrameInstruction = EmptyInstruction<227, false, names::RestoreFrame>;
	using CheckNullRefInstruction = ByteOperandInstruction<199, true, names::CheckNullRef>;
	using CheckNullRefGuardedInstruction = impl::BaseJumpInstruction<200, names::CheckNullRefGuarded>;

	// Delegates

	using AddDelegateInstruction = FixedLocationInstruction<234, 228, 229, 230, names::AddDelegate>;
	using RemoveDelegateInstruction = FixedLocationInstruction<234, 231, 232, 233, names::RemoveDelegate>;
	using CallDelegateInstruction = FixedLocationInstruction<234, 195, 196, 197, names::CallDelegate>;
	using InvokeDelegateInstruction = EmptyInstruction<198, false, names::InvokeDelegate>;
}
