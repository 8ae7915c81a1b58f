#pragma once
// Where the instructions of linked script code ended up: instruction -> code
// address (the first record of an instruction wins) and the end addresses of
// script code.

#include "sdk/System/HashMap.h"

#include <cstdint>
#include <vector>

namespace vl::event
{
	class BaseInstruction;

	class JitSourceAddresses
	{
	public:
		JitSourceAddresses() { m_mAddresses.max_load_factor(1.0f); }

		void Reserve(std::uint32_t count) { m_mAddresses.reserve(m_mAddresses.size() + count); }
		void AddCodeEnd(const void* address) { m_vCodeEnds.push_back(address); }
		void Record(const BaseInstruction* instruction, const void* address) { m_mAddresses.emplace(instruction, address); }

		const void* Find(const BaseInstruction* instruction) const noexcept
		{
			const auto found = m_mAddresses.find(instruction);
			return found == m_mAddresses.end() ? nullptr : found->second;
		}
		const std::vector<const void*>& GetCodeEnds() const noexcept { return m_vCodeEnds; }

	private:
		sys::HashMap<const BaseInstruction*, const void*> m_mAddresses;
		std::vector<const void*> m_vCodeEnds;
	};
}
