#include "engine/Event/Bytecode/IntermediateEntryFrame.h"

#include "engine/Event/Bytecode/BytecodeOptimizer.h"
#include "engine/Event/Bytecode/BytecodeFormatStream.h"
#include "engine/Event/Bytecode/BytecodeLinkStream.h"
#include "engine/Event/Bytecode/BytecodeStream.h"
#include "engine/Event/Bytecode/InstructionKinds.h"
#include "engine/Event/Bytecode/Instructions.h"
#include "engine/Event/Bytecode/SourceLineMapping.h"
#include "engine/Event/Bytecode/StackTraceInformation.h"
#include "engine/Event/Bytecode/BytecodeStreams.h"
#include "engine/Event/Compile/CleanupHandlerInformation.h"
#include "engine/Event/Log.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

#include <stdexcept>

namespace vl::event
{
	IntermediateEntryFrame::IntermediateEntryFrame() = default;

	IntermediateEntryFrame::IntermediateEntryFrame(std::u16string name) : m_name(std::move(name)) {}

	IntermediateEntryFrame::IntermediateEntryFrame(std::u16string name, InstructionList instructions, std::uint32_t localVariableSize,
												   EntryFrameType type, bool isStatic, EntryFrameCallType callType, bool canYield,
												   sys::Pointer<OptimizerStats> stats)
		: m_vInstructions(std::move(instructions)), m_localVariableSize(localVariableSize), m_type(type), m_callType(callType),
		  m_canYield(canYield), m_isStatic(isStatic), m_name(std::move(name)), m_pStats(std::move(stats))
	{
	}

	IntermediateEntryFrame::IntermediateEntryFrame(std::u16string name, InstructionList instructions, std::uint32_t localVariableSize,
												   EntryFrameType type, bool isStatic, EntryFrameCallType callType, bool canYield)
		: IntermediateEntryFrame(std::move(name), std::move(instructions), localVariableSize, type, isStatic, callType, canYield,
								 sys::Pointer<OptimizerStats>())
	{
	}

	IntermediateEntryFrame::IntermediateEntryFrame(BytecodeDeserializeStream& stream)
	{
		m_vInstructions = readInstructionList(stream);
		m_localVariableSize = stream.Read<std::uint32_t>();
		m_type = static_cast<EntryFrameType>(stream.Read<std::uint8_t>());
		m_callType = static_cast<EntryFrameCallType>(stream.Read<std::uint8_t>());
		m_canYield = stream.Read<std::uint8_t>() != 0;
		m_usedInYieldingContext = stream.Read<std::uint8_t>() != 0;
		m_isStatic = stream.Read<std::uint8_t>() != 0;
		m_name = stream.ReadWideString();
	}

	IntermediateEntryFrame::IntermediateEntryFrame(IntermediateEntryFrame&&) noexcept = default;
	IntermediateEntryFrame& IntermediateEntryFrame::operator=(IntermediateEntryFrame&&) noexcept = default;
	IntermediateEntryFrame::~IntermediateEntryFrame() = default;

	IntermediateEntryFrame IntermediateEntryFrame::MakeCustom(std::u16string name, bool isStatic, InstructionList instructions)
	{
		return IntermediateEntryFrame(std::move(name), std::move(instructions), 0, EntryFrameType::Custom, isStatic, EntryFrameCallType::None,
									  false);
	}

	IntermediateEntryFrame IntermediateEntryFrame::MakeHandlerDummy(const IntermediateEntryFrame& frame)
	{
		InstructionList instructions;
		const auto callType = static_cast<std::uint8_t>(frame.m_callType);
		if (callType == 1 || callType == 2)
			instructions.PushBack(impl::makeInstruction<StackUnwindInstruction>(nullptr, callType == 1, frame.m_isStatic));
		else
			instructions.PushBack(impl::makeInstruction<StackUnwindInterruptInstruction>(static_cast<std::uint8_t>(frame.m_isStatic ? 1 : 0)));
		return IntermediateEntryFrame(frame.m_name, std::move(instructions), 0, frame.m_type, frame.m_isStatic, frame.m_callType, false);
	}

