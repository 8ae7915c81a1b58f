#pragma once
// One-variable function objects: the identity and polynomials of degree 2 to
// 4, their coefficients given highest power first. Every power is the
// single-precision powf, so a power that overflows makes even a zero
// coefficient's term NaN.

namespace vl::math
{
	class IFunctor
	{
	public:
		IFunctor() noexcept = default;
		IFunctor(const IFunctor&) noexcept = default;
		IFunctor& operator=(const IFunctor&) noexcept = default;
		virtual ~IFunctor() = default;

		virtual float GetValue(float x) const = 0;
	};

	// f(x) = x, bit for bit.
	class LinearFunctor final : public IFunctor
	{
	public:
		float GetValue(float x) const override { return x; }
	};

	// (x² a + x b) + c.
	class Polynomal2 final : public IFunctor
	{
	public:
		Polynomal2(float a, float b, float c) noexcept : m_a(a), m_b(b), m_c(c) {}

		float GetValue(float x) const override;

	private:
		float m_a;
		float m_b;
		float m_c;
	};

	// ((x² b + x³ a) + x c) + d.
	class Polynomal3 final : public IFunctor
	{
	public:
		Polynomal3(float a, float b, float c, float d) noexcept : m_a(a), m_b(b), m_c(c), m_d(d) {}

		float GetValue(float x) const override;

	private:
		float m_a;
		float m_b;
		float m_c;
		float m_d;
	};

	// (((x³ b + x⁴ a) + x² c) + x d) + e.
	class Polynomal4 final : public IFunctor
	{
	public:
		Polynomal4(float a, float b, float c, float d, float e) noexcept : m_a(a), m_b(b), m_c(c), m_d(d), m_e(e) {}

		float GetValue(float x) const override;

	private:
		float m_a;
		float m_b;
		float m_c;
		float m_d;
		float m_e;
	};
}
