#pragma once
// A script value stack: a heap buffer that grows downward from its end.
// Generated code reads and writes the position through the first word.
//
// Values take at least 4 bytes: bool and byte values are widened to a 4-byte
// slot, int and float take 4, pointers and other 8-byte values 8, 16-byte
// values 16. The first value pushed lies deepest.

#include "engine/Event/Runtime/StackOverflowException.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace vl::event
{
	class Stack
	{
	public:
		static constexpr std::uint32_t DEFAULT_SIZE = 0x300000;

		Stack() noexcept = default;
		explicit Stack(std::uint32_t size) : m_pBuffer(new char[size])
		{
			m_pTop = m_pBuffer + size;
			m_pStack = m_pTop;
		}
		Stack(Stack&& other) noexcept : m_pStack(other.m_pStack), m_pBuffer(other.m_pBuffer), m_pTop(other.m_pTop) { other.m_pBuffer = nullptr; }
		Stack& operator=(Stack&& other) noexcept
		{
			if (this != &other)
			{
				delete[] m_pBuffer;
				m_pStack = other.m_pStack;
				m_pBuffer = other.m_pBuffer;
				m_pTop = other.m_pTop;
				other.m_pBuffer = nullptr;
			}
			return *this;
		}
		Stack(const Stack&) = delete;
		Stack& operator=(const Stack&) = delete;
		~Stack() { delete[] m_pBuffer; }

		explicit operator bool() const noexcept { return m_pBuffer != nullptr; }

		void AddSpace(std::uint32_t size)
		{
			m_pStack -= size;
			if (m_pStack < m_pBuffer)
				throw StackOverflowException();
		}
		void RemoveSpace(std::uint32_t size) noexcept { m_pStack += size; }
		void Clear() noexcept { m_pStack = m_pTop; }

		char* GetPosition() noexcept { return m_pStack; }
		const char* GetPosition() const noexcept { return m_pStack; }
		char* GetTop() const noexcept { return m_pTop; }
		bool IsEmpty() const noexcept { return m_pStack == m_pTop; }
		bool IsInStack(const void* address) const noexcept
		{
			const char* p = static_cast<const char*>(address);
			return m_pBuffer <= p && m_pStack <= p && p <= m_pTop;
		}
		void SetPosition(char* position) noexcept { m_pStack = position; }
		void SetPositionForce(char* position) noexcept { m_pStack = position; }
		void ValidateFrame([[maybe_unused]] const void* pData) const noexcept { assert((const char*)pData >= m_pStack); }

		template <class T>
		static constexpr std::uint32_t SlotSize() noexcept
		{
			static_assert(sizeof(T) == 1 || sizeof(T) == 4 || sizeof(T) == 8 || sizeof(T) == 16);
			return sizeof(T) < 4 ? 4 : static_cast<std::uint32_t>(sizeof(T));
		}

		template <class T>
		void Push(const T& value)
		{
			static_assert(std::is_trivially_copyable_v<T>);
			AddSpace(SlotSize<T>());
			if constexpr (sizeof(T) == 1)
			{
				const std::uint32_t widened = *reinterpret_cast<const std::uint8_t*>(&value);
				std::memcpy(m_pStack, &widened, 4);
			}
			else
				std::memcpy(m_pStack, &value, sizeof(T));
		}

		template <class T>
		T Peek() const noexcept
		{
			if constexpr (std::is_same_v<T, bool>)
			{
				std::uint32_t slot;
				std::memcpy(&slot, m_pStack, 4);
				return slot != 0;
			}
			else
			{
				T value;
				std::memcpy(&value, m_pStack, sizeof(T));
				return value;
			}
		}

		template <class T>
		T Pop() noexcept
		{
			const T value = Peek<T>();
			m_pStack += SlotSize<T>();
			assert(m_pStack <= m_pTop);
			return value;
		}

		template <std::uint32_t Width>
		void Drop() noexcept
		{
			static_assert(Width == 4 || Width == 8 || Width == 16);
			m_pStack += Width;
		}

		// The slot `offset` bytes below a frame base.
		char* FrameSlot(char* frame, std::int32_t offset) const noexcept
		{
			char* slot = frame - offset;
			ValidateFrame(slot);
			return slot;
		}
		template <class T>
		T ReadFrame(char* frame, std::int32_t offset) const noexcept
		{
			static_assert(sizeof(T) == 1 || sizeof(T) == 4 || sizeof(T) == 8 || sizeof(T) == 16);
			T value;
			std::memcpy(&value, FrameSlot(frame, offset), sizeof(T));
			return value;
		}

		// Pops an address and offsets it.
		char* PopIndirect(std::uint32_t offset) noexcept
		{
			char* storage = Pop<char*>();
			assert(storage && "pStorage");
			return storage + offset;
		}
		template <class T>
		T ReadIndirect(std::uint32_t offset) noexcept
		{
			static_assert(sizeof(T) == 1 || sizeof(T) == 4 || sizeof(T) == 8);
			T value;
			std::memcpy(&value, PopIndirect(offset), sizeof(T));
			return value;
		}

	private:
		char* m_pStack = nullptr;
		char* m_pBuffer = nullptr;
		char* m_pTop = nullptr;

		friend struct StackLayout;
	};

	struct StackLayout
	{
		static constexpr std::size_t positionOffset = offsetof(Stack, m_pStack);
		static constexpr std::size_t limitOffset = offsetof(Stack, m_pBuffer);
	};
	static_assert(StackLayout::positionOffset == 0);
	static_assert(StackLayout::limitOffset == 8);
	static_assert(sizeof(Stack) == 24);
}
