#include "engine/Event/Jit/JitBuffer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

namespace vl::event::impl
{
	namespace
	{
		// The permissions ("r-xp") of the mapping that holds the address.
		std::string protectionAt(const void* address)
		{
			const auto value = reinterpret_cast<std::uintptr_t>(address);
			std::ifstream maps("/proc/self/maps");
			std::string line;
			while (std::getline(maps, line))
			{
				std::istringstream fields(line);
				std::string range, permissions;
				fields >> range >> permissions;
				const std::size_t dash = range.find('-');
				const std::uintptr_t first = std::stoull(range.substr(0, dash), nullptr, 16);
				const std::uintptr_t last = std::stoull(range.substr(dash + 1), nullptr, 16);
				if (value >= first && value < last)
					return permissions;
			}
			return {};
		}

		// Whether the kernel may write one byte at the (readable) address for
		// us: a read-only page answers EFAULT instead of faulting. The byte
		// written is the one that is there.
		bool isWritable(char* address)
		{
			int ends[2];
			if (::pipe(ends) != 0)
				return false;
			const char byte = *address;
			bool written = ::write(ends[1], &byte, 1) == 1 && ::read(ends[0], address, 1) == 1;
			if (!written)
				written = errno != EFAULT;
			::close(ends[0]);
			::close(ends[1]);
			return written;
		}

		// A size of whole granularities plus some bytes.
		struct BufferSize
		{
			std::uint32_t granularities = 0;
			std::uint32_t bytes = 0;
			std::uint32_t Get() const { return granularities * getAllocationGranularity() + bytes; }
		};
	}

