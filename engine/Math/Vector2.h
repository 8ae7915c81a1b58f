#pragma once
// A two-component vector of ints or floats: positions, sizes and offsets in
// screen and world space.
//
// Integer division and float-to-int conversions truncate toward zero, as the
// language does; an integer division by zero is not allowed.

#include <cmath>
#include <cstdint>
#include <type_traits>

namespace vl::core
{
	class StructDeclaration;
}

namespace vl::math
{
	template <class T>
	struct Vector2
	{
		T x{};
		T y{};

		constexpr Vector2() noexcept = default;
		constexpr Vector2(T xValue, T yValue) noexcept : x(xValue), y(yValue) {}
		// An integer vector widens to a float vector component by component.
		template <class U>
			requires(std::is_same_v<T, float> && std::is_same_v<U, int>)
		constexpr explicit Vector2(const Vector2<U>& other) noexcept : x(static_cast<float>(other.x)), y(static_cast<float>(other.y))
		{
		}

		// Sets both components to the value.
		constexpr Vector2& operator=(T value) noexcept
		{
			x = value;
			y = value;
			return *this;
		}

		constexpr Vector2 operator+(const Vector2& other) const noexcept { return {static_cast<T>(x + other.x), static_cast<T>(y + other.y)}; }
		constexpr Vector2 operator-(const Vector2& other) const noexcept { return {static_cast<T>(x - other.x), static_cast<T>(y - other.y)}; }
		constexpr Vector2 operator-() const noexcept { return {static_cast<T>(-x), static_cast<T>(-y)}; }
		constexpr Vector2 operator*(const Vector2& other) const noexcept { return {static_cast<T>(x * other.x), static_cast<T>(y * other.y)}; }
		constexpr Vector2 operator/(const Vector2& other) const noexcept { return {static_cast<T>(x / other.x), static_cast<T>(y / other.y)}; }
		constexpr Vector2 operator*(T scalar) const noexcept { return {static_cast<T>(x * scalar), static_cast<T>(y * scalar)}; }
		constexpr Vector2 operator/(T scalar) const noexcept { return {static_cast<T>(x / scalar), static_cast<T>(y / scalar)}; }
		// An integer vector scaled by a float: the products in float, truncated.
		constexpr Vector2 operator*(float scalar) const noexcept
			requires(std::is_same_v<T, int>)
		{
			return {static_cast<int>(static_cast<float>(x) * scalar), static_cast<int>(static_cast<float>(y) * scalar)};
		}
		constexpr Vector2& operator+=(const Vector2& other) noexcept { return *this = *this + other; }
		constexpr Vector2& operator-=(const Vector2& other) noexcept { return *this = *this - other; }
		// The products in double, converted back to T.
		constexpr Vector2& operator*=(double scalar) noexcept
		{
			x = static_cast<T>(static_cast<double>(x) * scalar);
			y = static_cast<T>(static_cast<double>(y) * scalar);
			return *this;
		}
		friend constexpr bool operator==(const Vector2&, const Vector2&) noexcept = default;

		Vector2 Abs() const noexcept { return {static_cast<T>(std::abs(x)), static_cast<T>(std::abs(y))}; }

		// Floats: sqrt(x² + y²) in single precision. Ints: x x + y y in 32-bit
		// arithmetic (wrapping as the machine does), its square root in double.
		float Length() const noexcept
		{
			if constexpr (std::is_same_v<T, float>)
				return std::sqrt(x * x + y * y);
			else
			{
				const std::uint32_t ux = static_cast<std::uint32_t>(x);
				const std::uint32_t uy = static_cast<std::uint32_t>(y);
				const std::int32_t squared = static_cast<std::int32_t>(ux * ux + uy * uy);
				return static_cast<float>(std::sqrt(static_cast<double>(squared)));
			}
		}

		// Each component divided by the length (for ints as float, truncated);
		// (0, 0) when the length is exactly 0.
		Vector2 Normal() const noexcept
		{
			const float length = Length();
			if (length == 0.0f)
				return {};
			return {static_cast<T>(static_cast<float>(x) / length), static_cast<T>(static_cast<float>(y) / length)};
		}

		// Per component -1, 0 or 1, as floats (Sign) or ints (Signum).
		constexpr Vector2<float> Sign() const noexcept { return {signOf<float>(x), signOf<float>(y)}; }
		constexpr Vector2<int> Signum() const noexcept { return {signOf<int>(x), signOf<int>(y)}; }

		// Both components 0, or at least one of them.
		constexpr bool IsNull() const noexcept { return x == T{} && y == T{}; }
		constexpr bool NullSize() const noexcept { return x == T{} || y == T{}; }

		static constexpr Vector2 Max(const Vector2& a, const Vector2& b) noexcept { return {a.x < b.x ? b.x : a.x, a.y < b.y ? b.y : a.y}; }

		// Per component: above high gives high, else below low gives low.
		static constexpr Vector2 Clamp(const Vector2& value, const Vector2& low, const Vector2& high) noexcept
		{
			return {clampOne(value.x, low.x, high.x), clampOne(value.y, low.y, high.y)};
		}

		// floor(b (1 - t) + a t) per component, computed in double.
		static Vector2 InterpolateFloor(double t, const Vector2& a, const Vector2& b) noexcept
		{
			return {static_cast<T>(std::floor(static_cast<double>(b.x) * (1.0 - t) + static_cast<double>(a.x) * t)),
					static_cast<T>(std::floor(static_cast<double>(b.y) * (1.0 - t) + static_cast<double>(a.y) * t))};
		}

		// The members as a reflected struct; defined for the registered forms
		// only (engine/Math/MathTypes.h).
		static core::StructDeclaration GenerateStructDeclaration();

	private:
		template <class R>
		static constexpr R signOf(T value) noexcept
		{
			return value > T{} ? R(1) : value < T{} ? R(-1) : R(0);
		}

		static constexpr T clampOne(T value, T low, T high) noexcept { return value > high ? high : value < low ? low : value; }
	};

	using Vector2i = Vector2<int>;
	using Vector2f = Vector2<float>;
}
