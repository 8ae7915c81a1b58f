#pragma once
// Colours as four components in the order red, green, blue, alpha: floats
// from 0 to 1 for drawing, bytes for widget tints and vertex colours.

#include <cstdint>

namespace vl::gfx
{
	namespace impl
	{
		template <class T>
		struct BaseColor4
		{
			T r{};
			T g{};
			T b{};
			T a{};

			friend bool operator==(const BaseColor4&, const BaseColor4&) noexcept = default;
		};
	}

	using Color = impl::BaseColor4<float>;
	using Color8 = impl::BaseColor4<std::uint8_t>;
}
