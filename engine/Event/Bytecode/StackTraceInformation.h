#pragma once
// The table from generated-code addresses to the script positions they were
// made from. Keys are the code address plus one, sorted; a return address
// belongs to the last entry whose key is at most it (the instruction that
// starts before it). A blank line ends the coverage of the entry before it.
//
// Linking fills it through three recorders (block, instance, frame): a
// block's lines go in as one run at the place its code range starts, so the
// lines of other blocks stay before or behind them whole.

#include "sdk/System/ArrayView.h"
#include "sdk/System/HashMap.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <string>

namespace vl::sys
{
	struct StackEntry;
}

namespace vl::event
{
	// One line of compiled script code. The views point into the block's and
	// frames' names and the instructions' node sources.
	struct StackTraceLine
	{
		sys::WStringView blockName;
		// All bits set for frames of the block itself.
		std::uint64_t assetUID = 0;
		sys::WStringView frameName;
		sys::WStringView sourceName;
		std::uint8_t frameType = 0;
		std::uint8_t isStatic = 0;
		std::uint8_t callType = 0;
		std::uint32_t sourceUID = 0;

		// Appends "{frame} {source}({uid})\n".
		void Format(std::string& text) const;
	};

	class StackTraceInformation
	{
	public:
		struct Entry
		{
			std::uintptr_t key;
			StackTraceLine line;
		};

		// Inserts {address + 1, line} at the index, then moves the index on.
		void InsertAt(std::int32_t& index, const void* address, const StackTraceLine& line);
		// A blank line behind every entry whose key is at most the address.
		void AddBlankLine(const void* address);
		// Removes the lines of code in [begin, end); a blank line at end stays.
		void RemoveRange(const void* begin, const void* end);

		// Null for an empty table and for an address outside the covered keys.
		const StackTraceLine* FindLine(const void* address) const noexcept;
		// For addresses known to lie in script code behind the first entry;
		// null below it (there is no line before the table).
		const StackTraceLine* FindLineUnchecked(const void* address) const noexcept;

		const sys::Vector<Entry, std::uint32_t>& GetEntries() const noexcept { return m_vEntries; }
		// The position of the first entry whose key is above the address.
		std::uint32_t UpperBound(const void* address) const noexcept;

	private:
		std::uint32_t UpperBound(std::uintptr_t value) const noexcept;

		sys::Vector<Entry, std::uint32_t> m_vEntries;
	};

	// Where code generation placed each instruction that carries a script
	// position, and where each piece of generated code ends.
	class StackTraceAddressMapping
	{
	public:
		// The first address recorded for an instruction stays.
		void AddAddress(const void* instruction, const char* address) { m_mAddresses.emplace(instruction, address); }
		// Throws std::out_of_range for an instruction never recorded.
		const char* GetAddress(const void* instruction) const;
		void AddEndAddress(const char* address) { m_vEndAddresses.PushBack(address); }
		sys::ArrayView<const char* const, std::uint32_t> GetEndAddresses() const noexcept
		{
			return {m_vEndAddresses.Data(), m_vEndAddresses.Size()};
		}
		void Reserve(std::uint32_t count) { m_mAddresses.reserve(count); }

	private:
		sys::HashMap<const void*, const char*> m_mAddresses;
		sys::Vector<const char*, std::uint32_t> m_vEndAddresses;
	};

	// The lines of one block, inserted as one run where its code begins.
	class StackTraceBlockRecorder
	{
	public:
		// An empty code range records nowhere (next index -1).
		StackTraceBlockRecorder(StackTraceInformation& table, sys::WStringView blockName, const void* begin, const void* end) noexcept;

		StackTraceInformation& GetTable() const noexcept { return *m_pTable; }
		sys::WStringView GetBlockName() const noexcept { return m_blockName; }
		std::int32_t& GetNextIndex() noexcept { return m_nextIndex; }

	private:
		StackTraceInformation* m_pTable;
		sys::WStringView m_blockName;
		std::int32_t m_nextIndex;
	};

	class StackTraceInstanceRecorder
	{
	public:
		// All bits set: frames of the block itself.
		static constexpr std::uint64_t BlockFrames = ~std::uint64_t(0);

		StackTraceInstanceRecorder(StackTraceBlockRecorder& block, std::uint64_t assetUID) noexcept : m_pBlock(&block), m_assetUID(assetUID) {}
		StackTraceBlockRecorder& GetBlock() const noexcept { return *m_pBlock; }
		std::uint64_t GetAssetUID() const noexcept { return m_assetUID; }

	private:
		StackTraceBlockRecorder* m_pBlock;
		std::uint64_t m_assetUID;
	};

	struct InstructionCommandSourceMapping;

	class StackTraceFrameRecorder
	{
	public:
		StackTraceFrameRecorder(StackTraceInstanceRecorder& instance, sys::WStringView frameName, std::uint8_t frameType, std::uint8_t isStatic,
								std::uint8_t callType) noexcept;

		// Only the first of a run of instructions from one node makes a line.
		void Record(const void* address, const InstructionCommandSourceMapping& source);

	private:
		StackTraceInstanceRecorder* m_pInstance;
		sys::WStringView m_frameName;
		std::uint8_t m_frameType;
		std::uint8_t m_isStatic;
		std::uint8_t m_callType;
		std::int64_t m_lastSourceUID = -1;
	};

	// Names a frame of generated code for the process stack tracer: the
	// line's text with " [JIT]", nothing for a blank line or an address
	// outside the table. `userData` is the StackTraceInformation.
	void resolveStackTraceEntry(void* userData, std::uint64_t address, sys::StackEntry& entry);
}
