#include "engine/Core/String.h"

#include "engine/Core/VariableView.h"

#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

namespace vl::core
{
	namespace
	{
		// The length field is 32 bits wide and one unit goes to the terminator.
		constexpr std::size_t MAX_LENGTH = std::numeric_limits<std::uint32_t>::max() - 1;

		void checkLength(std::size_t count)
		{
			if (count > MAX_LENGTH)
				throw std::length_error("String too long");
		}

		char16_t* allocateUnits(std::size_t capacity) { return static_cast<char16_t*>(::operator new((capacity + 1) * sizeof(char16_t))); }
	}

	void String::Assign(sys::WStringView text)
	{
		checkLength(text.Size());
		if (text.Size() > Capacity())
		{
			// The new block is filled before the old one goes, so `text` may
			// point into this string.
			char16_t* block = allocateUnits(text.Size());
			std::memcpy(block, text.Data(), text.Size() * sizeof(char16_t));
			FreeHeap();
			m_pHeap = block;
			m_capacity = static_cast<std::uint32_t>(text.Size());
		}
		else
			std::memmove(Data(), text.Data(), text.Size() * sizeof(char16_t));
		m_length = static_cast<std::uint32_t>(text.Size());
		Data()[m_length] = 0;
	}

	void String::Append(sys::WStringView text)
	{
		const std::size_t newLength = std::size_t(m_length) + text.Size();
		checkLength(newLength);
		if (newLength > Capacity())
		{
			// `text` may point into this string: remember where, relative to it.
			const char16_t* own = Data();
			const bool isOwnText = text.Data() >= own && text.Data() <= own + m_length;
			const std::size_t offset = isOwnText ? std::size_t(text.Data() - own) : 0;
			Grow(newLength);
			if (isOwnText)
				text = sys::WStringView(Data() + offset, text.Size());
		}
		std::memmove(Data() + m_length, text.Data(), text.Size() * sizeof(char16_t));
		m_length = static_cast<std::uint32_t>(newLength);
		Data()[m_length] = 0;
	}

	void String::Reserve(std::size_t count)
	{
		checkLength(count);
		if (count > Capacity())
			Grow(count);
	}

	void String::Grow(std::size_t count)
	{
		// Appending doubles, so that repeated appends stay linear.
		std::size_t capacity = std::size_t(Capacity()) * 2;
		if (capacity < count)
			capacity = count;
		if (capacity > MAX_LENGTH)
			capacity = MAX_LENGTH;
		char16_t* block = allocateUnits(capacity);
		std::memcpy(block, Data(), (std::size_t(m_length) + 1) * sizeof(char16_t));
		FreeHeap();
		m_pHeap = block;
		m_capacity = static_cast<std::uint32_t>(capacity);
	}

	void String::FreeHeap() noexcept
	{
		if (!IsInline())
		{
			::operator delete(m_pHeap);
			m_capacity = 0;
			m_inline[0] = 0;
		}
	}

	void String::TakeFrom(String& other) noexcept
	{
		std::memcpy(static_cast<void*>(this), &other, sizeof(String));
		std::memset(static_cast<void*>(&other), 0, sizeof(String));
	}

	void String::ApplyToVariable(const VariableView& view) const
	{
		*static_cast<String*>(view.GetDataPointer()) = *this;
	}
}
