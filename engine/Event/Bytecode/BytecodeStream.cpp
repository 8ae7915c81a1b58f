#include "engine/Event/Bytecode/BytecodeStream.h"

#include "sdk/File/FileException.h"
#include "sdk/System/Format.h"

#include <cstring>

namespace vl::event
{
	std::uint32_t BytecodeSerializeStream::GetLabelNumber(const Label& label)
	{
		const auto [found, added] = m_mLabels.emplace(&label, m_vLabels.Size());
		if (added)
			m_vLabels.PushBack(&label);
		return found->second;
	}

	BytecodeDeserializeStream::~BytecodeDeserializeStream() = default;

	void BytecodeDeserializeStream::Refuse(const std::string& problem)
	{
		throw file::FileException(sys::format("Damaged script code: {}.", problem));
	}

	Label& BytecodeDeserializeStream::ReferenceLabel(std::uint32_t number)
	{
		if (number < m_vLabels.size())
		{
			m_vLabels[number].label->referenced = 1;
			return *m_vLabels[number].label;
		}
		// The writer numbers labels in the order of their first reference.
		if (number != m_vLabels.size())
			Refuse(sys::format("label number {} is not held by the stream", number));
		LabelSlot& slot = m_vLabels.emplace_back();
		slot.owned = std::make_unique<Label>();
		slot.label = slot.owned.get();
		slot.label->referenced = 1;
		return *slot.label;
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
		for (std::size_t number = m_listStart; number < m_vLabels.size(); ++number)
			if (m_vLabels[number].owned)
				Refuse(sys::format("label {} is referenced but never placed", number));
	}

	void BytecodeDeserializeStream::RequireData(std::uint64_t size, const char* what) const
	{
		if (m_pStream->GetSize() - m_pStream->GetPosition() < size)
			Refuse(sys::format("the data ends inside {}", what));
	}

	void BytecodeDeserializeStream::RequireMore() const
	{
		if (!m_pStream->HasData())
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
