#pragma once
// A fixed array with one element for every value of an enumeration.

#include <array>
#include <cstddef>

namespace vl::sys
{
	// The number of values of an enumeration: its `Count` member unless specialised.
	template <class E>
	struct EnumCount
	{
		static constexpr std::size_t value = static_cast<std::size_t>(E::Count);
	};

	template <class T, class E, std::size_t N = EnumCount<E>::value>
	struct EnumArray
	{
		std::array<T, N> m_elements{};

		constexpr T& operator[](E key) noexcept { return m_elements[static_cast<std::size_t>(key)]; }
		constexpr const T& operator[](E key) const noexcept { return m_elements[static_cast<std::size_t>(key)]; }
		static constexpr std::size_t Size() noexcept { return N; }
		constexpr T* begin() noexcept { return m_elements.data(); }
		constexpr T* end() noexcept { return m_elements.data() + N; }
		constexpr const T* begin() const noexcept { return m_elements.data(); }
		constexpr const T* end() const noexcept { return m_elements.data() + N; }
		friend constexpr bool operator==(const EnumArray&, const EnumArray&) = default;
	};
}
