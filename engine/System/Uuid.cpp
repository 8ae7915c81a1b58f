#include "engine/System/Uuid.h"

#include "engine/System/Random.h"

#include <limits>

namespace vl::sys
{
	std::uint64_t hashName(WStringView name) noexcept
	{
		std::uint64_t hash = 0xCBF29CE484222325ull;
		for (char16_t unit : name)
		{
			hash = (hash ^ std::uint64_t(unit & 0xFF)) * 0x100000001B3ull;
			hash = (hash ^ std::uint64_t(unit >> 8)) * 0x100000001B3ull;
		}
		return hash;
	}

	std::uint64_t generateRandomHashUID64(WStringView name) noexcept
	{
		const std::uint64_t hash = hashName(name);
		const std::uint64_t random = Random::Range<std::uint64_t>(0, std::numeric_limits<std::uint64_t>::max());
		return hash | (random << 32);
	}

	std::uint32_t generateRandomHashUID(WStringView name) noexcept
	{
		const std::uint64_t hash = hashName(name);
		const std::uint32_t random = Random::Range<std::uint32_t>(0, std::numeric_limits<std::uint32_t>::max());
		return (random * 2u) ^ static_cast<std::uint32_t>(hash);
	}
}
