#pragma once
// The String of reflected values and of scripts: UTF-16 text in a fixed
// 32-byte layout that generated code relies on,
//
//     bytes 0-23   inline units (at most 11 and a terminating zero) or, for
//                  longer texts, the pointer to a heap block
//     bytes 24-27  length in UTF-16 units (without the terminator)
//     bytes 28-31  heap capacity in units (without the terminator); 0 while
//                  the text is inline
//
// Nothing points into the object itself, so a String may be moved as raw
// bytes (variables, the variable stack and arrays do), and 32 zero bytes are
// a valid empty string.

#include "engine/Core/TypeId.h"
#include "sdk/System/Relocatable.h"
#include "sdk/System/StringView.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

namespace vl::core
{
	class VariableView;

	class String
	{
	public:
		using IsTriviallyRelocatable = std::true_type;

		static constexpr std::uint32_t INLINE_CAPACITY = 11;

		String() noexcept : m_inline{}, m_length(0), m_capacity(0) {}
		String(sys::WStringView text) : String() { Assign(text); }
		String(const char16_t* text) : String(sys::WStringView(text)) {}
		String(const std::u16string& text) : String(sys::WStringView(text)) {}
		String(const String& other) : String() { Assign(other.ToView()); }
		String(String&& other) noexcept : String() { TakeFrom(other); }
		~String() { FreeHeap(); }

		// Reuses the own buffer when it is large enough.
		String& operator=(const String& other)
		{
			if (this != &other)
				Assign(other.ToView());
			return *this;
		}
		String& operator=(String&& other) noexcept
		{
			if (this != &other)
			{
				FreeHeap();
				TakeFrom(other);
			}
			return *this;
		}
		String& operator=(sys::WStringView text)
		{
			Assign(text);
			return *this;
		}
		String& operator=(const char16_t* text)
		{
			Assign(text);
			return *this;
		}

		// `text` may point into this string.
		void Assign(sys::WStringView text);
		void Append(sys::WStringView text);
		// Makes room for `count` units without changing the text.
		void Reserve(std::size_t count);
		// Empties the text and keeps the buffer.
		void Clear() noexcept
		{
			m_length = 0;
			Buffer()[0] = 0;
		}

		const char16_t* Data() const noexcept { return IsInline() ? m_inline : m_pHeap; }
		char16_t* Data() noexcept { return IsInline() ? m_inline : m_pHeap; }
		// Zero-terminated.
		const char16_t* CStr() const noexcept { return Data(); }
		std::uint32_t Size() const noexcept { return m_length; }
		std::uint32_t Length() const noexcept { return m_length; }
		std::uint32_t Capacity() const noexcept { return IsInline() ? INLINE_CAPACITY : m_capacity; }
		bool IsEmpty() const noexcept { return m_length == 0; }
		bool IsDefault() const noexcept { return m_length == 0; }
		bool IsInline() const noexcept { return m_capacity == 0; }

		sys::WStringView ToView() const noexcept { return sys::WStringView(Data(), m_length); }
		sys::WStringView GetValue() const noexcept { return ToView(); }
		operator sys::WStringView() const noexcept { return ToView(); }
		std::u16string ToString() const { return std::u16string(Data(), m_length); }

		// Replaces the text of the String value the view refers to.
		void ApplyToVariable(const VariableView& view) const;

		friend bool operator==(const String& a, const String& b) noexcept { return a.ToView() == b.ToView(); }
		friend bool operator==(const String& a, sys::WStringView b) noexcept { return a.ToView() == b; }

		// The reflected type of String values (no specific type, no sub-type).
		static constexpr SpecificType GetSpecificType() noexcept { return SpecificType(NO_SPECIFIC_TYPE, NO_SUB_TYPE); }
		static constexpr std::uint8_t GetType() noexcept { return 0xFF; }
		static constexpr std::uint16_t GetSubType() noexcept { return 0xFFFF; }
		static constexpr std::uint8_t SizeOf() noexcept { return 32; }

	private:
		char16_t* Buffer() noexcept { return Data(); }
		void FreeHeap() noexcept;
		// Takes the other's text and leaves it empty and inline.
		void TakeFrom(String& other) noexcept;
		// Grows the heap block to at least `count` units, keeping the text.
		void Grow(std::size_t count);

		union
		{
			char16_t* m_pHeap;
			char16_t m_inline[INLINE_CAPACITY + 1];
		};
		std::uint32_t m_length;
		std::uint32_t m_capacity;
	};

	static_assert(sizeof(String) == 32, "the String layout is fixed for generated code");
	static_assert(sys::isRelocatable<String>);
}
