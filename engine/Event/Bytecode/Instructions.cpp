#include "engine/Event/Bytecode/InstructionKinds.h"

#include "engine/Core/TypeRegistry.h"
#include "engine/Core/VariableBinaryIO.h"
#include "engine/Event/Binding/FunctorSymbolEntry.h"
#include "engine/Event/Bytecode/BytecodeFormatStream.h"
#include "engine/Event/Bytecode/StaticVariableOffset.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "engine/Event/Jit/JitGenerator.h"
#include "sdk/File/FileException.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

#include <array>
#include <cstring>
#include <stdexcept>

namespace vl::event
{
	// Instruction base

	bool BaseInstruction::Fixup(BytecodeFixupStream& stream)
	{
		if (OnFixup(stream))
			return true;
		for (BaseInstructionComposite* composite : m_vOperands)
			composite->Fixup(stream);
		return false;
	}

	void BaseInstruction::Process(BytecodeProcessStream& stream) const
	{
		OnProcess(stream);
		for (const BaseInstructionComposite* composite : m_vOperands)
			composite->Process(stream);
	}

	void BaseInstruction::Serialize(BytecodeSerializeStream& stream) const
	{
		file::OutFileStream& out = stream.GetStream();
		out.WriteByte(m_serialKind);
		out.WriteByte(m_yieldMark);
		OnSerialize(stream);
		for (const BaseInstructionComposite* composite : m_vOperands)
			composite->Serialize(stream);
		out.WriteByte(m_vSource.Size());
		for (const InstructionCommandSourceMapping& source : m_vSource)
		{
			out.WriteWideString(source.name);
			out.WriteUInt(source.sourceUID);
			out.WriteByte(source.hasContainer);
		}
	}

	void OpcodeInstruction::OnProcess(BytecodeProcessStream& stream) const
	{
		stream.WriteOpCode(GetOpCode());
		WriteOperands(stream);
	}

	bool OpcodeInstruction::OnFormat(BytecodeFormatStream& stream) const
	{
		stream.WriteInstructionName(m_name);
		FormatOperands(stream);
		return true;
	}

	namespace impl
	{
		sys::StringView opcodeName(std::uint8_t opcode)
		{
			static const auto s_names = []
			{
				std::array<std::string, 256> names;
				for (std::size_t i = 0; i < names.size(); ++i)
					names[i] = sys::format("<OPCODE: {}>", static_cast<std::uint32_t>(i));
				return names;
			}();
			return s_names[opcode];
		}
	}

	// Location operands

	void LocationInstructionComposite::Process(BytecodeProcessStream& stream) const
	{
		switch (m_location.GetStorage().index())
		{
		case 0:
			stream.Write(std::get<LocalLocation>(m_location.GetStorage()).GetOffset());
			break;
		case 1:
			stream.Write(std::get<IndirectLocation>(m_location.GetStorage()).offset);
			break;
		case 2:
			stream.Write(std::get<ThisLocation>(m_location.GetStorage()).offset);
			break;
		case 3:
			StaticVariableComposite::Process(stream, std::get<StaticLocation>(m_location.GetStorage()));
			break;
		default:
			throw std::bad_variant_access();
		}
	}

	void VariableLocationInstructionComposite::Process(BytecodeProcessStream& stream) const
	{
		if (const auto* local = std::get_if<LocalLocation>(&m_location.GetStorage()))
			stream.Write(local->GetOffset());
		else
			stream.Write(std::get<ThisLocation>(m_location.GetStorage()).offset);
	}

	void StaticVariableComposite::Process(BytecodeProcessStream& stream, const StaticLocation& location)
	{
		const StaticVariableOffset& variable = *location.variable;
		stream.Write<std::uint32_t>(variable.GetSection().GetIndex());
		stream.Write<std::uint32_t>(variable.GetOffset() + location.offset);
	}

	// Composites that rebuild native functions from types

	namespace
	{
		const StructTypeFunctions& structFunctions(std::uint8_t type)
		{
			const StructTypeFunctions* functions = findStructFunctions(type);
			if (!functions)
				throw std::invalid_argument(sys::format("struct type {} has no registered functions", static_cast<std::uint32_t>(type)));
			return *functions;
		}

