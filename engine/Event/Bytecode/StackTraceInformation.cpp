#include "engine/Event/Bytecode/StackTraceInformation.h"

#include "engine/Event/Bytecode/BaseInstruction.h"
#include "engine/System/StackTrace.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

#include <algorithm>
#include <stdexcept>

namespace vl::event
{
	namespace
	{
		std::uintptr_t stackTraceKey(const void* address) noexcept { return reinterpret_cast<std::uintptr_t>(address); }
	}

	void StackTraceLine::Format(std::string& text) const
	{
		sys::formatAppend(text, "{} {}({})\n", sys::narrowString(frameName), sys::narrowString(sourceName), sourceUID);
	}

	std::uint32_t StackTraceInformation::UpperBound(std::uintptr_t value) const noexcept
	{
		const Entry* found = std::upper_bound(m_vEntries.begin(), m_vEntries.end(), value,
											  [](std::uintptr_t searched, const Entry& entry) { return searched < entry.key; });
		return static_cast<std::uint32_t>(found - m_vEntries.begin());
	}

	std::uint32_t StackTraceInformation::UpperBound(const void* address) const noexcept
	{
		return UpperBound(stackTraceKey(address));
	}

	void StackTraceInformation::InsertAt(std::int32_t& index, const void* address, const StackTraceLine& line)
	{
		m_vEntries.Insert(static_cast<std::uint32_t>(index), Entry{stackTraceKey(address) + 1, line});
		index++;
	}

	void StackTraceInformation::AddBlankLine(const void* address)
	{
		m_vEntries.Insert(UpperBound(stackTraceKey(address)), Entry{stackTraceKey(address) + 1, StackTraceLine()});
	}

	void StackTraceInformation::RemoveRange(const void* begin, const void* end)
	{
		if (begin == end)
			return;
		const std::uint32_t first = UpperBound(stackTraceKey(begin));
		const std::uint32_t last = UpperBound(stackTraceKey(end));
		if (last <= first)
			return;
		sys::Vector<Entry, std::uint32_t> kept;
		kept.Reserve(m_vEntries.Size() - (last - first));
		for (std::uint32_t i = 0; i < m_vEntries.Size(); ++i)
			if (i < first || i >= last)
				kept.PushBack(m_vEntries[i]);
		m_vEntries = std::move(kept);
	}

	const StackTraceLine* StackTraceInformation::FindLine(const void* address) const noexcept
	{
		const std::uintptr_t value = stackTraceKey(address);
		if (m_vEntries.IsEmpty() || value < m_vEntries.Data()[0].key || value > m_vEntries.Back().key)
			return nullptr;
		return &m_vEntries.Data()[UpperBound(value) - 1].line;
	}

	const StackTraceLine* StackTraceInformation::FindLineUnchecked(const void* address) const noexcept
	{
		const std::uint32_t position = UpperBound(stackTraceKey(address));
		// Below the first entry there is no line; reading before the table would be.
		if (position == 0)
			return nullptr;
		return &m_vEntries.Data()[position - 1].line;
	}

	const char* StackTraceAddressMapping::GetAddress(const void* instruction) const
	{
		const auto found = m_mAddresses.find(instruction);
		if (found == m_mAddresses.end())
			throw std::out_of_range("invalid unordered_map<K, T> key");
		return found->second;
	}

	StackTraceBlockRecorder::StackTraceBlockRecorder(StackTraceInformation& table, sys::WStringView blockName, const void* begin,
													 const void* end) noexcept
		: m_pTable(&table), m_blockName(blockName), m_nextIndex(begin == end ? -1 : static_cast<std::int32_t>(table.UpperBound(begin)))
	{
	}

	StackTraceFrameRecorder::StackTraceFrameRecorder(StackTraceInstanceRecorder& instance, sys::WStringView frameName, std::uint8_t frameType,
													 std::uint8_t isStatic, std::uint8_t callType) noexcept
		: m_pInstance(&instance), m_frameName(frameName), m_frameType(frameType), m_isStatic(isStatic), m_callType(callType)
	{
	}

	void StackTraceFrameRecorder::Record(const void* address, const InstructionCommandSourceMapping& source)
	{
		if (m_lastSourceUID == static_cast<std::int64_t>(source.sourceUID))
			return;
		StackTraceBlockRecorder& block = m_pInstance->GetBlock();
		if (block.GetNextIndex() < 0)
			throw std::logic_error("a block without code records no stack-trace lines");
		StackTraceLine line;
		line.blockName = block.GetBlockName();
		line.assetUID = m_pInstance->GetAssetUID();
		line.frameName = m_frameName;
		line.sourceName = source.name;
		line.frameType = m_frameType;
		line.isStatic = m_isStatic;
		line.callType = m_callType;
		line.sourceUID = source.sourceUID;
		block.GetTable().InsertAt(block.GetNextIndex(), address, line);
		m_lastSourceUID = source.sourceUID;
	}

	void resolveStackTraceEntry(void* userData, std::uint64_t address, sys::StackEntry& entry)
	{
		const auto* table = static_cast<const StackTraceInformation*>(userData);
		const StackTraceLine* line = table ? table->FindLine(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(address))) : nullptr;
		if (!line || line->sourceName.IsEmpty())
			return;
		std::string text;
		line->Format(text);
		text.pop_back();
		text += " [JIT]";
		entry.description = std::move(text);
	}
}
