#pragma once
// Ties every line of a code listing back to the script nodes it came from:
// one entry per listing line (the node sources of the instruction on it and
// the entry frame it belongs to), and the nodes behind each constant. The
// views point into the listed frames and instructions and live as long as
// they do.

#include "engine/Event/Bytecode/BaseInstruction.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/Generator.h"
#include "sdk/System/HashMap.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>

namespace vl::event
{
	class BaseCDataEntry;
	class Command;
	class UnitContext;

	// The entry frame a listing line belongs to.
	struct SourceScope
	{
		struct Data
		{
			sys::WStringView blockName;
			sys::WStringView instanceName;
			sys::WStringView methodName;
		};

		sys::WStringView name;
		std::uint8_t frameType = 3;
		std::uint8_t isStatic = 0;
		std::uint8_t callType = 0;

		// "{block}.{instance}::{method}", the method part trimmed of the
		// suffix its call type adds and cut at its first '<'.
		Data GetData() const noexcept;
		bool BelongsTo(const UnitContext& context) const;
	};

	struct SourceLineMappingEntry
	{
		sys::ArrayView<const InstructionCommandSourceMapping, std::uint8_t> sources;
		SourceScope scope;
	};

	class SourceLineMapping
	{
	public:
		using Sources = sys::ArrayView<const InstructionCommandSourceMapping, std::uint8_t>;

		SourceLineMapping() { Clear(); }

		// One fresh line, no constants.
		void Clear();
		// A line without sources in the scope of the line before.
		void NextLine();
		void SetSourceMapping(Sources sources) noexcept { m_vLines.Back().sources = sources; }
		void SetSourceScope(SourceScope scope) noexcept { m_vLines.Back().scope = scope; }

		// Null past the last line.
		const SourceLineMappingEntry* GetCommandForLine(std::uint32_t line) const noexcept;
		std::uint32_t GetLineCount() const noexcept { return m_vLines.Size(); }

		// Each source is kept once per constant.
		void AddCDataMapping(const BaseCDataEntry& entry, Sources sources);
		// Throws std::out_of_range for a constant never given sources.
		Sources GetSourcesForCData(const BaseCDataEntry& entry) const;

		// The lines of the unit that name the command's node, ascending.
		sys::Generator<unsigned int> EnumLinesForCommand(const Command& command, const UnitContext& context) const;

	private:
		sys::Vector<SourceLineMappingEntry, std::uint32_t> m_vLines;
		sys::HashMap<const BaseCDataEntry*, sys::Vector<InstructionCommandSourceMapping, std::uint8_t>> m_mCData;
	};
}