		const ObjectTypeFunctions& objectFunctions(std::uint8_t type)
		{
			const ObjectTypeFunctions* functions = findObjectFunctions(type);
			if (!functions)
				throw std::invalid_argument(sys::format("object type {} has no registered functions", static_cast<std::uint32_t>(type)));
			return *functions;
		}

		// An empty name is a raw pointer; any other name must be registered.
		std::uint8_t readObjectTypeOrRaw(BytecodeDeserializeStream& stream)
		{
			const std::u16string name = stream.ReadWideString();
			if (name.empty())
				return core::NO_SPECIFIC_TYPE;
			const std::uint8_t type = core::TypeRegistry<core::Object>::GetType(name);
			if (!findObjectFunctions(type))
				BytecodeDeserializeStream::Refuse(sys::format("object type \"{}\" is not registered", name));
			return type;
		}

		template <class F>
		const void* functionAddress(F* function) noexcept
		{
			return reinterpret_cast<const void*>(function);
		}
	}

	CopyValueComposite::CopyValueComposite(bool objects, std::uint8_t type, bool init)
		: m_objects(objects ? 1 : 0), m_init(init ? 1 : 0), m_type(type)
	{
		if (objects)
		{
			const ObjectTypeFunctions& functions = objectFunctions(type);
			m_pFunction = functionAddress(init ? functions.construct : functions.assign);
		}
		else
		{
			const StructTypeFunctions& functions = structFunctions(type);
			m_pFunction = functionAddress(init ? functions.construct : functions.assign);
		}
	}

	void CopyValueComposite::Serialize(BytecodeSerializeStream& stream) const
	{
		if (m_objects)
			serializeObjectType(stream, m_type);
		else
			serializeStructType(stream, m_type);
		stream.GetStream().WriteByte(m_init);
	}

	CopyValueComposite CopyValueComposite::Read(BytecodeDeserializeStream& stream, bool objects)
	{
		const std::uint8_t type = objects ? readRegisteredObjectType(stream) : readRegisteredStructType(stream);
		return CopyValueComposite(objects, type, stream.Read<std::uint8_t>() != 0);
	}

	EqualsValueComposite::EqualsValueComposite(bool objects, std::uint8_t type) : m_objects(objects ? 1 : 0), m_type(type)
	{
		m_pFunction = objects ? functionAddress(objectFunctions(type).equals) : functionAddress(structFunctions(type).equals);
	}

	void EqualsValueComposite::Serialize(BytecodeSerializeStream& stream) const
	{
		if (m_objects)
			serializeObjectType(stream, m_type);
		else
			serializeStructType(stream, m_type);
	}

	EqualsValueComposite EqualsValueComposite::Read(BytecodeDeserializeStream& stream, bool objects)
	{
		return EqualsValueComposite(objects, objects ? readRegisteredObjectType(stream) : readRegisteredStructType(stream));
	}

	IsObjectValidComposite::IsObjectValidComposite(std::uint8_t type) : m_type(type)
	{
		if (type != core::NO_SPECIFIC_TYPE)
			if (const ObjectTypeFunctions* functions = findObjectFunctions(type))
				m_pFunction = functionAddress(functions->isValid);
	}

	const TypeInfoData& TypeInfoComposite::Read(BytecodeDeserializeStream& stream)
	{
		const std::u16string name = stream.ReadWideString();
		const TypeInfoData* type = SymbolRegistry::TryGetTypeInfo(name);
		if (!type)
			BytecodeDeserializeStream::Refuse(sys::format("unknown type information \"{}\"", sys::toUtf8(name)));
		return *type;
	}

	// Labels

	PlaceLabelInstruction::PlaceLabelInstruction(sys::Pointer<Label> label) noexcept : m_pLabel(std::move(label))
	{
		m_pLabel->placed = 1;
		SetSourceMapped(false);
	}

	bool PlaceLabelInstruction::OnFormat(BytecodeFormatStream& stream) const
	{
		stream.WriteLabelHeader(*m_pLabel);
		return false;
	}

	void PlaceLabelInstruction::CompileJIT(JitGenerator& generator) const
	{
		generator.BindLabel(m_pLabel.Get());
	}

