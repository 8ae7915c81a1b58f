#pragma once
// The hash functions of reflected values: 64-bit FNV-1a over bytes and the
// seed combination that arrays, structs and variables use to mix hashes.

#include <cstddef>
#include <cstdint>

namespace vl::core
{
	inline constexpr std::uint64_t FNV_OFFSET_BASIS = 0xCBF29CE484222325ull;
	inline constexpr std::uint64_t FNV_PRIME = 0x100000001B3ull;

	// FNV-1a over `size` bytes, continuing from `hash`.
	inline std::uint64_t hashBytes(const void* data, std::size_t size, std::uint64_t hash = FNV_OFFSET_BASIS) noexcept
	{
		const auto* bytes = static_cast<const unsigned char*>(data);
		for (std::size_t i = 0; i < size; ++i)
		{
			hash ^= bytes[i];
			hash *= FNV_PRIME;
		}
		return hash;
	}
}

namespace vl::sys
{
	// seed ^= value + 0x9E3779B9 + (seed << 6) + (seed >> 2); the constant is
	// the 32-bit one even though the arithmetic is 64-bit.
	inline void hashCombine(std::uint64_t& seed, std::uint64_t value) noexcept
	{
		seed ^= value + 0x9E3779B9ull + (seed << 6) + (seed >> 2);
	}
}
