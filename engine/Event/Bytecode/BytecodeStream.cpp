#include "engine/Event/Bytecode/BytecodeStream.h"

#include "sdk/File/FileException.h"
#include "sdk/System/Format.h"

#include <cstring>

namespace vl::event
{
	BytecodeSerializeStream::BytecodeSerializeStream(file::OutFileStream& stream, bool valueFlag) : m_pStream(&stream), m_valueFlag(valueFlag)
	{
		stream.WriteUInt(0);
		m_countSlot = stream.GetPosition() - 4;
		stream.WriteUInt(0);
		m_lengthSlot = stream.GetPosition() - 4;
	}

	std::uint32_t BytecodeSerializeStream::GetLabelNumber(const Label& label)
	{
		const auto [found, added] = m_mLabels.emplace(&label, m_vRecords.Size());
		if (added)
			m_vRecords.PushBack(LabelRecord{label.kind, label.keep});
		return found->second;
	}

	void BytecodeSerializeStream::Finish()
	{
		const std::uint64_t end = m_pStream->GetPosition();
		m_pStream->WriteAt(m_countSlot, m_vRecords.Size());
		m_pStream->WriteAt(m_lengthSlot, static_cast<std::uint32_t>(end - (m_lengthSlot + 4)));
		m_pStream->WriteArray(m_vRecords);
		m_mLabels.clear();
		m_vRecords = {};
	}

	BytecodeDeserializeStream::BytecodeDeserializeStream(file::InFileStream& stream) : m_pStream(&stream), m_bodyEnd(stream.GetSize())
	{
		const std::uint32_t labelCount = Read<std::uint32_t>();
		const std::uint32_t bodyLength = Read<std::uint32_t>();
		const std::uint64_t body = stream.GetPosition();
		if (bodyLength > stream.GetSize() - body)
			Refuse("the label records lie past the end of the data");
		stream.SetPosition(body + bodyLength);
		RequireData(IsDebug() ? 16 : 4, "the label records");
		stream.CheckArrayIdentifier();
		const std::uint32_t recordCount = stream.ReadUInt();
		stream.CheckDebugSize(2);
		if (recordCount < labelCount)
			Refuse(sys::format("{} label records stand for {} labels", recordCount, labelCount));
		RequireData(std::uint64_t(labelCount) * 2, "the label records");
		const char* records = stream.GetRemaining().Data();
		m_recordsEnd = stream.GetPosition() + std::uint64_t(recordCount) * 2;
		m_vLabels.resize(labelCount);
		for (std::uint32_t number = 0; number < labelCount; ++number)
		{
			LabelSlot& slot = m_vLabels[number];
			slot.owned = std::make_unique<Label>();
			slot.label = slot.owned.get();
			slot.label->kind = static_cast<std::uint8_t>(records[2 * number]);
			slot.label->keep = records[2 * number + 1] != 0 ? 1 : 0;
		}
		stream.SetPosition(body);
		m_bodyEnd = body + bodyLength;
	}

	BytecodeDeserializeStream::~BytecodeDeserializeStream() = default;

	void BytecodeDeserializeStream::Finish() noexcept { m_pStream->SetPosition(m_recordsEnd); }

	void BytecodeDeserializeStream::Refuse(const std::string& problem)
	{
		throw file::FileException(sys::format("Damaged script code: {}.", problem));
	}

	Label& BytecodeDeserializeStream::ReferenceLabel(std::uint32_t number)
	{
		if (number >= m_vLabels.size())
			Refuse(sys::format("label number {} is not held by the stream", number));
		Label& label = *m_vLabels[number].label;
		if (!label.referenced)
		{
			label.referenced = 1;
			m_vListReferences.push_back(number);
		}
		return label;
	}

	sys::Pointer<Label> BytecodeDeserializeStream::TakeLabel(std::uint32_t number)
	{
		ReferenceLabel(number);
		LabelSlot& slot = m_vLabels[number];
		if (!slot.owned)
			Refuse(sys::format("label {} is placed twice", number));
		slot.label->placed = 1;
		return sys::Pointer<Label>(slot.owned.release());
	}

	void BytecodeDeserializeStream::EndList() const
	{
		for (std::size_t index = m_listStart; index < m_vListReferences.size(); ++index)
			if (m_vLabels[m_vListReferences[index]].owned)
				Refuse(sys::format("label {} is referenced but never placed", m_vListReferences[index]));
	}

	void BytecodeDeserializeStream::RequireData(std::uint64_t size, const char* what) const
	{
		const std::uint64_t position = m_pStream->GetPosition();
		if (position > m_bodyEnd || m_bodyEnd - position < size)
			Refuse(sys::format("the data ends inside {}", what));
	}

	void BytecodeDeserializeStream::RequireMore() const
	{
		if (m_pStream->GetPosition() >= m_bodyEnd)
			Refuse("the data ends inside an instruction");
	}

	std::u16string BytecodeDeserializeStream::ReadWideString()
	{
		RequireData(IsDebug() ? 12 : 4, "a text");
		const std::uint64_t lengthEnd = m_pStream->GetPosition() + (IsDebug() ? 12 : 4);
		std::uint32_t length;
		std::memcpy(&length, m_pStream->GetData().Data() + lengthEnd - 4, 4);
		RequireData(lengthEnd - m_pStream->GetPosition() + std::uint64_t(length) * 2, "a text");
		return m_pStream->ReadWideString();
	}

	std::string BytecodeDeserializeStream::ReadString()
	{
		RequireData(IsDebug() ? 12 : 4, "a text");
		const std::uint64_t lengthEnd = m_pStream->GetPosition() + (IsDebug() ? 12 : 4);
		std::uint32_t length;
		std::memcpy(&length, m_pStream->GetData().Data() + lengthEnd - 4, 4);
		RequireData(lengthEnd - m_pStream->GetPosition() + length, "a text");
		return m_pStream->ReadString();
	}
}
