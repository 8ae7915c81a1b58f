#pragma once
// The script side of struct types: one entry per struct index, so that
// scripts can keep struct values on their stack and serialise them. For now
// an entry is the struct's index and its narrowed name.

#include <cstdint>
#include <string>
#include <vector>

namespace vl::event
{
	class StructBytecodeRegistry
	{
	public:
		struct Entry
		{
			std::uint8_t m_index = 0;
			std::string m_name;
			bool m_isRegistered = false;
		};

		// Adds the entry of a struct type; the table grows to hold the index.
		static void Register(std::uint8_t index, std::string name);
		// The entry of a registered struct index, else null.
		static const Entry* Find(std::uint8_t index) noexcept;

	private:
		static std::vector<Entry>& Entries();
	};
}
