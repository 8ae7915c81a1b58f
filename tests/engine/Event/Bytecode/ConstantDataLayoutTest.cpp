// Where constants go in a block's constant section, and how they are released.

#include "engine/Event/Bytecode/ConstantData.h"
#include "platform/memory/VirtualMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace vl::event
{
	namespace
	{
		// A constant of a given size, equal to another of the same size and tag.
		class SizedConstant final : public CDataEntry<SizedConstant>
		{
		public:
			SizedConstant(std::uint32_t size, int tag) : m_size(size), m_tag(tag) {}
			std::uint32_t GetSize() const noexcept override { return m_size; }
			void Write(const CDataEvaluationContext&, char* target) const override { std::memset(target, m_tag, m_size); }

		protected:
			std::uint64_t GetContentHash() const noexcept override { return m_size * 31u + static_cast<std::uint64_t>(m_tag); }
			bool EqualsTyped(const SizedConstant& other) const override { return m_size == other.m_size && m_tag == other.m_tag; }

		private:
			std::uint32_t m_size;
			int m_tag;
		};

		struct DestroyRecorder
		{
			std::vector<char*> addresses;
			void Record(char* address)
			{
				addresses.push_back(address);
				// Writing here faults unless the range was made writable first.
				*address = 'x';
			}
		};
	}

	TEST(ConstantDataLayout, EntriesAlignToTheirSizeUpToEightAndEqualOnesShare)
	{
		const SizedConstant one(1, 1), sixteen(16, 2), four(4, 3), equalToOne(1, 1);
		CDataCreationStream layout;
		EXPECT_EQ(layout.AddEntry(one), 0u);
		EXPECT_EQ(layout.AddEntry(sixteen), 8u);
		EXPECT_EQ(layout.AddEntry(four), 24u);
		EXPECT_EQ(layout.GetSize(), 28u);
		EXPECT_EQ(layout.AddEntry(equalToOne), 0u);
		EXPECT_EQ(layout.GetOffset(equalToOne), 0u);
		EXPECT_EQ(layout.GetSize(), 28u);

		// Entries without destroy actions leave no list behind.
		std::vector<char> section(layout.GetSize(), 0);
		const CDataEvaluationContext context(layout, section.data(), nullptr, nullptr, nullptr);
		EXPECT_EQ(layout.WriteEntries(context), nullptr);
		EXPECT_EQ(section[0], 1);
		EXPECT_EQ(section[8], 2);
		EXPECT_EQ(section[27], 3);
		EXPECT_EQ(context.GetCDataAddress(equalToOne), section.data());
	}

	TEST(ConstantDataLayout, DestroyingAListUnprotectsItsRangeAndRunsTheActionsInOrder)
	{
		const std::size_t size = platform::getPageSize();
		char* data = static_cast<char*>(platform::allocatePages(size));
		ASSERT_TRUE(platform::protectPages(data, size, platform::PageProtection::ReadOnly));
		DestroyRecorder recorder;
		{
			CDataDestroyActionList list(data, static_cast<std::uint32_t>(size));
			list.Add(data + 24, core::Action<char*>::Bind<&DestroyRecorder::Record>(&recorder));
			list.Add(data + 8, core::Action<char*>::Bind<&DestroyRecorder::Record>(&recorder));
			list.Add(data + 40, core::Action<char*>::Bind<&DestroyRecorder::Record>(&recorder));
			EXPECT_TRUE(recorder.addresses.empty());
		}
		EXPECT_EQ(recorder.addresses, (std::vector<char*>{data + 24, data + 8, data + 40}));
		platform::freePages(data, size);
	}
}
