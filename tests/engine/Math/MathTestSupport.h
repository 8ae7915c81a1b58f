#pragma once
// Comparisons and seeded inputs shared by the math suites.

#include "engine/Math/Matrix.h"
#include "engine/Math/Quaternion.h"
#include "engine/Math/Vector3.h"
#include "engine/Math/Vector4.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace vl::test
{
	inline constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
	inline constexpr float Infinity = std::numeric_limits<float>::infinity();

	inline std::uint32_t bitsOf(float value) { return std::bit_cast<std::uint32_t>(value); }

	// Equal bits, or both NaN (the payload of a NaN result depends on which
	// operand the hardware passes on).
	inline bool sameBits(float a, float b) { return (std::isnan(a) && std::isnan(b)) || bitsOf(a) == bitsOf(b); }

	inline ::testing::AssertionResult sameBits(const math::Vector3& a, const math::Vector3& b)
	{
		if (sameBits(a.x, b.x) && sameBits(a.y, b.y) && sameBits(a.z, b.z))
			return ::testing::AssertionSuccess();
		return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y << ", " << b.z << ")";
	}

	inline ::testing::AssertionResult near(const math::Vector3& a, const math::Vector3& b, float tolerance)
	{
		if (std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance)
			return ::testing::AssertionSuccess();
		return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y << ", " << b.z << ")";
	}

	inline ::testing::AssertionResult near(const math::Matrix& a, const math::Matrix& b, float tolerance)
	{
		for (int i = 0; i < 16; ++i)
			if (!(std::fabs(a.elements[i] - b.elements[i]) <= tolerance))
				return ::testing::AssertionFailure() << "element " << (i / 4 + 1) << "," << (i % 4 + 1) << ": " << a.elements[i] << " vs " << b.elements[i];
		return ::testing::AssertionSuccess();
	}

	inline ::testing::AssertionResult sameBits(const math::Matrix& a, const math::Matrix& b)
	{
		for (int i = 0; i < 16; ++i)
			if (!sameBits(a.elements[i], b.elements[i]))
				return ::testing::AssertionFailure() << "element " << (i / 4 + 1) << "," << (i % 4 + 1) << ": " << a.elements[i] << " vs " << b.elements[i];
		return ::testing::AssertionSuccess();
	}

	// Seeded floats: mostly ordinary values of mixed sign and magnitude, with
	// zeros of both signs, infinities, NaN, subnormals and huge values mixed in.
	class FloatSource
	{
	public:
		explicit FloatSource(std::uint32_t seed) : m_engine(seed) {}

		float Any()
		{
			const std::uint32_t pick = m_engine() % 64;
			switch (pick)
			{
			case 0: return 0.0f;
			case 1: return -0.0f;
			case 2: return std::numeric_limits<float>::infinity();
			case 3: return -std::numeric_limits<float>::infinity();
			case 4: return std::numeric_limits<float>::quiet_NaN();
			case 5: return std::numeric_limits<float>::denorm_min() * static_cast<float>(m_engine() % 1000);
			case 6: return 1.0f;
			case 7: return std::ldexp(Ordinary(), 100);
			default: return pick < 16 ? std::ldexp(Ordinary(), static_cast<int>(m_engine() % 60) - 30) : Ordinary();
			}
		}

		// Uniform in [-1, 1).
		float Ordinary() { return std::uniform_real_distribution<float>(-1.0f, 1.0f)(m_engine); }

		math::Vector3 AnyVector3() { return {Any(), Any(), Any()}; }
		math::Vector4 AnyVector4() { return {Any(), Any(), Any(), Any()}; }
		math::Matrix AnyMatrix()
		{
			math::Matrix m;
			for (float& element : m.elements)
				element = Any();
			return m;
		}
		math::Matrix OrdinaryMatrix()
		{
			math::Matrix m;
			for (float& element : m.elements)
				element = Ordinary();
			return m;
		}

	private:
		std::mt19937 m_engine;
	};
}
