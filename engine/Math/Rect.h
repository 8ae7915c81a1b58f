#pragma once
// An axis-aligned rectangle: its top-left corner and its size.

#include "engine/Math/Vector2.h"

#include <type_traits>

namespace vl::core
{
	class StructDeclaration;
}

namespace vl::math
{
	template <class T>
	struct Rect
	{
		T x{};
		T y{};
		T width{};
		T height{};

		constexpr Rect() noexcept = default;
		constexpr Rect(T xValue, T yValue, T widthValue, T heightValue) noexcept : x(xValue), y(yValue), width(widthValue), height(heightValue) {}
		constexpr Rect(Vector2<T> position, Vector2<T> size) noexcept : x(position.x), y(position.y), width(size.x), height(size.y) {}

		constexpr Vector2<T> GetPosition() const noexcept { return {x, y}; }
		constexpr Vector2<T> GetSize() const noexcept { return {width, height}; }
		// The position plus half the size; integer halves truncate toward zero.
		constexpr Vector2<T> GetCenter() const noexcept { return {static_cast<T>(x + width / 2), static_cast<T>(y + height / 2)}; }

		// Copies moved by the offset, or grown by it.
		constexpr Rect AddPositionOffset(Vector2<T> offset) const noexcept { return {static_cast<T>(x + offset.x), static_cast<T>(y + offset.y), width, height}; }
		constexpr Rect AddSize(Vector2<T> size) const noexcept { return {x, y, static_cast<T>(width + size.x), static_cast<T>(height + size.y)}; }

		// True when the width or the height is 0.
		constexpr bool NullSize() const noexcept { return width == T{} || height == T{}; }
		constexpr bool ZeroExtents() const noexcept { return NullSize(); }

		// True when the two rectangles share an area of positive size (touching
		// edges do not count).
		constexpr bool Inside(const Rect& other) const noexcept
		{
			const T dx = static_cast<T>(other.x - x);
			const T dy = static_cast<T>(other.y - y);
			return -other.width < dx && dx < width && -other.height < dy && dy < height;
		}

		// x and the width scaled by the factor's x, y and the height by its y.
		constexpr Rect operator*(Vector2<float> factor) const noexcept
			requires(std::is_same_v<T, float>)
		{
			return {x * factor.x, y * factor.y, width * factor.x, height * factor.y};
		}

		friend constexpr bool operator==(const Rect&, const Rect&) noexcept = default;

		// The members as a reflected struct; defined for the registered forms
		// only (engine/Math/MathTypes.h).
		static core::StructDeclaration GenerateStructDeclaration();
	};

	using Recti = Rect<int>;
	using Rectf = Rect<float>;
}