	TEST(JitBuffer, GrowthCommitsWholeGranularities)
	{
		struct Step
		{
			BufferSize size;
			BufferSize offset;
			std::uint32_t committed;
		};
		const struct
		{
			const char* name;
			std::vector<Step> steps;
		} cases[] = {
			{"Allocate(0) returns the end and commits nothing", {{{0, 0}, {0, 0}, 1}, {{0, 5}, {0, 0}, 1}, {{0, 0}, {0, 5}, 1}}},
			{"ending on the committed end, then one byte past it", {{{1, 0}, {0, 0}, 1}, {{0, 1}, {1, 0}, 2}}},
			{"one allocation commits several granularities", {{{0, 3}, {0, 0}, 1}, {{3, 5}, {0, 3}, 4}}},
		};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.name);
			auto block = getJitBufferRegion().CreateBlock();
			EXPECT_EQ(block->GetCommitted(), getAllocationGranularity());
			for (const Step& step : c.steps)
			{
				char* first = block->Allocate(step.size.Get());
				EXPECT_EQ(first, block->GetData(step.offset.Get()));
				EXPECT_EQ(block->GetSize(), step.offset.Get() + step.size.Get());
				EXPECT_EQ(block->GetCommitted(), step.committed * getAllocationGranularity());
				std::memset(first, 0x5a, step.size.Get());
			}
			EXPECT_TRUE(block->GetTail(block->GetSize()).IsEmpty());
		}
	}

	TEST(JitBuffer, InsertMovesTheTailUp)
	{
		const struct
		{
			std::uint32_t offset;
			const char* run;
			const char* result;
		} cases[] = {
			{0, "XY", "XYabcd"},
			{4, "!", "abcd!"},
			{2, "-", "ab-cd"},
		};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.result);
			auto block = getJitBufferRegion().CreateBlock();
			std::memcpy(block->Allocate(4), "abcd", 4);
			const std::uint32_t length = static_cast<std::uint32_t>(std::strlen(c.run));
			if (c.offset == 2)
				block->InsertByte(c.offset, c.run[0]);
			else
				block->Insert(c.offset, {c.run, length});
			EXPECT_EQ(std::string(block->GetData(0), block->GetSize()), c.result);
			const auto tail = block->GetTail(1);
			EXPECT_EQ(std::string(tail.Data(), tail.Size()), std::string(c.result + 1));
		}
	}

	TEST(JitBuffer, BlocksFollowTheNewestLiveBlock)
	{
		const struct
		{
			const char* destroyed;
			// The next block starts behind C (a hole is not reused) or where C started.
			bool startsBehindC;
		} cases[] = {{"B", true}, {"C", false}};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.destroyed);
			JitBufferRegion& region = getJitBufferRegion();
			// Each module is finished before the next block is made: blocks lie back to back.
			auto a = region.CreateBlock();
			a->Finalize(getAllocationGranularity());
			auto b = region.CreateBlock();
			b->Finalize(getAllocationGranularity());
			auto blockC = region.CreateBlock();
			blockC->Allocate(getAllocationGranularity() + 1);
			blockC->Finalize(2 * getAllocationGranularity());
			EXPECT_EQ(b->GetData(0), a->GetData(0) + a->GetCommitted());
			EXPECT_EQ(blockC->GetData(0), b->GetData(0) + b->GetCommitted());
			char* const cStart = blockC->GetData(0);
			char* const cEnd = cStart + blockC->GetCommitted();
			if (*c.destroyed == 'B')
				b.reset();
			else
				blockC.reset();
			auto next = region.CreateBlock();
			EXPECT_EQ(next->GetData(0), c.startsBehindC ? cEnd : cStart);
			EXPECT_EQ(protectionAt(next->GetData(0)), "rw-p");
		}
	}

	TEST(JitBuffer, FinalizedCodeRunsAndIsNeverWritable)
	{
		const std::uint32_t granularity = getAllocationGranularity();
		auto block = getJitBufferRegion().CreateBlock();
		// mov eax, 42; ret
		const unsigned char code[] = {0xB8, 0x2A, 0x00, 0x00, 0x00, 0xC3};
		std::memcpy(block->Allocate(granularity), code, sizeof(code));
		std::memcpy(block->Allocate(8), "constant", 8);
		EXPECT_TRUE(isWritable(block->GetData(0)));
		block->Finalize(granularity);

		EXPECT_EQ(protectionAt(block->GetData(0)), "r-xp");
		EXPECT_EQ(protectionAt(block->GetData(granularity - 1)), "r-xp");
		EXPECT_EQ(protectionAt(block->GetData(granularity)), "r--p");
		const auto function = reinterpret_cast<int (*)()>(block->GetData(0));
		EXPECT_EQ(function(), 42);
		EXPECT_FALSE(isWritable(block->GetData(0)));
		EXPECT_FALSE(isWritable(block->GetData(granularity)));
		EXPECT_EQ(std::string(block->GetData(granularity), 8), "constant");

		// Released pages lose all access.
		char* const start = block->GetData(0);
		block.reset();
		EXPECT_EQ(protectionAt(start), "---p");
	}

	TEST(JitBuffer, MemoryThatCannotBeCommittedEndsTheGeneration)
	{
		JitBufferRegion& region = getJitBufferRegion();
		// A block outside the reservation gets no pages.
		EXPECT_THROW(JitBufferBlock(region, nullptr), std::bad_alloc);

		// Growing past the reservation fails and leaves the block as it was.
		auto block = region.CreateBlock();
		block->Allocate(10);
		EXPECT_THROW(block->Allocate(0x40000000u), std::bad_alloc);
		EXPECT_THROW(block->Allocate(0xFFFFFFFFu), std::bad_alloc);
		EXPECT_EQ(block->GetSize(), 10u);
		EXPECT_EQ(block->GetCommitted(), getAllocationGranularity());
		block->Finalize(getAllocationGranularity());
		auto next = region.CreateBlock();
		EXPECT_EQ(next->GetData(0), block->GetData(0) + getAllocationGranularity());
	}

	TEST(JitBuffer, ABlockStillGeneratedGrowsWithoutTakingPagesOfALaterBlock)
	{
		JitBufferRegion& region = getJitBufferRegion();
		const std::uint32_t granularity = getAllocationGranularity();
		// A module made first and generated after a later one was finished.
		auto early = region.CreateBlock();
		auto later = region.CreateBlock();
		std::memcpy(later->Allocate(16), "later block data", 16);
		later->Finalize(granularity);
		EXPECT_EQ(later->GetData(0), early->GetData(0) + JitBufferRegion::GrowthReserve);

		std::memset(early->Allocate(3 * granularity), 0xCC, 3 * granularity);
		EXPECT_LE(early->GetData(0) + early->GetCommitted(), later->GetData(0));
		EXPECT_EQ(std::string(later->GetData(0), 16), "later block data");
		// Destroyed, the early block releases only its own pages.
		early.reset();
		EXPECT_EQ(protectionAt(later->GetData(0)), "r-xp");
		EXPECT_EQ(std::string(later->GetData(0), 16), "later block data");

		// Past its reserve a block refuses to grow into the next one and stays as it was.
		auto grown = region.CreateBlock();
		auto behind = region.CreateBlock();
		grown->Allocate(10);
		EXPECT_THROW(grown->Allocate(JitBufferRegion::GrowthReserve), std::bad_alloc);
		EXPECT_EQ(grown->GetSize(), 10u);
		EXPECT_EQ(grown->GetCommitted(), granularity);
		EXPECT_EQ(protectionAt(behind->GetData(0)), "rw-p");
	}
}