	sys::Pointer<BaseInstruction> PlaceLabelInstruction::Read(BytecodeDeserializeStream& stream)
	{
		return sys::Pointer<BaseInstruction>(new PlaceLabelInstruction(stream.TakeLabel(stream.Read<std::uint32_t>())));
	}

	// Constants

	PushStructValueInstruction::PushStructValueInstruction(core::Variable value)
		: OpcodeInstruction(names::PushStructConst), m_value(std::move(value))
	{
		const StructTypeFunctions& functions = structFunctions(GetStructType());
		m_size = functions.size;
		if (!functions.heldByValue)
		{
			m_pConstant = sys::Pointer<CDataPointerComposite>(new CDataPointerComposite(sys::Pointer<BaseCDataEntry>(new StructCDataEntry(m_value))));
			AddComposite(m_pConstant.Get());
		}
	}

	PushStructValueInstruction::~PushStructValueInstruction() = default;

	OpCodes PushStructValueInstruction::GetOpCode() const
	{
		if (m_pConstant)
			return OpCodes::PushDword;
		return m_size == 4 ? OpCodes::PushWord : m_size == 1 ? OpCodes::PushByte : m_size == 8 ? OpCodes::PushDword : OpCodes::PushQword;
	}

	void PushStructValueInstruction::WriteOperands(BytecodeProcessStream& stream) const
	{
		if (m_pConstant)
			return;
		// The value's bytes as the pushed primitive; sizes other than 1, 4
		// and 8 travel as a 16-byte value, zero-padded.
		unsigned char bytes[16] = {};
		std::memcpy(bytes, m_value.GetDataPointer(), m_size);
		const std::uint32_t width = m_size == 1 || m_size == 4 || m_size == 8 ? m_size : 16;
		if (stream.IsPreprocess())
			stream.TryGetPreprocess()->AddCode(width);
		else
			std::memcpy(stream.GetOutput().AddDataImpl(width), bytes, width);
	}

	void PushStructValueInstruction::OnSerialize(BytecodeSerializeStream& stream) const
	{
		if (!m_pConstant)
			serializeStructValue(stream, m_value);
	}

	sys::Pointer<BaseInstruction> PushStructValueInstruction::Read(BytecodeDeserializeStream& stream)
	{
		return sys::Pointer<BaseInstruction>(new PushStructValueInstruction(readStructValue(stream)));
	}

	PushObjectValueInstruction::PushObjectValueInstruction(const void* object, std::uint8_t type)
		: FixedInstruction<2>(names::PushObjectConst), m_pObject(object), m_type(type)
	{
	}

	PushObjectValueInstruction::PushObjectValueInstruction(core::Variable value)
		: FixedInstruction<2>(names::PushObjectConst), m_value(std::move(value)), m_type(m_value.GetTypeId().GetId())
	{
		m_pObject = *static_cast<void* const*>(m_value.GetDataPointer());
	}

	void PushObjectValueInstruction::OnSerialize(BytecodeSerializeStream& stream) const
	{
		if (m_type == core::NO_SPECIFIC_TYPE)
		{
			stream.GetStream().WriteByte(1);
			return;
		}
		stream.GetStream().WriteByte(0);
		const void* object = m_pObject;
		core::VariableBinaryIO::ToFileWithTypeBinary(core::ConstVariableView(&object, core::TypeId(core::VariableType::Object, m_type)),
													 stream.GetStream(), true);
	}

	sys::Pointer<BaseInstruction> PushObjectValueInstruction::Read(BytecodeDeserializeStream& stream)
	{
		if (stream.Read<std::uint8_t>() != 0)
			return sys::Pointer<BaseInstruction>(new PushObjectValueInstruction(nullptr, core::NO_SPECIFIC_TYPE));
		stream.RequireMore();
		core::Variable value = core::VariableBinaryIO::FromFileWithTypeBinary(stream.GetStream());
		stream.RequireMore();
		const core::TypeId type = value.GetTypeId();
		if (type.GetType() != core::VariableType::Object || type.IsArray() || !findObjectFunctions(type.GetId()))
			BytecodeDeserializeStream::Refuse("an object constant names no registered object type");
		return sys::Pointer<BaseInstruction>(new PushObjectValueInstruction(std::move(value)));
	}

