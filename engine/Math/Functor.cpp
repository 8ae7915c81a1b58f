#include "engine/Math/Functor.h"

#include <cmath>

namespace vl::math
{
	namespace
	{
		float power(float x, int exponent) noexcept { return std::pow(x, static_cast<float>(exponent)); }
	}

	float Polynomal2::GetValue(float x) const { return power(x, 2) * m_a + x * m_b + m_c; }

	float Polynomal3::GetValue(float x) const { return power(x, 2) * m_b + power(x, 3) * m_a + x * m_c + m_d; }

	float Polynomal4::GetValue(float x) const { return power(x, 3) * m_b + power(x, 4) * m_a + power(x, 2) * m_c + x * m_d + m_e; }
}
