#pragma once
// Executable memory for generated code. One address range is reserved for the
// whole process; every JIT compilation takes a block from it that is writable
// while its module is generated and becomes read+execute (code part) and
// read-only (data part) when the module is finished. A page is never writable
// and executable at once.

#include "sdk/System/ArrayView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <memory>

namespace vl::platform
{
	enum class PageProtection;
}

namespace vl::event::impl
{
	class JitBufferBlock;

	// The commit and protection unit: the system's page size.
	std::uint32_t getAllocationGranularity() noexcept;

	// The bounds of the reserved range, for recognising generated code; both
	// null while no range is reserved.
	void setJitRegionBounds(const char* begin, const char* end) noexcept;
	const char* getJitRegionBegin() noexcept;
	const char* getJitRegionEnd() noexcept;

	class JitBufferRegion
	{
	public:
		// The whole range, reserved without access: less than 2 GiB, so that
		// any byte of it reaches any other with a signed 32-bit displacement.
		static constexpr std::uint64_t ReservationSize = 0x3fffffff;

		JitBufferRegion();
		~JitBufferRegion();
		JitBufferRegion(const JitBufferRegion&) = delete;
		JitBufferRegion& operator=(const JitBufferRegion&) = delete;

		// Null base when the reservation failed (it is logged).
		char* GetBase() const noexcept { return m_pBase; }

		// Address space kept free behind a block that is still generated when
		// the next block is made, so that it can go on growing.
		static constexpr std::uint32_t GrowthReserve = 16u << 20;

		// Starts behind the newest live block (behind its growth reserve while
		// it is not finalized), or at the base when none lives.
		std::unique_ptr<JitBufferBlock> CreateBlock();

	private:
		friend class JitBufferBlock;

		char* m_pBase = nullptr;
		// Live blocks in creation order; not owned.
		sys::Vector<JitBufferBlock*, std::uint32_t> m_vBlocks;
	};

	// The region of the process, reserved on first use, released at exit.
	JitBufferRegion& getJitBufferRegion();

	class JitBufferBlock
	{
	public:
		JitBufferBlock(JitBufferRegion& region, char* address);
		~JitBufferBlock();
		JitBufferBlock(const JitBufferBlock&) = delete;
		JitBufferBlock& operator=(const JitBufferBlock&) = delete;

		// Appends n bytes and returns the first; the block never moves. Pages
		// that a later block holds are never taken: that growth fails as a
		// failed commit does (std::bad_alloc, logged).
		char* Allocate(std::uint32_t n);
		void Insert(std::uint32_t offset, sys::ArrayView<const char, std::uint32_t> bytes);
		void InsertByte(std::uint32_t offset, char value);

		char* GetData(std::uint32_t offset) const noexcept { return m_pBase + offset; }
		std::uint32_t GetSize() const noexcept { return m_used; }
		std::uint32_t GetCommitted() const noexcept { return m_committed; }
		bool IsEmpty() const noexcept { return m_used == 0; }
		bool IsFinalized() const noexcept { return m_finalized; }
		sys::ArrayView<char, std::uint32_t> GetTail(std::uint32_t offset) const noexcept
		{
			return {m_pBase + offset, m_used - offset};
		}

		// Once every byte is final: [0, codeSize) becomes read+execute and the
		// rest read-only. codeSize is a whole number of granularities.
		void Finalize(std::uint32_t codeSize);
		// The data part writable again, for the destroy actions of constants.
		void UnprotectData();

	private:
		// The base of the nearest live block behind this one; null when none.
		const char* NextBlockStart() const noexcept;

		JitBufferRegion* m_pRegion;
		char* m_pBase;
		std::uint32_t m_used = 0;
		std::uint32_t m_committed = 0;
		std::uint32_t m_codeSize = 0;
		bool m_finalized = false;
	};

	// Changes the protection of the pages of [address, address + size).
	// The expected old protection is only reported.
	void protectPages(char* address, std::uint64_t size, platform::PageProtection newProtection, platform::PageProtection expectedOldProtection);
}
