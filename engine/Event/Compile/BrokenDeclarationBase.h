#pragma once
// Where a declaration slot's value comes from: a slot broken out of a struct
// slot names the byte offset of its member inside the struct value and the
// slot of the struct value; a slot that reads another stored slot of the node
// names only that slot. 0xFF in either byte means none ("not broken", "the
// slot's own index").

#include <cstdint>
#include <utility>

namespace vl::event
{
	struct BrokenSourceData
	{
		static constexpr std::uint8_t NONE = 0xFF;

		// The member's byte offset inside the source slot's value; NONE when intact.
		std::uint8_t brokenMarker = NONE;
		std::uint8_t sourceSlot = NONE;

		friend bool operator==(BrokenSourceData, BrokenSourceData) = default;
	};
	static_assert(sizeof(BrokenSourceData) == 2);

	namespace impl
	{
		class BrokenDeclarationBase
		{
		public:
			static constexpr std::uint8_t NONE = BrokenSourceData::NONE;

			BrokenDeclarationBase() noexcept = default;
			explicit BrokenDeclarationBase(BrokenSourceData source) noexcept : m_source(source) {}
			BrokenDeclarationBase(const BrokenDeclarationBase&) noexcept = default;
			BrokenDeclarationBase& operator=(const BrokenDeclarationBase&) noexcept = default;
			// A moved-from declaration reads its own slot again.
			BrokenDeclarationBase(BrokenDeclarationBase&& other) noexcept : m_source(std::exchange(other.m_source, BrokenSourceData{})) {}
			BrokenDeclarationBase& operator=(BrokenDeclarationBase&& other) noexcept
			{
				m_source = std::exchange(other.m_source, BrokenSourceData{});
				return *this;
			}

			bool IsBroken() const noexcept { return m_source.brokenMarker != NONE; }
			// The source slot, or the given own slot for a declaration that reads itself.
			std::uint8_t GetSourceSlot(std::uint8_t own) const noexcept { return m_source.sourceSlot == NONE ? own : m_source.sourceSlot; }
			BrokenSourceData GetBrokenSource() const noexcept { return m_source; }
			void SetBrokenSource(BrokenSourceData source) noexcept { m_source = source; }

		private:
			BrokenSourceData m_source;
		};
	}
}
