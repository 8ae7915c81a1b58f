#pragma once
// Optionals that spend no extra byte, and a value-or-error result.

#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace vl::sys
{
	// Holds T; the sentinel value means "no value".
	template <class T, T Sentinel>
	class SmallOpt
	{
	public:
		constexpr SmallOpt() noexcept = default;
		constexpr SmallOpt(T value) noexcept : m_value(value) {}

		constexpr bool HasValue() const noexcept { return m_value != Sentinel; }
		constexpr explicit operator bool() const noexcept { return HasValue(); }
		constexpr T GetValue() const noexcept { return m_value; }
		constexpr T operator*() const noexcept { return m_value; }
		constexpr T ValueOr(T fallback) const noexcept { return HasValue() ? m_value : fallback; }
		constexpr void Reset() noexcept { m_value = Sentinel; }
		friend constexpr bool operator==(SmallOpt, SmallOpt) noexcept = default;

	private:
		T m_value = Sentinel;
	};

	// One byte: 0 false, 1 true, 255 no value.
	class BoolSmallOpt
	{
	public:
		constexpr BoolSmallOpt() noexcept = default;
		constexpr BoolSmallOpt(bool value) noexcept : m_value(value ? 1 : 0) {}

		constexpr bool HasValue() const noexcept { return m_value != 255; }
		constexpr explicit operator bool() const noexcept { return HasValue(); }
		constexpr bool GetValue() const noexcept { return m_value == 1; }
		constexpr bool operator*() const noexcept { return m_value == 1; }
		constexpr void Reset() noexcept { m_value = 255; }
		friend constexpr bool operator==(BoolSmallOpt, BoolSmallOpt) noexcept = default;

	private:
		std::uint8_t m_value = 255;
	};

	// Marks the error alternative when making an Expected.
	template <class E>
	struct Unexpected
	{
		E m_error;
	};

	template <class E>
	Unexpected<std::decay_t<E>> makeUnexpected(E&& error)
	{
		return {std::forward<E>(error)};
	}

	// Either a value or an error, followed by the flag that tells which.
	template <class T, class E>
	class Expected
	{
	public:
		Expected(const T& value) : m_hasValue(true) { new (&m_value) T(value); }
		Expected(T&& value) : m_hasValue(true) { new (&m_value) T(std::move(value)); }
		template <class U>
		Expected(Unexpected<U> error) : m_hasValue(false)
		{
			new (&m_error) E(std::move(error.m_error));
		}

		Expected(const Expected& other) : m_hasValue(other.m_hasValue)
		{
			if (m_hasValue)
				new (&m_value) T(other.m_value);
			else
				new (&m_error) E(other.m_error);
		}
		Expected(Expected&& other) noexcept : m_hasValue(other.m_hasValue)
		{
			if (m_hasValue)
				new (&m_value) T(std::move(other.m_value));
			else
				new (&m_error) E(std::move(other.m_error));
		}
		Expected& operator=(Expected other) noexcept
		{
			destroy();
			m_hasValue = other.m_hasValue;
			if (m_hasValue)
				new (&m_value) T(std::move(other.m_value));
			else
				new (&m_error) E(std::move(other.m_error));
			return *this;
		}
		~Expected() { destroy(); }

		bool HasValue() const noexcept { return m_hasValue; }
		explicit operator bool() const noexcept { return m_hasValue; }
		T& GetValue() noexcept { return m_value; }
		const T& GetValue() const noexcept { return m_value; }
		T& operator*() noexcept { return m_value; }
		const T& operator*() const noexcept { return m_value; }
		T* operator->() noexcept { return &m_value; }
		const T* operator->() const noexcept { return &m_value; }
		E& GetError() noexcept { return m_error; }
		const E& GetError() const noexcept { return m_error; }

	private:
		void destroy() noexcept
		{
			if (m_hasValue)
				m_value.~T();
			else
				m_error.~E();
		}

		union
		{
			T m_value;
			E m_error;
		};
		bool m_hasValue;
	};
}
