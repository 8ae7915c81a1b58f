#pragma once
// A static script variable: its section, its byte offset in the section and
// its name. Registered with the symbol registry as "{section}.{name}"; it
// must not move while registered.

#include "engine/Event/Runtime/StaticSectionID.h"
#include "sdk/System/StringView.h"

#include <cstdint>
#include <string>
#include <utility>

namespace vl::event
{
	class StaticVariableOffset
	{
	public:
		StaticVariableOffset(const StaticSectionID& section, std::uint32_t offset, std::u16string name) noexcept
			: m_section(section), m_offset(offset), m_name(std::move(name))
		{
		}
		StaticVariableOffset(const StaticVariableOffset&) = delete;
		StaticVariableOffset& operator=(const StaticVariableOffset&) = delete;

		const StaticSectionID& GetSection() const noexcept { return m_section; }
		std::uint32_t GetOffset() const noexcept { return m_offset; }
		sys::WStringView GetName() const noexcept { return m_name; }

	private:
		const StaticSectionID& m_section;
		std::uint32_t m_offset;
		std::u16string m_name;
	};
}
