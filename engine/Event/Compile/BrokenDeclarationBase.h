#pragma once
// Where a pin that was broken out of a struct pin comes from: the byte offset
// of its member inside the struct value and the slot of the struct pin.
// 0xFF in either byte means none ("not broken", "the pin's own slot").

#include <cstdint>
#include <utility>

namespace vl::event::impl
{
	class BrokenDeclarationBase
	{
	public:
		static constexpr std::uint8_t NONE = 0xFF;

		struct BrokenSource
		{
			std::uint8_t offset = NONE;
			std::uint8_t slot = NONE;
			friend bool operator==(BrokenSource, BrokenSource) = default;
		};

		BrokenDeclarationBase() noexcept = default;
		BrokenDeclarationBase(const BrokenDeclarationBase&) noexcept = default;
		BrokenDeclarationBase& operator=(const BrokenDeclarationBase&) noexcept = default;
		BrokenDeclarationBase(BrokenDeclarationBase&& other) noexcept : m_source(std::exchange(other.m_source, BrokenSource{})) {}
		BrokenDeclarationBase& operator=(BrokenDeclarationBase&& other) noexcept
		{
			m_source = std::exchange(other.m_source, BrokenSource{});
			return *this;
		}

		bool IsBroken() const noexcept { return m_source.offset != NONE; }
		// The struct pin's slot, or the given slot for a pin that is its own source.
		std::uint8_t GetSourceSlot(std::uint8_t slot) const noexcept { return m_source.slot == NONE ? slot : m_source.slot; }
		BrokenSource GetBrokenSource() const noexcept { return m_source; }
		void SetBrokenSource(BrokenSource source) noexcept { m_source = source; }

	private:
		BrokenSource m_source;
	};
}
