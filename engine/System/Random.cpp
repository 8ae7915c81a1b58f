#include "engine/System/Random.h"

#include <array>
#include <random>
#include <stdexcept>

namespace vl::sys
{
	namespace
	{
		constexpr std::uint32_t kStateSize = 624;
		constexpr std::uint32_t kShift = 397;
		constexpr std::uint32_t kMatrix = 0x9908B0DFu;
		constexpr std::uint32_t kUpperMask = 0x80000000u;
		constexpr std::uint32_t kLowerMask = 0x7FFFFFFFu;

		// MT19937 kept word by word: every draw replaces the oldest word by the
		// next one of the sequence. The buffer then always holds the 624 most
		// recent words, oldest at m_next, which is exactly the text form that
		// replays store.
		class MersenneTwister
		{
		public:
			MersenneTwister() { Seed(std::random_device()()); }

			void Seed(std::uint32_t seed) noexcept
			{
				m_words[0] = seed;
				for (std::uint32_t i = 1; i < kStateSize; ++i)
					m_words[i] = 1812433253u * (m_words[i - 1] ^ (m_words[i - 1] >> 30)) + i;
				m_next = 0;
			}

			std::uint32_t Next() noexcept
			{
				const std::uint32_t second = m_next + 1 == kStateSize ? 0 : m_next + 1;
				std::uint32_t shifted = m_next + kShift;
				if (shifted >= kStateSize)
					shifted -= kStateSize;
				const std::uint32_t mixed = (m_words[m_next] & kUpperMask) | (m_words[second] & kLowerMask);
				std::uint32_t word = m_words[shifted] ^ (mixed >> 1) ^ ((mixed & 1u) ? kMatrix : 0u);
				m_words[m_next] = word;
				m_next = second;

				word ^= word >> 11;
				word ^= (word << 7) & 0x9D2C5680u;
				word ^= (word << 15) & 0xEFC60000u;
				word ^= word >> 18;
				return word;
			}

			std::u16string ToString() const
			{
				std::u16string text;
				text.reserve(kStateSize * 11);
				char16_t digits[10];
				for (std::uint32_t i = 0; i < kStateSize; ++i)
				{
					if (i != 0)
						text.push_back(u' ');
					std::uint32_t word = m_words[(m_next + i) % kStateSize];
					int count = 0;
					do
					{
						digits[count++] = char16_t(u'0' + word % 10);
						word /= 10;
					} while (word != 0);
					while (count > 0)
						text.push_back(digits[--count]);
				}
				return text;
			}

			void FromString(WStringView text)
			{
				// Read into a copy first: a text that breaks off must not leave
				// the generator half replaced.
				std::array<std::uint32_t, kStateSize> words;
				std::size_t pos = 0;
				for (std::uint32_t i = 0; i < kStateSize; ++i)
				{
					while (pos < text.Size() && isWhiteSpace(text[pos]))
						++pos;
					std::uint64_t value = 0;
					const std::size_t first = pos;
					while (pos < text.Size() && text[pos] >= u'0' && text[pos] <= u'9')
					{
						value = value * 10 + std::uint64_t(text[pos] - u'0');
						if (value > 0xFFFFFFFFu)
							throw std::invalid_argument("input stream corrupted");
						++pos;
					}
					if (pos == first)
						throw std::invalid_argument("input stream corrupted");
					words[i] = static_cast<std::uint32_t>(value);
				}
				m_words = words;
				m_next = 0;
			}

		private:
			static bool isWhiteSpace(char16_t ch) noexcept
			{
				return ch == u' ' || ch == u'\t' || ch == u'\n' || ch == u'\r' || ch == u'\v' || ch == u'\f';
			}

			std::array<std::uint32_t, kStateSize> m_words;
			std::uint32_t m_next = 0;
		};

		// Seeded from the system's random source when the library is loaded.
		MersenneTwister s_randgen;

		// A unit float: draws from 4294967168 up round to exactly 1.0.
		float unitFloat() noexcept
		{
			return static_cast<float>(s_randgen.Next()) * 0x1p-32f;
		}

		template <class CharT>
		std::basic_string<CharT> randomText(std::uint64_t count)
		{
			std::basic_string<CharT> text;
			text.reserve(count);
			for (std::uint64_t i = 0; i < count; ++i)
				text.push_back(static_cast<CharT>(Random::Range<std::int32_t>(32, 127)));
			return text;
		}
	}

	void Random::InitSeed(std::uint32_t seed) noexcept
	{
		s_randgen.Seed(seed);
	}

	void Random::InitTime()
	{
		s_randgen.Seed(std::random_device()());
	}

	std::uint32_t Random::Next() noexcept
	{
		return s_randgen.Next();
	}

	std::uint64_t Random::Below(std::uint64_t count) noexcept
	{
		// Counts that fit one draw take one draw per try; larger ones two, the
		// first in the high half. A try is kept unless it falls into the last,
		// incomplete stretch of count values below the mask.
		const bool wide = count - 1 > 0xFFFFFFFFull;
		const std::uint64_t mask = wide ? ~std::uint64_t(0) : 0xFFFFFFFFull;
		for (;;)
		{
			std::uint64_t value = Next();
			if (wide)
				value = (value << 32) | Next();
			if (value / count < mask / count || mask % count == count - 1)
				return value % count;
		}
	}

	bool Random::Boolean() noexcept
	{
		return Below(2) == 1;
	}

	bool Random::Chance(float chance) noexcept
	{
		return chance >= unitFloat();
	}

	std::int32_t Random::Int(std::int32_t min, std::int32_t max) noexcept
	{
		return Range<std::int32_t>(min, max);
	}

	float Random::Float(float min, float max) noexcept
	{
		return unitFloat() * (max - min) + min;
	}

	std::u16string Random::String(std::uint64_t count)
	{
		return randomText<char16_t>(count);
	}

	std::string Random::StringA(std::uint64_t count)
	{
		return randomText<char>(count);
	}

	std::u16string Random::ToString()
	{
		return s_randgen.ToString();
	}

	void Random::FromString(WStringView text)
	{
		s_randgen.FromString(text);
	}
}
