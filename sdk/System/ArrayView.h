#pragma once
// A non-owning view of consecutive elements: a pointer and a count of a chosen width.

#include "sdk/System/Errors.h"
#include "sdk/System/Vector.h"

#include <cstddef>
#include <limits>
#include <type_traits>

namespace vl::sys
{
	template <class T, SizeType S = std::size_t>
	class ArrayView
	{
	public:
		using value_type = std::remove_const_t<T>;
		using size_type = S;

		constexpr ArrayView() noexcept = default;
		constexpr ArrayView(T* data, S size) noexcept : m_pData(data), m_size(size) {}
		template <std::size_t N>
		constexpr ArrayView(T (&array)[N]) noexcept : m_pData(array), m_size(static_cast<S>(N)) {}

		// From a vector whose count fits this view's count.
		template <class U, SizeType S2>
			requires(std::is_same_v<std::remove_const_t<T>, U> && sizeof(S2) <= sizeof(S))
		constexpr ArrayView(Vector<U, S2>& vector) noexcept : m_pData(vector.Data()), m_size(vector.Size()) {}
		template <class U, SizeType S2>
			requires(std::is_const_v<T> && std::is_same_v<std::remove_const_t<T>, U> && sizeof(S2) <= sizeof(S))
		constexpr ArrayView(const Vector<U, S2>& vector) noexcept : m_pData(vector.Data()), m_size(vector.Size()) {}
		// A view of T converts to a view of const T.
		template <class U>
			requires(std::is_const_v<T> && std::is_same_v<const U, T>)
		constexpr ArrayView(ArrayView<U, S> other) noexcept : m_pData(other.Data()), m_size(other.Size()) {}

		constexpr S Size() const noexcept { return m_size; }
		constexpr bool IsEmpty() const noexcept { return m_size == 0; }
		constexpr T* Data() const noexcept { return m_pData; }
		constexpr S size() const noexcept { return m_size; }
		constexpr bool empty() const noexcept { return m_size == 0; }
		constexpr T* data() const noexcept { return m_pData; }
		constexpr T* begin() const noexcept { return m_pData; }
		constexpr T* end() const noexcept { return m_pData + m_size; }
		constexpr T& operator[](std::size_t index) const noexcept { return m_pData[index]; }

		T& At(std::size_t index) const
		{
			if (index >= m_size)
				throwOutOfRange(index, m_size);
			return m_pData[index];
		}

	private:
		T* m_pData = nullptr;
		S m_size = 0;
	};

	// An index of a chosen width whose all-bits-set value means "not found".
	template <SizeType S>
	struct ArrayPos
	{
		static constexpr S NotFound = std::numeric_limits<S>::max();

		S m_index = NotFound;

		constexpr ArrayPos() noexcept = default;
		constexpr ArrayPos(S index) noexcept : m_index(index) {}

		constexpr bool IsValid() const noexcept { return m_index != NotFound; }
		constexpr explicit operator bool() const noexcept { return IsValid(); }
		constexpr S Get() const noexcept { return m_index; }
		friend constexpr bool operator==(ArrayPos, ArrayPos) noexcept = default;
	};
}
