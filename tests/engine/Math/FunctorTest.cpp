#include "MathTestSupport.h"

#include "engine/Math/Functor.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

using namespace vl;
using math::LinearFunctor;
using math::Polynomal2;
using math::Polynomal3;
using math::Polynomal4;
using test::bitsOf;
using test::sameBits;

TEST(FunctorTest, PolynomialValues)
{
	EXPECT_EQ(Polynomal2(1, 0, 0).GetValue(-3), 9.0f);
	EXPECT_EQ(Polynomal2(2, -3, 1).GetValue(0.5f), 0.0f);
	EXPECT_EQ(Polynomal3(1, 0, 0, 0).GetValue(-2), -8.0f);
	EXPECT_EQ(Polynomal3(1, 2, 3, 4).GetValue(2), 26.0f);
	EXPECT_EQ(Polynomal4(0, 0, 0, 0, 5).GetValue(2), 5.0f);
	EXPECT_EQ(Polynomal4(1, 1, 1, 1, 1).GetValue(-2), 11.0f);
	// A power that overflows times a zero coefficient is NaN.
	EXPECT_TRUE(std::isnan(Polynomal4(0, 0, 0, 0, 5).GetValue(1e10f)));
	EXPECT_TRUE(std::isnan(Polynomal3(0, 0, 0, 5).GetValue(1e13f)));
	EXPECT_TRUE(std::isnan(Polynomal2(0, 0, 5).GetValue(1e20f)));

	// Powers by powf, the terms added in the fixed order.
	test::FloatSource source(5);
	for (int i = 0; i < 1000; ++i)
	{
		const float x = source.Ordinary() * 10;
		const float a = source.Ordinary(), b = source.Ordinary(), c = source.Ordinary(), d = source.Ordinary(), e = source.Ordinary();
		EXPECT_TRUE(sameBits(Polynomal2(a, b, c).GetValue(x), std::pow(x, 2.0f) * a + x * b + c)) << i;
		EXPECT_TRUE(sameBits(Polynomal3(a, b, c, d).GetValue(x), std::pow(x, 2.0f) * b + std::pow(x, 3.0f) * a + x * c + d)) << i;
		EXPECT_TRUE(sameBits(Polynomal4(a, b, c, d, e).GetValue(x), std::pow(x, 3.0f) * b + std::pow(x, 4.0f) * a + std::pow(x, 2.0f) * c + x * d + e)) << i;
	}
}

TEST(FunctorTest, LinearFunctorReturnsItsArgument)
{
	const LinearFunctor identity;
	const math::IFunctor& functor = identity;
	const float values[] = {0.0f,
							-0.0f,
							1.5f,
							std::numeric_limits<float>::infinity(),
							-std::numeric_limits<float>::infinity(),
							std::numeric_limits<float>::denorm_min(),
							std::bit_cast<float>(0x7FC12345u),
							std::bit_cast<float>(0xFFA00001u)};
	for (float x : values)
		EXPECT_EQ(bitsOf(functor.GetValue(x)), bitsOf(x));
}

TEST(FunctorTest, CopiesEvaluateAlike)
{
	const Polynomal3 original(0.5f, -2, 3, 7);
	Polynomal3 copy = original;
	const math::IFunctor& viaBase = copy;
	Polynomal3 assigned(0, 0, 0, 0);
	assigned = original;
	for (float x : {-3.0f, 0.0f, 0.25f, 9.0f})
	{
		EXPECT_EQ(bitsOf(viaBase.GetValue(x)), bitsOf(original.GetValue(x)));
		EXPECT_EQ(bitsOf(assigned.GetValue(x)), bitsOf(original.GetValue(x)));
	}
}
