#pragma once
// New identifiers that mix a name's hash with random bits: 64-bit ones for
// assets and scenes, 32-bit ones for components added to composites. The
// random part comes from vl::sys::Random, so these belong to the main thread.

#include "sdk/System/StringView.h"

#include <cstdint>

namespace vl::sys
{
	// 64-bit FNV-1a over the name's UTF-16 units, two bytes each, low byte first.
	std::uint64_t hashName(WStringView name) noexcept;

	// The low 32 bits are the name hash's; the high 32 bits are the hash's
	// high half OR-ed with a random word.
	std::uint64_t generateRandomHashUID64(WStringView name) noexcept;
	// (random word × 2) XOR the low half of the name hash: the lowest bit is the hash's.
	std::uint32_t generateRandomHashUID(WStringView name) noexcept;
}
