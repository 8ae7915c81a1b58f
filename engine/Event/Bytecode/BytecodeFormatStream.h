#pragma once
// The readable listing of compiled code: one line per instruction, its name
// in a 20-column field and its operands behind it separated by ", ", labels
// numbered ".L{}" in order of first use, and a closing "CData:" section with
// every constant the lines referred to, each listed once under its label
// (".CSTRING0") with its name/value lines.
//
// Label, constant and label-kind numbers are one byte: a 256th of any of them
// is refused (std::length_error) rather than wrapped onto an earlier one.

#include "engine/Event/Bytecode/BaseInstruction.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <sstream>
#include <string>

namespace vl::event
{
	class BaseCDataEntry;
	struct Label;

	class BytecodeFormatStream
	{
	public:
		using Sources = sys::ArrayView<const InstructionCommandSourceMapping, std::uint8_t>;

		// The whole text, with the constant section appended.
		std::string Format();

		std::uint8_t GetLabelIndex(const Label& label);
		std::string GetLabelName(const Label& label);

		void WriteHeader(sys::StringView text);
		// ".L{}:" on a line of its own.
		void WriteLabelHeader(const Label& label);
		void WriteInstructionName(sys::StringView name);
		// The spaces that align the first operand; false when the line has one already.
		bool TryWriteIndent();
		void WriteData(sys::StringView text);
		// Appended without a separator ("[INIT]").
		void WriteAppendix(sys::StringView text);
		void WriteLabelData(const Label& label);
		// Lists the constant (equal constants share one name) and writes its name.
		void WriteCData(const BaseCDataEntry& entry, Sources sources);
		void NextLine();

	private:
		static constexpr std::uint8_t NoIndent = 255;

		struct ListedConstant
		{
			const BaseCDataEntry* entry = nullptr;
			std::uint8_t index = 0;
		};
		struct LabelCounter
		{
			sys::StringView label;
			std::uint8_t next = 0;
		};

		std::ostringstream m_text;
		std::uint8_t m_pendingIndent = NoIndent;
		sys::Vector<ListedConstant, std::uint8_t> m_vConstants;
		sys::Vector<LabelCounter, std::uint8_t> m_vCounters;
		sys::Vector<const Label*, std::uint8_t> m_vLabels;
	};
}