	sys::Pointer<BaseInstruction> PushAddressValueInstruction::Read(BytecodeDeserializeStream& stream)
	{
		const std::string name = stream.ReadString();
		const CallableAddress* address = SymbolRegistry::TryGetAddress(name);
		if (!address)
			BytecodeDeserializeStream::Refuse(sys::format("unknown callable \"{}\"", name));
		return sys::Pointer<BaseInstruction>(new PushAddressValueInstruction(*address));
	}

	PushStructArrayValueInstruction::PushStructArrayValueInstruction(sys::Pointer<ValuesCDataEntry> entry, sys::StringView name)
		: FixedInstruction<2>(name), m_pEntry(entry.Get()), m_entry(sys::Pointer<BaseCDataEntry>(std::move(entry)))
	{
		AddComposite(&m_entry);
	}

	sys::Pointer<BaseInstruction> PushStructArrayValueInstruction::Read(BytecodeDeserializeStream& stream)
	{
		return sys::Pointer<BaseInstruction>(new PushStructArrayValueInstruction(ValuesCDataEntry::Read(stream, false, false), impl::opcodeName(2)));
	}

	// Initialisation and stores

	InitStructInstruction::InitStructInstruction(const TargetVariableLocation& location, std::uint8_t type)
		: VariableLocationInstruction(location, names::InitStruct), m_function(structFunctions(type).init), m_type(type)
	{
		AddComposite(&m_function);
	}

	sys::Pointer<BaseInstruction> InitStructInstruction::Read(BytecodeDeserializeStream& stream)
	{
		const std::uint8_t type = readRegisteredStructType(stream);
		return sys::Pointer<BaseInstruction>(new InitStructInstruction(TargetVariableLocation::Deserialize(stream), type));
	}

	sys::Pointer<BaseInstruction> StoreStringInstruction::Read(BytecodeDeserializeStream& stream)
	{
		const TargetLocation location = readTargetLocation(stream);
		return sys::Pointer<BaseInstruction>(new StoreStringInstruction(location, stream.Read<std::uint8_t>() != 0));
	}

	StoreArrayStructInstruction::StoreArrayStructInstruction(std::uint8_t type) : FixedInstruction<39>(names::StoreArrayStruct), m_type(type)
	{
		structFunctions(type);
		SetNotify(true);
	}

	void StoreArrayStructInstruction::WriteOperands(BytecodeProcessStream& stream) const
	{
		const StructTypeFunctions& functions = structFunctions(m_type);
		stream.Write(static_cast<std::uint8_t>(functions.size));
		stream.Write(functionAddress(functions.assign));
	}

	sys::Pointer<BaseInstruction> StoreArrayStructInstruction::Read(BytecodeDeserializeStream& stream)
	{
		return sys::Pointer<BaseInstruction>(new StoreArrayStructInstruction(readRegisteredStructType(stream)));
	}

	StoreArrayObjectInstruction::StoreArrayObjectInstruction(std::uint8_t type) : OpcodeInstruction(names::StoreArrayObject), m_type(type)
	{
		if (type != core::NO_SPECIFIC_TYPE)
			objectFunctions(type);
		SetNotify(true);
	}

	void StoreArrayObjectInstruction::WriteOperands(BytecodeProcessStream& stream) const
	{
		// A raw pointer is stored as it is: no function.
		stream.Write(m_type == core::NO_SPECIFIC_TYPE ? nullptr : functionAddress(objectFunctions(m_type).assign));
	}

	sys::Pointer<BaseInstruction> StoreArrayObjectInstruction::Read(BytecodeDeserializeStream& stream)
	{
		return sys::Pointer<BaseInstruction>(new StoreArrayObjectInstruction(readObjectTypeOrRaw(stream)));
	}

	// Tables

	LoadTableStructInstruction::LoadTableStructInstruction(sys::Pointer<ValuesCDataEntry> entry)
		: OpcodeInstruction(names::LoadTableStruct), m_pEntry(entry.Get()), m_entry(sys::Pointer<BaseCDataEntry>(std::move(entry)))
	{
		const StructTypeFunctions& functions = structFunctions(m_pEntry->GetValues().GetTypeId().GetId());
		m_width = functions.size;
		m_byValue = functions.heldByValue;
		AddComposite(&m_entry);
	}

