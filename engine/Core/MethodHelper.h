#pragma once
// The per-kind method tables of objects, enums and structs: one record per
// type index, found by one index into a table.
//
// The table holds all 256 possible indices from the start instead of growing:
// objects and structs keep a pointer to their record, which must stay where
// it is when later types (of a plug-in, say) are registered.

#include <array>
#include <cstdint>

namespace vl::core
{
	template <class Methods, template <class> class Helper>
	class MethodHelper
	{
	public:
		struct Entry
		{
			Methods m_methods{};
			bool m_isRegistered = false;
		};

		// Marks the entry of `index` registered and returns its record to fill.
		static Methods& AddMethods(std::uint8_t index) noexcept
		{
			Entry& entry = m_vMethods[index];
			entry.m_isRegistered = true;
			return entry.m_methods;
		}

		// The record, registered or not (an unregistered record holds its defaults).
		static const Methods& GetMethods(std::uint8_t index) noexcept { return m_vMethods[index].m_methods; }

		static bool IsRegistered(std::uint8_t index) noexcept { return m_vMethods[index].m_isRegistered; }

		// The record of a registered type, else null.
		static const Methods* TryGetMethods(std::uint8_t index) noexcept
		{
			const Entry& entry = m_vMethods[index];
			return entry.m_isRegistered ? &entry.m_methods : nullptr;
		}

	private:
		static inline std::array<Entry, 256> m_vMethods{};
	};
}
