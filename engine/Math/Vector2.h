#pragma once
// A two-component vector of ints or floats: positions, sizes and offsets in
// screen and world space.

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

		constexpr Vector2 operator+(const Vector2& other) const noexcept { return {static_cast<T>(x + other.x), static_cast<T>(y + other.y)}; }
		constexpr Vector2 operator-(const Vector2& other) const noexcept { return {static_cast<T>(x - other.x), static_cast<T>(y - other.y)}; }
		constexpr Vector2& operator+=(const Vector2& other) noexcept { return *this = *this + other; }
		constexpr Vector2& operator-=(const Vector2& other) noexcept { return *this = *this - other; }
		friend constexpr bool operator==(const Vector2&, const Vector2&) noexcept = default;

		// The members as a reflected struct; defined for the registered forms
		// only (engine/Math/MathTypes.h).
		static core::StructDeclaration GenerateStructDeclaration();
	};

	using Vector2i = Vector2<int>;
	using Vector2f = Vector2<float>;
}