	const void* IntermediateEntryFrame::GetTargetAddress(const BytecodeLinkStream& stream) const
	{
		if (const void* address = stream.TryGetAddress(this))
			return address;
		throw std::out_of_range("invalid unordered_map<K, T> key");
	}

	const void* IntermediateEntryFrame::TryGetTargetAddress(const BytecodeLinkStream& stream) const noexcept
	{
		return stream.TryGetAddress(this);
	}

	void IntermediateEntryFrame::Preprocess(BytecodePreprocessStream& stream) const
	{
		stream.AddFrame(*this);
		BytecodeProcessStream sizing(stream);
		for (const auto& instruction : m_vInstructions)
			instruction->Process(sizing);
	}

	void IntermediateEntryFrame::Generate(BytecodeOutputStream& stream, StackTraceAddressMapping& addresses,
										  CleanupHandlerInstanceGeneratorFull& cleanup) const
	{
		stream.ValidateBytecodeHeader();
		BytecodeProcessStream writing(stream);
		const std::uint8_t operand = m_isStatic ? 1 : 0;
		for (const auto& pointer : m_vInstructions)
		{
			const BaseInstruction& instruction = *pointer;
			const char* start = stream.GetCurrentAddress();
			if (instruction.HasSourceMapping())
				addresses.AddAddress(&instruction, start);
			if (instruction.GetYieldMark() == 1)
				Record(cleanup.GetInterruptRecorder(), instruction, start, operand);
			instruction.Process(writing);
			const char* end = stream.GetCurrentAddress();
			if (instruction.GetNotifyFlag())
				Record(cleanup.GetExceptionRecorder(), instruction, end, operand);
			if (instruction.GetYieldMark() == 2)
				Record(cleanup.GetInterruptRecorder(), instruction, end, operand);
		}
	}

	void IntermediateEntryFrame::Serialize(BytecodeSerializeStream& stream, const std::function<void(const BaseInstruction&)>& callback) const
	{
		try
		{
			serializeInstructionList(stream, m_vInstructions, callback);
			file::OutFileStream& out = stream.GetStream();
			out.WriteUInt(m_localVariableSize);
			out.WriteByte(static_cast<std::uint8_t>(m_type));
			out.WriteByte(static_cast<std::uint8_t>(m_callType));
			out.WriteByte(m_canYield ? 1 : 0);
			out.WriteByte(m_usedInYieldingContext ? 1 : 0);
			out.WriteByte(m_isStatic ? 1 : 0);
			out.WriteWideStringView(m_name);
		}
		catch (...)
		{
			Log::Error(nullptr, "Error while serializing entry-frame '{}'.", sys::toUtf8(m_name));
			throw;
		}
	}

	void IntermediateEntryFrame::Format(BytecodeFormatStream& stream) const
	{
		stream.SetSourceScope(SourceScope{m_name, static_cast<std::uint8_t>(m_type), static_cast<std::uint8_t>(m_isStatic ? 1 : 0),
										  static_cast<std::uint8_t>(m_callType)});
		stream.WriteHeader(sys::format("{}:\n\tLocalVariableSize: {}\n\tBytecode{}:\n", sys::toUtf8(m_name), m_localVariableSize,
									   m_canYield ? " [YIELDING]" : ""));
		for (const auto& instruction : m_vInstructions)
			instruction->Format(stream);
	}

	void IntermediateEntryFrame::ProduceSymbols(StackTraceInstanceRecorder& recorder, const StackTraceAddressMapping& addresses) const
	{
		StackTraceFrameRecorder frame(recorder, m_name, static_cast<std::uint8_t>(m_type), m_isStatic ? 1 : 0,
									  static_cast<std::uint8_t>(m_callType));
		for (const auto& instruction : m_vInstructions)
			if (instruction->HasSourceMapping())
				frame.Record(addresses.GetAddress(instruction.Get()), instruction->GetSource()[0]);
	}
}
