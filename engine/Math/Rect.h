#pragma once
// An axis-aligned rectangle: its top-left corner and its size.

#include "engine/Math/Vector2.h"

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

		constexpr Vector2<T> GetPosition() const noexcept { return {x, y}; }
		constexpr Vector2<T> GetSize() const noexcept { return {width, height}; }
		friend constexpr bool operator==(const Rect&, const Rect&) noexcept = default;

		// The members as a reflected struct; defined for the registered forms
		// only (engine/Math/MathTypes.h).
		static core::StructDeclaration GenerateStructDeclaration();
	};

	using Recti = Rect<int>;
	using Rectf = Rect<float>;
}
