#pragma once
// Lazily evaluated sequences written as coroutines:
//
//     vl::sys::Generator<int> count(int n) { for (int i = 0; i < n; ++i) co_yield i; }
//
// The frame lives on the heap from creation until the generator is destroyed,
// also when the iteration stops early. An exception thrown in the body is
// rethrown where the generator was resumed.

#include "sdk/System/Vector.h"

#include <coroutine>
#include <cstddef>
#include <exception>
#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>

namespace vl::sys
{
	template <class T>
	class Generator
	{
	public:
		using value_type = std::remove_cvref_t<T>;
		using reference = std::conditional_t<std::is_reference_v<T>, T, const value_type&>;

		struct promise_type
		{
			std::add_pointer_t<reference> m_pValue = nullptr;
			std::exception_ptr m_exception;

			Generator get_return_object() noexcept { return Generator(Handle::from_promise(*this)); }
			std::suspend_always initial_suspend() noexcept { return {}; }
			std::suspend_always final_suspend() noexcept { return {}; }
			std::suspend_always yield_value(reference value) noexcept
			{
				m_pValue = std::addressof(value);
				return {};
			}
			// Yielding a temporary of a by-value sequence: the temporary lives
			// in the coroutine frame until the next resume.
			std::suspend_always yield_value(value_type&& value) noexcept
				requires(!std::is_reference_v<T>)
			{
				m_pValue = std::addressof(value);
				return {};
			}
			void return_void() noexcept {}
			void unhandled_exception() noexcept { m_exception = std::current_exception(); }
			template <class U>
			std::suspend_never await_transform(U&&) = delete;
		};

		using Handle = std::coroutine_handle<promise_type>;

		class Iterator
		{
		public:
			using iterator_category = std::input_iterator_tag;
			using difference_type = std::ptrdiff_t;
			using value_type = Generator::value_type;

			Iterator() noexcept = default;
			explicit Iterator(Handle handle) noexcept : m_handle(handle) {}

			reference operator*() const noexcept { return static_cast<reference>(*m_handle.promise().m_pValue); }
			Iterator& operator++()
			{
				resume(m_handle);
				return *this;
			}
			void operator++(int) { ++*this; }
			friend bool operator==(const Iterator& it, std::default_sentinel_t) noexcept { return !it.m_handle || it.m_handle.done(); }

		private:
			Handle m_handle;
		};

		Generator() noexcept = default;
		Generator(Generator&& other) noexcept : m_handle(std::exchange(other.m_handle, {})) {}
		Generator& operator=(Generator&& other) noexcept
		{
			if (this != &other)
			{
				if (m_handle)
					m_handle.destroy();
				m_handle = std::exchange(other.m_handle, {});
			}
			return *this;
		}
		~Generator()
		{
			if (m_handle)
				m_handle.destroy();
		}

		Iterator begin()
		{
			if (m_handle)
				resume(m_handle);
			return Iterator(m_handle);
		}
		std::default_sentinel_t end() const noexcept { return {}; }

	private:
		explicit Generator(Handle handle) noexcept : m_handle(handle) {}

		static void resume(Handle handle)
		{
			handle.resume();
			if (handle.promise().m_exception)
				std::rethrow_exception(std::exchange(handle.promise().m_exception, {}));
		}

		Handle m_handle;
	};

	// A generator that also knows how many elements it will yield.
	template <class T, SizeType S>
	class SizedGenerator
	{
	public:
		SizedGenerator(Generator<T>&& generator, S size) noexcept : m_generator(std::move(generator)), m_size(size) {}

		auto begin() { return m_generator.begin(); }
		auto end() const noexcept { return m_generator.end(); }
		S Size() const noexcept { return m_size; }

	private:
		Generator<T> m_generator;
		S m_size;
	};
}
