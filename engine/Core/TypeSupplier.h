#pragma once
// The per-family counter behind the type indices of objects, enums, structs,
// messages and extension classes: indices are handed out in order of first
// use, so they differ between runs and are never written to files.

#include <cstdint>

namespace vl::core
{
	template <class Base, class Index = std::uint8_t>
	class TypeSupplier
	{
	public:
		// Returns the next free index (an 8-bit family wraps after 255).
		static Index GenerateNextTypeId() noexcept { return m_type++; }
		// The number of indices handed out so far.
		static Index GetNumTypes() noexcept { return m_type; }

	private:
		static inline Index m_type = 0;
	};
}
