#include "engine/Event/Jit/JitBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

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
	}

	TEST(JitBuffer, GrowsByWholeGranularities)
	{
		const std::uint32_t granularity = getAllocationGranularity();
		auto block = getJitBufferRegion().CreateBlock();
		ASSERT_NE(block->GetData(0), nullptr);
		EXPECT_EQ(block->GetCommitted(), granularity);

		EXPECT_EQ(block->Allocate(0), block->GetData(0));
		EXPECT_EQ(block->GetSize(), 0u);
		EXPECT_TRUE(block->IsEmpty());

		// Ending exactly on the committed end commits nothing; one byte more commits one granularity.
		char* first = block->Allocate(granularity);
		EXPECT_EQ(first, block->GetData(0));
		EXPECT_EQ(block->GetCommitted(), granularity);
		char* next = block->Allocate(1);
		EXPECT_EQ(next, block->GetData(granularity));
		EXPECT_EQ(block->GetCommitted(), 2 * granularity);
		*next = 'x';

		// One large allocation commits every granularity it needs at once.
		char* large = block->Allocate(3 * granularity + 5);
		EXPECT_EQ(block->GetSize(), 4 * granularity + 6);
		EXPECT_EQ(block->GetCommitted(), 5 * granularity);
		std::memset(large, 0x5a, 3 * granularity + 5);
		EXPECT_TRUE(block->GetTail(block->GetSize()).IsEmpty());
	}

	TEST(JitBuffer, InsertMovesTheTailUp)
	{
		auto block = getJitBufferRegion().CreateBlock();
		std::memcpy(block->Allocate(4), "abcd", 4);
		block->Insert(0, {"XY", 2});
		EXPECT_EQ(std::string(block->GetData(0), block->GetSize()), "XYabcd");
		block->Insert(block->GetSize(), {"!", 1});
		block->InsertByte(3, '-');
		EXPECT_EQ(std::string(block->GetData(0), block->GetSize()), "XYa-bcd!");
		const auto tail = block->GetTail(4);
		EXPECT_EQ(std::string(tail.Data(), tail.Size()), "bcd!");
	}

	TEST(JitBuffer, BlocksFollowTheNewestLiveBlock)
	{
		JitBufferRegion& region = getJitBufferRegion();
		auto a = region.CreateBlock();
		auto b = region.CreateBlock();
		auto c = region.CreateBlock();
		c->Allocate(getAllocationGranularity() + 1);
		EXPECT_EQ(b->GetData(0), a->GetData(0) + a->GetCommitted());
		EXPECT_EQ(c->GetData(0), b->GetData(0) + b->GetCommitted());

		// A hole left by an older block is not reused.
		char* const cEnd = c->GetData(0) + c->GetCommitted();
		b.reset();
		auto d = region.CreateBlock();
		EXPECT_EQ(d->GetData(0), cEnd);

		// Space freed at the end is.
		char* const dStart = d->GetData(0);
		d.reset();
		auto e = region.CreateBlock();
		EXPECT_EQ(e->GetData(0), dStart);
		EXPECT_EQ(protectionAt(e->GetData(0)), "rw-p");
	}

	TEST(JitBuffer, FinalizeMakesCodeExecutableAndDataReadOnly)
	{
		const std::uint32_t granularity = getAllocationGranularity();
		auto block = getJitBufferRegion().CreateBlock();
		block->Allocate(granularity + 8);
		EXPECT_EQ(protectionAt(block->GetData(0)), "rw-p");
		block->Finalize(granularity);
		EXPECT_EQ(protectionAt(block->GetData(0)), "r-xp");
		EXPECT_EQ(protectionAt(block->GetData(granularity - 1)), "r-xp");
		EXPECT_EQ(protectionAt(block->GetData(granularity)), "r--p");

		// Released pages lose all access.
		char* const start = block->GetData(0);
		block.reset();
		EXPECT_EQ(protectionAt(start), "---p");
	}
}
