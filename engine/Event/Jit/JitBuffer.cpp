#include "engine/Event/Jit/JitBuffer.h"

#include "engine/Event/Log.h"
#include "platform/memory/VirtualMemory.h"
#include "sdk/System/ErrorText.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace vl::event::impl
{
	namespace
	{
		const char* s_pRegionBegin = nullptr;
		const char* s_pRegionEnd = nullptr;

		// The system's text for the failed call; read before anything can change errno.
		std::u16string lastErrorText()
		{
			return sys::getLastErrorText();
		}

		std::uint64_t roundUp(std::uint64_t value, std::uint64_t granularity)
		{
			return (value + granularity - 1) / granularity * granularity;
		}

		// Pages outside the reservation may belong to other mappings: a block
		// never commits there, the region is exhausted instead.
		bool commitInRegion(const JitBufferRegion& region, char* address, std::uint64_t size)
		{
			const char* base = region.GetBase();
			if (!base || !address || address < base || address + size > base + JitBufferRegion::ReservationSize)
			{
				errno = ENOMEM;
				return false;
			}
			return platform::commitPages(address, size);
		}
	}

	std::uint32_t getAllocationGranularity() noexcept
	{
		static const auto granularity = static_cast<std::uint32_t>(platform::getPageSize());
		return granularity;
	}

	void setJitRegionBounds(const char* begin, const char* end) noexcept
	{
		s_pRegionBegin = begin;
		s_pRegionEnd = end;
	}

	const char* getJitRegionBegin() noexcept
	{
		return s_pRegionBegin;
	}

	const char* getJitRegionEnd() noexcept
	{
		return s_pRegionEnd;
	}

	JitBufferRegion::JitBufferRegion()
	{
		// Reserved address space only: no access and no swap charged until a
		// block commits pages.
		void* base = platform::reservePages(ReservationSize);
		if (!base)
		{
			Log::Error(nullptr, "Failed to call VirtualAlloc for whole JIT-buffer region: {}", lastErrorText());
			return;
		}
		m_pBase = static_cast<char*>(base);
		setJitRegionBounds(m_pBase, m_pBase + ReservationSize);
	}

	JitBufferRegion::~JitBufferRegion()
	{
		if (m_pBase)
		{
			platform::freePages(m_pBase, ReservationSize);
			setJitRegionBounds(nullptr, nullptr);
		}
	}

	std::unique_ptr<JitBufferBlock> JitBufferRegion::CreateBlock()
	{
		char* address = m_pBase;
		if (!m_vBlocks.IsEmpty())
		{
			// A block made while the newest one is still generated must not lie
			// where that one grows (its pages would be written by both and
			// released with it).
			const JitBufferBlock& newest = *m_vBlocks.Back();
			const std::uint32_t span = newest.IsFinalized() ? newest.GetCommitted() : std::max(newest.GetCommitted(), GrowthReserve);
			address = newest.GetData(0) + span;
		}
		auto block = std::make_unique<JitBufferBlock>(*this, address);
		m_vBlocks.PushBack(block.get());
		return block;
	}

	JitBufferRegion& getJitBufferRegion()
	{
		static JitBufferRegion region;
		return region;
	}

	JitBufferBlock::JitBufferBlock(JitBufferRegion& region, char* address) : m_pRegion(&region), m_pBase(address)
	{
		const std::uint32_t granularity = getAllocationGranularity();
		if (!commitInRegion(region, m_pBase, granularity))
		{
			Log::Error(nullptr, "Failed to call VirtualAlloc for initial buffer-size: {}", lastErrorText());
			// Nothing may be generated into a block without memory: the generation ends here.
			throw std::bad_alloc();
		}
		m_committed = granularity;
	}

	JitBufferBlock::~JitBufferBlock()
	{
		auto& blocks = m_pRegion->m_vBlocks;
		for (std::uint32_t index = 0; index < blocks.Size(); ++index)
			if (blocks[index] == this)
			{
				blocks.Erase(index);
				break;
			}
		if (m_committed == 0)
			return;
		// Back to reserved address space: the pages are dropped and lose all access.
		if (!platform::decommitPages(m_pBase, m_committed))
			Log::Error(nullptr, "Failed to call VirtualFree for JitBufferBlock-destructor (size: {}): {}", m_committed, lastErrorText());
	}

	char* JitBufferBlock::Allocate(std::uint32_t n)
	{
		const std::uint32_t old = m_used;
		const std::uint64_t used = std::uint64_t(old) + n;
		if (used <= m_committed)
		{
			m_used = static_cast<std::uint32_t>(used);
			return m_pBase + old;
		}
		const std::uint32_t oldCommitted = m_committed;
		// Beyond the reservation (far below 4 GiB) the commit fails, so a size that succeeds fits 32 bits.
		const std::uint64_t newCommitted = roundUp(used, getAllocationGranularity());
		if (const char* next = NextBlockStart(); next && m_pBase + newCommitted > next)
		{
			Log::Error(nullptr, "JIT buffer block cannot grow into the next block (size: {}, committed: {}, room: {})", used, oldCommitted,
					   next - m_pBase);
			throw std::bad_alloc();
		}
		if (!commitInRegion(*m_pRegion, m_pBase + m_committed, newCommitted - m_committed))
		{
			Log::Error(nullptr, "Failed to call VirtualAlloc for extending buffer-region (size: {}, added:{}, committed: {}, old: {}): {}",
					   used, n, newCommitted, oldCommitted, lastErrorText());
			// Nothing may be written behind the committed end: the generation ends here.
			throw std::bad_alloc();
		}
		m_used = static_cast<std::uint32_t>(used);
		m_committed = static_cast<std::uint32_t>(newCommitted);
		return m_pBase + old;
	}

	const char* JitBufferBlock::NextBlockStart() const noexcept
	{
		const char* next = nullptr;
		for (const JitBufferBlock* block : m_pRegion->m_vBlocks)
			if (block->m_pBase > m_pBase && (!next || block->m_pBase < next))
				next = block->m_pBase;
		return next;
	}

	void JitBufferBlock::Insert(std::uint32_t offset, sys::ArrayView<const char, std::uint32_t> bytes)
	{
		const std::uint32_t oldEnd = m_used;
		Allocate(bytes.Size());
		std::memmove(m_pBase + offset + bytes.Size(), m_pBase + offset, oldEnd - offset);
		std::memcpy(m_pBase + offset, bytes.Data(), bytes.Size());
	}

	void JitBufferBlock::InsertByte(std::uint32_t offset, char value)
	{
		Insert(offset, {&value, 1});
	}

	void JitBufferBlock::Finalize(std::uint32_t codeSize)
	{
		m_codeSize = codeSize;
		m_finalized = true;
		protectPages(m_pBase, codeSize, platform::PageProtection::ReadExecute, platform::PageProtection::ReadWrite);
		if (m_used > codeSize)
			protectPages(m_pBase + codeSize, m_used - codeSize, platform::PageProtection::ReadOnly, platform::PageProtection::ReadWrite);
		__builtin___clear_cache(m_pBase, m_pBase + m_used);
	}

	void JitBufferBlock::UnprotectData()
	{
		if (m_used > m_codeSize)
			protectPages(m_pBase + m_codeSize, m_used - m_codeSize, platform::PageProtection::ReadWrite, platform::PageProtection::ReadOnly);
	}

	void protectPages(char* address, std::uint64_t size, platform::PageProtection newProtection, platform::PageProtection expectedOldProtection)
	{
		if (!platform::protectPages(address, size, newProtection))
			Log::Error(nullptr, "Failed to call VirtualProtect (new: {}, old: {}): {}", platform::getSystemProtection(newProtection),
					   platform::getSystemProtection(expectedOldProtection), lastErrorText());
	}
}