	OpCodes LoadTableStructInstruction::GetOpCode() const
	{
		if (!m_byValue)
			return toOpCode(102);
		return toOpCode(m_width == 4 ? 97 : m_width == 1 ? 98 : m_width == 8 ? 100 : 101);
	}

	void LoadTableStructInstruction::WriteOperands(BytecodeProcessStream& stream) const
	{
		if (!m_byValue)
			stream.Write(static_cast<std::uint8_t>(m_width));
	}

	sys::Pointer<BaseInstruction> LoadTableStructInstruction::Read(BytecodeDeserializeStream& stream)
	{
		return sys::Pointer<BaseInstruction>(new LoadTableStructInstruction(ValuesCDataEntry::Read(stream, false, true)));
	}

	// Destruction

	template <bool Objects, std::uint8_t A, std::uint8_t B, const char* NAME>
	DestroyValueInstruction<Objects, A, B, NAME>::DestroyValueInstruction(const TargetVariableLocation& location, std::uint8_t type)
		: FixedOpcodeInstruction(toOpCode(isThis(location) ? B : A), NAME), m_location(location),
		  m_function(Objects ? (type == core::NO_SPECIFIC_TYPE ? static_cast<void (*)(void*)>(nullptr) : objectFunctions(type).release)
							 : structFunctions(type).destroy),
		  m_type(type)
	{
		AddComposite(&m_location);
		AddComposite(&m_function);
	}

	template <bool Objects, std::uint8_t A, std::uint8_t B, const char* NAME>
	void DestroyValueInstruction<Objects, A, B, NAME>::OnSerialize(BytecodeSerializeStream& stream) const
	{
		if constexpr (Objects)
			serializeObjectType(stream, m_type);
		else
			serializeStructType(stream, m_type);
	}

	template <bool Objects, std::uint8_t A, std::uint8_t B, const char* NAME>
	sys::Pointer<BaseInstruction> DestroyValueInstruction<Objects, A, B, NAME>::Read(BytecodeDeserializeStream& stream)
	{
		const std::uint8_t type = Objects ? readObjectTypeOrRaw(stream) : readRegisteredStructType(stream);
		return sys::Pointer<BaseInstruction>(new DestroyValueInstruction(TargetVariableLocation::Deserialize(stream), type));
	}

	template class DestroyValueInstruction<false, 120, 123, names::DestroyStruct>;
	template class DestroyValueInstruction<true, 121, 124, names::DestroyObject>;

	template <std::uint8_t Plain, std::uint8_t Custom, const char* NAME>
	sys::Pointer<BaseInstruction> ObjectValidityInstruction<Plain, Custom, NAME>::Read(BytecodeDeserializeStream& stream)
	{
		return sys::Pointer<BaseInstruction>(new ObjectValidityInstruction(readObjectTypeOrRaw(stream)));
	}

	template class ObjectValidityInstruction<160, 162, names::IsObjectValid>;
	template class ObjectValidityInstruction<161, 163, names::IsObjectInvalid>;

	// Calls

	CallNativeInstruction::CallNativeInstruction(const SymbolRegistry::NativeCallEntry& native)
		: FixedInstruction<185>(names::CallNative), m_pFunction(reinterpret_cast<const void*>(native.function)), m_name(native.name.ToString())
	{
		SetNotify(!native.isNoExcept);
	}

	sys::Pointer<BaseInstruction> CallNativeInstruction::Read(BytecodeDeserializeStream& stream)
	{
		const std::string name = stream.ReadString();
		const SymbolRegistry::NativeCallEntry* native = SymbolRegistry::TryGetNativeCall(name);
		if (!native)
			BytecodeDeserializeStream::Refuse(sys::format("unknown native function \"{}\"", name));
		return sys::Pointer<BaseInstruction>(new CallNativeInstruction(*native));
	}

	CallFunctorInstruction::CallFunctorInstruction(sys::Pointer<IFunctorEntry> entry, std::string name)
		: OpcodeInstruction(names::CallFunctor), m_pEntry(std::move(entry)), m_name(std::move(name))
	{
		SetNotify(m_pEntry->CanThrow());
	}

	OpCodes CallFunctorInstruction::GetOpCode() const
	{
		const std::uint8_t mode = m_pEntry->GetInlineMode();
		return toOpCode(mode == 1 ? 186 : mode == 0 ? 188 : 187);
	}

