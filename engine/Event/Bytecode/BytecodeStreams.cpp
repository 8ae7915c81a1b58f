#include "engine/Event/Bytecode/BytecodeStreams.h"

#include "engine/Event/Bytecode/BytecodeStorage.h"

#include <stdexcept>

namespace vl::event
{
	namespace
	{
		std::uint32_t align8(std::uint32_t size) noexcept { return size + ((0u - size) & 7u); }

		template <class Map, class Key>
		std::uint32_t lookUp(const Map& map, const Key* key)
		{
			const auto found = map.find(key);
			if (found == map.end())
				throw std::out_of_range("invalid unordered_map<K, T> key");
			return found->second;
		}
	}

	void BytecodePreprocessStream::AddFrame(const IntermediateEntryFrame& frame)
	{
		m_codeSize += 8;
		m_mFrames.emplace(&frame, m_codeSize);
	}

	void BytecodePreprocessStream::AddLabel(const Label& label)
	{
		m_mLabels.emplace(&label, m_codeSize);
	}

	std::uint32_t BytecodePreprocessStream::GetTotalSize() const noexcept
	{
		return align8(m_codeSize) + align8(m_cdata.GetSize());
	}

	std::uint32_t BytecodePreprocessStream::GetLabelOffset(const Label& label) const
	{
		return lookUp(m_mLabels, &label);
	}

	std::uint32_t BytecodePreprocessStream::GetFrameOffset(const IntermediateEntryFrame& frame) const
	{
		return lookUp(m_mFrames, &frame);
	}

	BytecodeOutputStream::BytecodeOutputStream(const BytecodePreprocessStream& preprocess, BytecodeStorage& storage)
		: m_pStorage(&storage), m_pPreprocess(&preprocess), m_pPosition(storage.Allocate(preprocess.GetTotalSize()))
	{
		m_pContext = std::make_unique<CDataEvaluationContext>(preprocess.GetCDataCreation(), GetCDataSection(), GetBlockStart(),
															  &BytecodeOutputStream::resolveLabel, this);
		storage.SetConstantDestroyList(sys::Pointer<CDataDestroyActionList>(preprocess.GetCDataCreation().WriteEntries(*m_pContext).release()));
	}

	char* BytecodeOutputStream::GetBlockStart() const noexcept
	{
		return m_pStorage->GetData();
	}

	char* BytecodeOutputStream::GetCDataSection() const noexcept
	{
		char* start = GetBlockStart();
		return start ? start + align8(m_pPreprocess->GetCodeSize()) : nullptr;
	}

	const void* BytecodeOutputStream::resolveLabel(const void* self, const Label& label)
	{
		return static_cast<const BytecodeOutputStream*>(self)->GetLabelAddress(label);
	}

	char* BytecodeOutputStream::GetLabelAddress(const Label& label) const
	{
		return GetBlockStart() + m_pPreprocess->GetLabelOffset(label);
	}

	char* BytecodeOutputStream::GetCDataAddress(const BaseCDataEntry& entry) const
	{
		return GetCDataSection() + m_pPreprocess->GetCDataCreation().GetOffset(entry);
	}

	void BytecodeOutputStream::ValidateBytecodeHeader()
	{
		const std::uint64_t header = 0;
		std::memcpy(AddDataImpl(8), &header, 8);
	}

	void BytecodeOutputStream::WriteLabelJumpData(const Label& label)
	{
		const char* address = GetLabelAddress(label);
		std::memcpy(AddDataImpl(8), &address, 8);
	}

	void BytecodeOutputStream::WriteCData(const BaseCDataEntry& entry)
	{
		const char* address = GetCDataAddress(entry);
		std::memcpy(AddDataImpl(8), &address, 8);
	}

	char* BytecodeOutputStream::AddDataImpl(std::uint64_t size) noexcept
	{
		char* position = m_pPosition;
		m_pPosition += size;
		return position;
	}

	void BytecodeProcessStream::WriteOpCode(OpCodes opcode)
	{
		if (m_pPreprocess)
			m_pPreprocess->AddCode(1);
		else
			m_pOutput->WriteOpCode(opcode);
	}

	void BytecodeProcessStream::WriteLabel(const Label& label)
	{
		if (m_pPreprocess)
			m_pPreprocess->AddLabel(label);
	}

	void BytecodeProcessStream::WriteLabelJumpData(const Label& label)
	{
		if (m_pPreprocess)
			m_pPreprocess->AddCode(8);
		else
			m_pOutput->WriteLabelJumpData(label);
	}

	void BytecodeProcessStream::WriteCData(const BaseCDataEntry& entry)
	{
		if (m_pPreprocess)
		{
			m_pPreprocess->GetCDataCreation().AddEntry(entry);
			m_pPreprocess->AddCode(8);
		}
		else
			m_pOutput->WriteCData(entry);
	}
}
