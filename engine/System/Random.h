#pragma once
// The process-wide pseudo-random source of the engine and its plug-ins: a
// 32-bit Mersenne Twister (MT19937) with fixed derivations. Recorded play
// stores the generator's text form and replays depend on the exact sequence,
// so every derivation below is ours rather than the standard library's
// distributions, whose results differ between implementations.
//
// Not locked: draws belong to the engine's main thread.

#include "sdk/System/StringView.h"

#include <concepts>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

namespace vl::sys
{
	class Random
	{
	public:
		static void InitSeed(std::uint32_t seed) noexcept;
		// Seeds with one value of the system's non-deterministic source (not
		// the clock). The library seeds this way when it is loaded, too.
		static void InitTime();

		static bool Boolean() noexcept;
		// True when chance >= u for a unit float u in [0, 1].
		static bool Chance(float chance) noexcept;
		// Uniform over [min, max], both ends included. A min above max wraps:
		// the count max - min + 1 is taken in unsigned 32 bits.
		static std::int32_t Int(std::int32_t min, std::int32_t max) noexcept;
		// u * (max - min) + min, in single precision.
		static float Float(float min, float max) noexcept;
		// count characters, each uniform in [32, 127].
		static std::u16string String(std::uint64_t count);
		static std::string StringA(std::uint64_t count);

		// The 624 state words, oldest first, as decimal numbers separated by
		// single spaces.
		static std::u16string ToString();
		// Restores a text of ToString: 624 decimal numbers separated by white
		// space. Throws std::invalid_argument("input stream corrupted") when a
		// number cannot be read; the generator is then left as it was.
		static void FromString(WStringView text);

		// Uniform over [min, max] for any integer type up to 64 bits, by the
		// engine's rejection method. The full range of the type takes the raw
		// bits: one draw, or two for 64-bit types (the first in the high half).
		template <std::integral T>
		static T Range(T min, T max) noexcept
		{
			using U = std::make_unsigned_t<T>;
			const U span = static_cast<U>(static_cast<U>(max) - static_cast<U>(min));
			const U count = static_cast<U>(span + 1u);
			U value;
			if (count == 0)
			{
				if constexpr (sizeof(U) > 4)
				{
					const std::uint64_t high = Next();
					value = static_cast<U>((high << 32) | Next());
				}
				else
					value = static_cast<U>(Next());
			}
			else
				value = static_cast<U>(Below(count));
			return static_cast<T>(static_cast<U>(static_cast<U>(min) + value));
		}

		// A uniform value below count (1 <= count < 2^64).
		static std::uint64_t Below(std::uint64_t count) noexcept;
		// One tempered 32-bit output of the generator.
		static std::uint32_t Next() noexcept;
	};
}