	void CallFunctorInstruction::FormatOperands(BytecodeFormatStream& stream) const
	{
		stream.WriteData(m_name);
		m_pEntry->Format(stream);
		const std::uint8_t mode = m_pEntry->GetInlineMode();
		if (mode == 1)
			stream.WriteAppendix("[Inline]");
		else if (mode == 2)
			stream.WriteAppendix("[Inline2]");
	}

	bool CallFunctorInstruction::OnFixup(BytecodeFixupStream& stream)
	{
		m_pEntry->Fixup(stream);
		return false;
	}

	void CallFunctorInstruction::OnSerialize(BytecodeSerializeStream& stream) const
	{
		stream.GetStream().WriteString(m_name);
		m_pEntry->Serialize(stream);
	}

	sys::Pointer<BaseInstruction> CallFunctorInstruction::Read(BytecodeDeserializeStream& stream)
	{
		const std::string name = stream.ReadString();
		const SymbolRegistry::FunctorEntry* functor = SymbolRegistry::TryGetFunctor(name);
		if (!functor || !functor->entry)
			BytecodeDeserializeStream::Refuse(sys::format("unknown functor \"{}\"", name));
		sys::Pointer<IFunctorEntry> entry = functor->entry->CreateEntry(stream);
		return sys::Pointer<BaseInstruction>(new CallFunctorInstruction(std::move(entry), functor->name.ToString()));
	}

	CallInstruction::CallInstruction(const CallableAddress& address, std::uint8_t callType)
		: OpcodeInstruction(names::Call), m_address(address), m_callType(callType)
	{
		SetNotify(callType == 3);
		AddComposite(&m_address);
	}

	sys::Pointer<BaseInstruction> CallInstruction::Read(BytecodeDeserializeStream& stream)
	{
		const std::uint8_t callType = stream.Read<std::uint8_t>();
		const std::string name = stream.ReadString();
		const CallableAddress* address = SymbolRegistry::TryGetAddress(name);
		if (!address)
			BytecodeDeserializeStream::Refuse(sys::format("unknown callable \"{}\"", name));
		return sys::Pointer<BaseInstruction>(new CallInstruction(*address, callType));
	}

	// Multiplex and unwinding

	BeginMultiplexInstruction::BeginMultiplexInstruction(const LocalLocation& state, const Label& exit, JumpTableCDataEntry branches)
		: FixedInstruction<216>(names::BeginMultiplex), m_state(state), m_exit(exit), m_branches(std::move(branches))
	{
		AddComposite(&m_state);
		AddComposite(&m_exit);
		AddComposite(&m_branches);
	}

	sys::Pointer<BaseInstruction> BeginMultiplexInstruction::Read(BytecodeDeserializeStream& stream)
	{
		const LocalLocation state = LocalLocation::Deserialize(stream);
		const Label& exit = stream.ReferenceLabel(stream.Read<std::uint32_t>());
		return sys::Pointer<BaseInstruction>(new BeginMultiplexInstruction(state, exit, JumpTableCDataEntry::Read(stream)));
	}

	StackUnwindInstruction::StackUnwindInstruction(const Label* guard, bool interleaved, bool keepObject)
		: OpcodeInstruction(names::StackUnwind), m_keep(keepObject ? 1 : 0), m_interleaved(interleaved)
	{
		if (guard)
		{
			m_pGuard = sys::Pointer<LabelInstructionComposite>(new LabelInstructionComposite(*guard));
			AddComposite(m_pGuard.Get());
		}
		AddComposite(&m_keep);
	}

	void StackUnwindInstruction::OnSerialize(BytecodeSerializeStream& stream) const
	{
		stream.GetStream().WriteByte(m_interleaved ? 1 : 0);
		if (!m_pGuard)
			stream.GetStream().WriteUInt(0xFFFFFFFFu);
	}

	sys::Pointer<BaseInstruction> StackUnwindInstruction::Read(BytecodeDeserializeStream& stream)
	{
		const bool interleaved = stream.Read<std::uint8_t>() != 0;
		const std::uint32_t guardNumber = stream.Read<std::uint32_t>();
		const Label* guard = guardNumber == 0xFFFFFFFFu ? nullptr : &stream.ReferenceLabel(guardNumber);
		return sys::Pointer<BaseInstruction>(new StackUnwindInstruction(guard, interleaved, stream.Read<std::uint8_t>() != 0));
	}

