#include "engine/Event/Bytecode/BytecodeFormatStream.h"

#include "engine/Event/Bytecode/ConstantData.h"
#include "sdk/System/Format.h"

#include <stdexcept>

namespace vl::event
{
	namespace
	{
		constexpr std::size_t NameField = 20;

		// One-byte numbering: the 256th item would share an earlier number.
		void requireRoom(std::uint32_t count, const char* what)
		{
			if (count >= 255)
				throw std::length_error(sys::format("A listing numbers at most 255 {}.", what));
		}

		void append(std::ostringstream& text, sys::StringView view)
		{
			text.write(view.Data(), static_cast<std::streamsize>(view.Size()));
		}
	}

	std::string BytecodeFormatStream::Format()
	{
		if (!m_vConstants.IsEmpty())
		{
			m_text << "CData:\n";
			for (const ListedConstant& constant : m_vConstants)
			{
				m_text << "\t." << constant.entry->GetLabel() << int(constant.index) << ":\n";
				for (const CDataFormatEntry& line : constant.entry->EnumFormatEntries(*this))
					m_text << "\t\t." << line.first << ' ' << line.second << '\n';
			}
		}
		return m_text.str();
	}

	std::uint8_t BytecodeFormatStream::GetLabelIndex(const Label& label)
	{
		for (std::uint8_t index = 0; index < m_vLabels.Size(); ++index)
			if (m_vLabels[index] == &label)
				return index;
		requireRoom(m_vLabels.Size(), "labels");
		m_vLabels.PushBack(&label);
		return static_cast<std::uint8_t>(m_vLabels.Size() - 1);
	}

	std::string BytecodeFormatStream::GetLabelName(const Label& label)
	{
		return sys::format(".L{}", GetLabelIndex(label));
	}

	void BytecodeFormatStream::WriteHeader(sys::StringView text)
	{
		append(m_text, text);
	}

	void BytecodeFormatStream::WriteLabelHeader(const Label& label)
	{
		WriteHeader(GetLabelName(label) + ":\n");
	}

	void BytecodeFormatStream::WriteInstructionName(sys::StringView name)
	{
		m_text << "\t\t";
		append(m_text, name);
		// A name that fills the field is followed directly by its first operand.
		m_pendingIndent = static_cast<std::uint8_t>(name.Size() < NameField ? NameField - name.Size() : 0);
	}

	bool BytecodeFormatStream::TryWriteIndent()
	{
		if (m_pendingIndent == NoIndent)
			return false;
		m_text << std::string(m_pendingIndent, ' ');
		m_pendingIndent = NoIndent;
		return true;
	}

	void BytecodeFormatStream::WriteData(sys::StringView text)
	{
		if (!TryWriteIndent())
			m_text << ", ";
		append(m_text, text);
	}

	void BytecodeFormatStream::WriteAppendix(sys::StringView text)
	{
		TryWriteIndent();
		append(m_text, text);
	}

	void BytecodeFormatStream::WriteLabelData(const Label& label)
	{
		WriteData(GetLabelName(label));
	}

	void BytecodeFormatStream::WriteCData(const BaseCDataEntry& entry, Sources)
	{
		const sys::StringView label(entry.GetLabel());
		const ListedConstant* listed = nullptr;
		for (const ListedConstant& constant : m_vConstants)
			if (*constant.entry == entry)
			{
				listed = &constant;
				break;
			}
		if (!listed)
		{
			LabelCounter* counter = nullptr;
			for (LabelCounter& candidate : m_vCounters)
				if (candidate.label == label)
					counter = &candidate;
			if (!counter)
			{
				requireRoom(m_vCounters.Size(), "constant labels");
				m_vCounters.PushBack(LabelCounter{label, 0});
				counter = &m_vCounters.Back();
			}
			requireRoom(m_vConstants.Size(), "constants");
			requireRoom(counter->next, "constants of one label");
			m_vConstants.PushBack(ListedConstant{&entry, counter->next++});
			listed = &m_vConstants.Back();
		}
		WriteData(sys::format(".{}{}", label, int(listed->index)));
	}

	void BytecodeFormatStream::NextLine()
	{
		m_text << '\n';
		m_pendingIndent = NoIndent;
	}
}
