#pragma once
// The identity of a static section (the storage of a block's script globals):
// its index among the sections and its name. The runtime storage registers
// it with the symbol registry while its block is loaded; it must not move
// while registered.

#include "sdk/System/StringView.h"

#include <cstdint>
#include <string>
#include <utility>

namespace vl::event
{
	class StaticSectionID
	{
	public:
		StaticSectionID(std::uint32_t index, std::u16string name) noexcept : m_index(index), m_name(std::move(name)) {}
		StaticSectionID(const StaticSectionID&) = delete;
		StaticSectionID& operator=(const StaticSectionID&) = delete;

		std::uint32_t GetIndex() const noexcept { return m_index; }
		// Linking settles the index; records keep referring to this identity.
		void SetIndex(std::uint32_t index) noexcept { m_index = index; }
		sys::WStringView GetName() const noexcept { return m_name; }

	private:
		std::uint32_t m_index;
		std::u16string m_name;
	};
}