	// Lists

	namespace
	{
		template <class T>
		sys::Pointer<BaseInstruction> readKind(BytecodeDeserializeStream& stream)
		{
			sys::Pointer<BaseInstruction> instruction;
			if constexpr (requires { T::Read(stream); })
				instruction = T::Read(stream);
			else
				instruction = sys::Pointer<BaseInstruction>(new T());
			instruction->SetSerialKind(InstructionKind<T>::value);
			return instruction;
		}

		using Reader = sys::Pointer<BaseInstruction> (*)(BytecodeDeserializeStream&);

		constexpr Reader s_readers[InstructionKindCount] = {
#define VL_INSTRUCTION_READER(kind, Class) &readKind<Class>,
			VL_INSTRUCTION_KINDS(VL_INSTRUCTION_READER)
#undef VL_INSTRUCTION_READER
		};
	}

	sys::Pointer<BaseInstruction> readInstruction(BytecodeDeserializeStream& stream)
	{
		const std::uint8_t kind = stream.Read<std::uint8_t>();
		if (kind >= InstructionKindCount)
			BytecodeDeserializeStream::Refuse(sys::format("instruction kind {} does not exist", static_cast<std::uint32_t>(kind)));
		const std::uint8_t yieldMark = stream.Read<std::uint8_t>();
		if (yieldMark > 2)
			BytecodeDeserializeStream::Refuse(sys::format("yield mark {} does not exist", static_cast<std::uint32_t>(yieldMark)));
		sys::Pointer<BaseInstruction> instruction = s_readers[kind](stream);
		const std::uint8_t sourceCount = stream.Read<std::uint8_t>();
		InstructionSourceList sources;
		sources.Reserve(sourceCount);
		for (std::uint8_t i = 0; i < sourceCount; ++i)
		{
			InstructionCommandSourceMapping& source = sources.EmplaceBack();
			source.name = stream.ReadWideString();
			source.sourceUID = stream.Read<std::uint32_t>();
			source.hasContainer = stream.Read<std::uint8_t>();
		}
		instruction->SetSource(std::move(sources));
		instruction->SetYieldMark(yieldMark);
		return instruction;
	}

	InstructionList readInstructionList(BytecodeDeserializeStream& stream)
	{
		const std::uint32_t count = stream.Read<std::uint32_t>();
		// Every instruction takes at least its kind, yield mark and source count.
		stream.RequireData(static_cast<std::uint64_t>(count) * (stream.IsDebug() ? 15 : 3), "the instruction list");
		InstructionList instructions;
		instructions.Reserve(count);
		stream.BeginList();
		for (std::uint32_t i = 0; i < count; ++i)
		{
			if (stream.IsDebug())
				stream.GetStream().ReadCustomValueCheck(InstructionDebugMarker);
			sys::Pointer<BaseInstruction> instruction = readInstruction(stream);
			stream.OnInstruction(*instruction);
			instructions.PushBack(std::move(instruction));
		}
		stream.EndList();
		return instructions;
	}

	void serializeInstructionList(BytecodeSerializeStream& stream, const InstructionList& instructions,
								  const std::function<void(const BaseInstruction&)>& callback)
	{
		stream.GetStream().WriteUInt(instructions.Size());
		for (const sys::Pointer<BaseInstruction>& instruction : instructions)
		{
			stream.GetStream().WriteCustomValueCheck(InstructionDebugMarker);
			instruction->Serialize(stream);
			if (callback)
				callback(*instruction);
		}
	}

	void fixupInstructionList(InstructionList& instructions, BytecodeFixupStream& stream, const std::function<void(BaseInstruction&)>& callback)
	{
		for (std::uint32_t i = 0; i < instructions.Size();)
		{
			if (instructions[i]->Fixup(stream))
			{
				instructions.Erase(i);
				continue;
			}
			if (callback)
				callback(*instructions[i]);
			++i;
		}
	}

	void processInstructionList(const InstructionList& instructions, BytecodeProcessStream& stream)
	{
		for (const sys::Pointer<BaseInstruction>& instruction : instructions)
			instruction->Process(stream);
	}
}
