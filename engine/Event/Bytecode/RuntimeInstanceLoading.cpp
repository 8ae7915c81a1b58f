#include "engine/Event/Bytecode/RuntimeInstanceLoading.h"

#include "engine/Core/Variable.h"
#include "engine/Core/VariableBinaryIO.h"
#include "engine/Event/Bytecode/BytecodeStream.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "sdk/File/FileStream.h"

#include <cstring>

namespace vl::event
{
	RuntimeInstanceCallable::RuntimeInstanceCallable(BytecodeDeserializeStream& stream) : address(stream) {}

	void readOwnVariables(file::InFileStream& stream, RuntimeVariableRecords& records, core::VariableStack& stack)
	{
		records.Clear();
		const std::uint8_t count = stream.ReadByte();
		if (count > records.Capacity())
			records = RuntimeVariableRecords();
		records.Reserve(count);
		for (std::uint8_t i = 0; i < count; ++i)
		{
			const core::Variable value = core::VariableBinaryIO::FromFileWithTypeBinary(stream);
			const std::uint64_t slot = stream.ReadUInt64();
			core::StackVariableData data;
			data.m_size = static_cast<std::uint8_t>(slot);
			data.m_padding = static_cast<std::uint8_t>(slot >> 8);
			data.m_offset = static_cast<std::uint32_t>(slot >> 32);
			stack.AddVariable(value, data);
			records.PushBack(RuntimeVariableRecord{value.GetTypeId(), data});
		}
	}

	void readStaticTriggerRecords(file::InFileStream& stream, StaticTriggerRecords& records, std::uint8_t count, const StaticSectionID& section)
	{
		const std::size_t required = std::size_t(records.Size()) + count;
		if (records.Capacity() < required)
		{
			// Growing moves the records: their registrations follow them.
			for (const StaticTriggerRecord& record : records)
				SymbolRegistry::UnregisterStaticVariable(record.variable);
			records.Reserve(required);
			for (const StaticTriggerRecord& record : records)
				SymbolRegistry::RegisterStaticVariable(record.variable);
		}
		// The list never grows in the loop, so every registered record stays where it is.
		for (std::uint8_t i = 0; i < count; ++i)
		{
			const std::uint8_t trigger = stream.ReadByte();
			std::u16string name = stream.ReadWideString();
			const auto offset = static_cast<std::uint32_t>(stream.ReadInt());
			const StaticTriggerRecord& record = records.EmplaceBack(trigger, section, offset, std::move(name));
			SymbolRegistry::RegisterStaticVariable(record.variable);
		}
	}

	sys::Pointer<IntermediateEntryFrame> readSecondFrame(BytecodeDeserializeStream& stream)
	{
		return sys::Pointer<IntermediateEntryFrame>(new IntermediateEntryFrame(stream));
	}

	EntryFramePair readFramePair(BytecodeDeserializeStream& stream)
	{
		EntryFramePair pair{IntermediateEntryFrame(stream), {}};
		if (stream.GetStream().ReadBool())
			pair.second = readSecondFrame(stream);
		return pair;
	}

	IntermediateEntryFrame& appendTriggerEntry(TriggerEntryRecords& records, std::uint8_t trigger, EntryFramePair&& frames)
	{
		return records.EmplaceBack(TriggerEntryRecord{trigger, std::move(frames)}).frames.frame;
	}

	sys::Pointer<RuntimeInstanceCallable> makeCallable(BytecodeDeserializeStream& stream)
	{
		return sys::Pointer<RuntimeInstanceCallable>(new RuntimeInstanceCallable(stream));
	}

	EntryFrameMap readEntryFrameMap(BytecodeDeserializeStream& stream, bool hasEntryFrames,
									sys::FunctionRef<const MethodCallAddress&(std::uint64_t index)> callAddress)
	{
		EntryFrameMap map;
		if (!hasEntryFrames)
			return map;
		file::InFileStream& in = stream.GetStream();
		const std::uint64_t count = in.ReadUInt64();
		// Every entry takes bytes: a count beyond the data left is damage, not a size to reserve.
		if (count > in.GetSize() - in.GetPosition())
			BytecodeDeserializeStream::Refuse("an entry-frame count larger than the data");
		map.reserve(count);
		for (std::uint64_t i = 0; i < count; ++i)
		{
			const std::uint64_t index = in.ReadUInt64();
			EntryFramePair pair = readFramePair(stream);
			map.try_emplace(&callAddress(index), std::move(pair));
		}
		return map;
	}

	void fillHandlerFrameMap(HandlerFrameMap& map, sys::ArrayView<const BaseInstruction* const, std::uint32_t> instructions,
							 BytecodeDeserializeStream& stream)
	{
		map.clear();
		map.reserve(instructions.Size());
		for (const BaseInstruction* instruction : instructions)
			if (!map.contains(instruction))
				map.emplace(instruction, IntermediateEntryFrame(stream));
	}

	sys::Vector<std::uint16_t, std::uint32_t> read16BitArray(file::InFileStream& stream)
	{
		const sys::ArrayView<const std::uint16_t, std::uint32_t> view = stream.ReadArrayView<std::uint16_t, std::uint32_t>();
		sys::Vector<std::uint16_t, std::uint32_t> values;
		values.Reserve(view.Size());
		values.Resize(view.Size());
		if (view.Size() != 0)
			std::memcpy(values.Data(), view.Data(), view.Size() * sizeof(std::uint16_t));
		return values;
	}
}
