#pragma once
// A growable array whose count and capacity have a chosen width. Most engine
// records count with one byte, so a vector costs a pointer and two bytes and
// holds at most 255 elements; growing past the largest count throws.

#include "sdk/System/Errors.h"
#include "sdk/System/Relocatable.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace vl::sys
{
	template <class S>
	concept SizeType = std::is_same_v<S, std::uint8_t> || std::is_same_v<S, std::uint16_t> || std::is_same_v<S, std::uint32_t> ||
		std::is_same_v<S, std::uint64_t> || std::is_same_v<S, unsigned long long>;

	namespace impl
	{
		// The smallest power of two not below `required`, or the largest count
		// of S when that power does not fit (a byte count grows 128 -> 255).
		template <SizeType S>
		constexpr S grownCapacity(std::size_t required) noexcept
		{
			constexpr std::size_t maximum = std::numeric_limits<S>::max();
			std::size_t capacity = 1;
			while (capacity < required && capacity <= maximum)
				capacity <<= 1;
			return static_cast<S>(capacity > maximum ? maximum : capacity);
		}

		template <class T>
		T* allocateElements(std::size_t count)
		{
			return count ? static_cast<T*>(::operator new(count * sizeof(T), std::align_val_t(alignof(T)))) : nullptr;
		}

		template <class T>
		void freeElements(T* storage) noexcept
		{
			if (storage)
				::operator delete(storage, std::align_val_t(alignof(T)));
		}
	}

	template <class T, SizeType S>
	class Vector
	{
	public:
		// Holds no pointer into itself.
		using IsTriviallyRelocatable = std::true_type;
		using value_type = T;
		using size_type = S;
		using iterator = T*;
		using const_iterator = const T*;

		static constexpr S MaxSize = std::numeric_limits<S>::max();

		Vector() noexcept = default;

		Vector(std::initializer_list<T> elements)
		{
			checkFits(elements.size());
			reallocate(static_cast<S>(elements.size()));
			for (const T& element : elements)
				std::construct_at(m_pData + m_size++, element);
		}

		Vector(const Vector& other)
		{
			reallocate(other.m_capacity);
			copyFrom(other);
		}

		Vector(Vector&& other) noexcept : m_pData(other.m_pData), m_size(other.m_size), m_capacity(other.m_capacity)
		{
			other.m_pData = nullptr;
			other.m_size = 0;
			other.m_capacity = 0;
		}

		~Vector()
		{
			destroyAll();
			impl::freeElements(m_pData);
		}

		Vector& operator=(const Vector& other)
		{
			if (this == &other)
				return *this;
			if (m_capacity < other.m_capacity)
			{
				destroyAll();
				impl::freeElements(m_pData);
				m_pData = nullptr;
				m_capacity = 0;
				reallocate(other.m_capacity);
			}
			else
				destroyAll();
			copyFrom(other);
			return *this;
		}

		Vector& operator=(Vector&& other) noexcept
		{
			if (this == &other)
				return *this;
			if (other.m_capacity < m_capacity)
			{
				// Keep the larger own storage and move the elements in.
				destroyAll();
				for (S i = 0; i < other.m_size; ++i)
					std::construct_at(m_pData + i, std::move(other.m_pData[i]));
				m_size = other.m_size;
				other.destroyAll();
				impl::freeElements(other.m_pData);
			}
			else
			{
				destroyAll();
				impl::freeElements(m_pData);
				m_pData = other.m_pData;
				m_size = other.m_size;
				m_capacity = other.m_capacity;
			}
			other.m_pData = nullptr;
			other.m_size = 0;
			other.m_capacity = 0;
			return *this;
		}

		S Size() const noexcept { return m_size; }
		S Capacity() const noexcept { return m_capacity; }
		bool IsEmpty() const noexcept { return m_size == 0; }
		T* Data() noexcept { return m_pData; }
		const T* Data() const noexcept { return m_pData; }

		S size() const noexcept { return m_size; }
		bool empty() const noexcept { return m_size == 0; }
		T* data() noexcept { return m_pData; }
		const T* data() const noexcept { return m_pData; }
		T* begin() noexcept { return m_pData; }
		T* end() noexcept { return m_pData + m_size; }
		const T* begin() const noexcept { return m_pData; }
		const T* end() const noexcept { return m_pData + m_size; }

		T& operator[](std::size_t index) noexcept { return m_pData[index]; }
		const T& operator[](std::size_t index) const noexcept { return m_pData[index]; }

		// Checked access for indices that come from outside.
		T& At(std::size_t index)
		{
			if (index >= m_size)
				throwOutOfRange(index, m_size);
			return m_pData[index];
		}
		const T& At(std::size_t index) const
		{
			if (index >= m_size)
				throwOutOfRange(index, m_size);
			return m_pData[index];
		}

		T& Front() noexcept { return m_pData[0]; }
		const T& Front() const noexcept { return m_pData[0]; }
		T& Back() noexcept { return m_pData[m_size - 1]; }
		const T& Back() const noexcept { return m_pData[m_size - 1]; }

		template <class... Args>
		T& EmplaceBack(Args&&... args)
		{
			if (m_size < m_capacity)
			{
				// Counted only once it exists: a throwing constructor leaves nothing to destroy.
				T& element = *std::construct_at(m_pData + m_size, std::forward<Args>(args)...);
				++m_size;
				return element;
			}
			checkFits(std::size_t(m_size) + 1);
			// The new element is built first, so that arguments referring to
			// elements of this vector are still valid.
			const S newCapacity = impl::grownCapacity<S>(std::size_t(m_size) + 1);
			T* storage = impl::allocateElements<T>(newCapacity);
			try
			{
				std::construct_at(storage + m_size, std::forward<Args>(args)...);
			}
			catch (...)
			{
				impl::freeElements(storage);
				throw;
			}
			moveInto(storage);
			m_pData = storage;
			m_capacity = newCapacity;
			return m_pData[m_size++];
		}

		void PushBack(const T& value) { EmplaceBack(value); }
		void PushBack(T&& value) { EmplaceBack(std::move(value)); }

		// Opens a gap of n default-free slots at `index` (the caller constructs
		// them) and returns the first one.
		T* InsertGap(S index, S count)
		{
			checkFits(std::size_t(m_size) + count);
			const std::size_t required = std::size_t(m_size) + count;
			if (required > m_capacity)
			{
				const S newCapacity = impl::grownCapacity<S>(required);
				T* storage = impl::allocateElements<T>(newCapacity);
				for (S i = 0; i < index; ++i)
				{
					std::construct_at(storage + i, std::move(m_pData[i]));
					std::destroy_at(m_pData + i);
				}
				for (S i = index; i < m_size; ++i)
				{
					std::construct_at(storage + i + count, std::move(m_pData[i]));
					std::destroy_at(m_pData + i);
				}
				impl::freeElements(m_pData);
				m_pData = storage;
				m_capacity = newCapacity;
			}
			else
			{
				for (S i = m_size; i > index; --i)
				{
					std::construct_at(m_pData + i - 1 + count, std::move(m_pData[i - 1]));
					std::destroy_at(m_pData + i - 1);
				}
			}
			m_size = static_cast<S>(m_size + count);
			return m_pData + index;
		}

		T& Insert(S index, const T& value)
		{
			if (index == m_size)
				return EmplaceBack(value);
			T copy(value);
			return *std::construct_at(InsertGap(index, 1), std::move(copy));
		}

		T& Insert(S index, T&& value)
		{
			if (index == m_size)
				return EmplaceBack(std::move(value));
			T moved(std::move(value));
			return *std::construct_at(InsertGap(index, 1), std::move(moved));
		}

		void Insert(S index, Vector&& other)
		{
			if (m_size == 0 && m_capacity <= other.m_capacity)
			{
				*this = std::move(other);
				return;
			}
			T* gap = InsertGap(index, other.m_size);
			for (S i = 0; i < other.m_size; ++i)
				std::construct_at(gap + i, std::move(other.m_pData[i]));
			other.Clear();
		}

		void Insert(S index, const Vector& other)
		{
			if (&other == this)
			{
				Vector copy(other);
				Insert(index, std::move(copy));
				return;
			}
			T* gap = InsertGap(index, other.m_size);
			for (S i = 0; i < other.m_size; ++i)
				std::construct_at(gap + i, other.m_pData[i]);
		}

		// Removes `count` elements at `index`, keeping the order of the rest.
		void Erase(S index, S count = 1)
		{
			if (count == 0)
				return;
			std::destroy(m_pData + index, m_pData + index + count);
			for (S i = static_cast<S>(index + count); i < m_size; ++i)
			{
				std::construct_at(m_pData + i - count, std::move(m_pData[i]));
				std::destroy_at(m_pData + i);
			}
			m_size = static_cast<S>(m_size - count);
		}

		void Erase(const T* position) { Erase(static_cast<S>(position - m_pData)); }

		void PopBack() noexcept
		{
			std::destroy_at(m_pData + --m_size);
		}

		void Clear() noexcept { destroyAll(); }

		void Reserve(std::size_t count)
		{
			checkFits(count);
			if (count > m_capacity)
				reallocate(static_cast<S>(count));
		}

		void Resize(std::size_t count)
		{
			resizeWith(count, [](T* slot) { std::construct_at(slot); });
		}

		void Resize(std::size_t count, const T& fill)
		{
			resizeWith(count, [&fill](T* slot) { std::construct_at(slot, fill); });
		}

		// Linear search; the position or null.
		template <class U>
		T* Find(const U& value) noexcept
		{
			for (T& element : *this)
				if (element == value)
					return &element;
			return nullptr;
		}
		template <class U>
		const T* Find(const U& value) const noexcept { return const_cast<Vector*>(this)->Find(value); }
		template <class U>
		bool Contains(const U& value) const noexcept { return Find(value) != nullptr; }

		friend bool operator==(const Vector& a, const Vector& b)
		{
			return a.m_size == b.m_size && std::equal(a.begin(), a.end(), b.begin());
		}

	private:
		static void checkFits(std::size_t count)
		{
			if (count > MaxSize)
				throwCapacityExceeded(MaxSize);
		}

		void destroyAll() noexcept
		{
			// Last to first, as the elements were built first to last.
			while (m_size > 0)
				std::destroy_at(m_pData + --m_size);
		}

		void copyFrom(const Vector& other)
		{
			for (S i = 0; i < other.m_size; ++i)
			{
				std::construct_at(m_pData + i, other.m_pData[i]);
				m_size = static_cast<S>(i + 1);
			}
		}

		void moveInto(T* storage) noexcept
		{
			// Values that may move as bytes are copied in one block.
			if constexpr (isRelocatable<T>)
			{
				if (m_size != 0)
					std::memcpy(static_cast<void*>(storage), static_cast<const void*>(m_pData), std::size_t(m_size) * sizeof(T));
			}
			else
				for (S i = 0; i < m_size; ++i)
				{
					std::construct_at(storage + i, std::move(m_pData[i]));
					std::destroy_at(m_pData + i);
				}
			impl::freeElements(m_pData);
		}

		void reallocate(S capacity)
		{
			T* storage = impl::allocateElements<T>(capacity);
			moveInto(storage);
			m_pData = storage;
			m_capacity = capacity;
		}

		template <class Construct>
		void resizeWith(std::size_t count, Construct construct)
		{
			checkFits(count);
			if (count > m_capacity)
				reallocate(static_cast<S>(count));
			while (m_size > count)
				std::destroy_at(m_pData + --m_size);
			while (m_size < count)
			{
				construct(m_pData + m_size);
				++m_size;
			}
		}

		T* m_pData = nullptr;
		S m_size = 0;
		S m_capacity = 0;
	};
}
