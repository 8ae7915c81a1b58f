#pragma once
// Non-owning views of text: a character pointer and a length, passed by value.
// Narrow views carry file data, log text and identifiers; wide views (UTF-16)
// carry names, paths and texts shown to the player.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace vl::sys
{
	template <class CharT>
	constexpr std::size_t stringLength(const CharT* text) noexcept
	{
		return std::char_traits<CharT>::length(text);
	}

	template <class CharT>
	struct BaseStringView
	{
		using value_type = CharT;
		using const_iterator = const CharT*;

		// The part before a separator and the part after it.
		struct SplitResult
		{
			BaseStringView before;
			BaseStringView after;
		};

		static constexpr std::size_t npos = static_cast<std::size_t>(-1);

		constexpr BaseStringView() noexcept : m_pData(emptyText()), m_size(0) {}
		constexpr BaseStringView(const CharT* data, std::size_t size) noexcept : m_pData(size ? data : emptyText()), m_size(size) {}
		constexpr BaseStringView(const CharT* text) noexcept : BaseStringView(text, text ? stringLength(text) : 0) {}
		template <class Traits, class Alloc>
		BaseStringView(const std::basic_string<CharT, Traits, Alloc>& text) noexcept : BaseStringView(text.data(), text.size()) {}
		constexpr BaseStringView(std::basic_string_view<CharT> text) noexcept : BaseStringView(text.data(), text.size()) {}

		constexpr const CharT* Data() const noexcept { return m_pData; }
		constexpr std::size_t Size() const noexcept { return m_size; }
		constexpr bool IsEmpty() const noexcept { return m_size == 0; }

		// Standard-library spellings, so views work with generic code.
		constexpr const CharT* data() const noexcept { return m_pData; }
		constexpr std::size_t size() const noexcept { return m_size; }
		constexpr bool empty() const noexcept { return m_size == 0; }
		constexpr const CharT* begin() const noexcept { return m_pData; }
		constexpr const CharT* end() const noexcept { return m_pData + m_size; }
		constexpr CharT operator[](std::size_t index) const noexcept { return m_pData[index]; }
		constexpr CharT Front() const noexcept { return m_pData[0]; }
		constexpr CharT Back() const noexcept { return m_pData[m_size - 1]; }

		constexpr std::basic_string_view<CharT> Std() const noexcept { return {m_pData, m_size}; }
		constexpr operator std::basic_string_view<CharT>() const noexcept { return Std(); }
		std::basic_string<CharT> ToString() const { return std::basic_string<CharT>(m_pData, m_size); }

		constexpr BaseStringView SubView(std::size_t offset, std::size_t count = npos) const noexcept
		{
			if (offset > m_size)
				offset = m_size;
			if (count > m_size - offset)
				count = m_size - offset;
			return {m_pData + offset, count};
		}
		constexpr bool StartsWith(BaseStringView prefix) const noexcept { return m_size >= prefix.m_size && SubView(0, prefix.m_size) == prefix; }
		constexpr bool EndsWith(BaseStringView suffix) const noexcept { return m_size >= suffix.m_size && SubView(m_size - suffix.m_size) == suffix; }

		constexpr std::size_t Find(CharT ch, std::size_t from = 0) const noexcept { return Std().find(ch, from); }
		constexpr std::size_t Find(BaseStringView text, std::size_t from = 0) const noexcept { return Std().find(text.Std(), from); }
		constexpr std::size_t FindLast(CharT ch) const noexcept { return Std().rfind(ch); }
		constexpr std::size_t FindLast(BaseStringView text) const noexcept { return Std().rfind(text.Std()); }

		// Split at the first (or last) separator. Without the separator the
		// whole text is "before" and the rest is empty.
		constexpr SplitResult SplitFirst(CharT separator) const noexcept { return splitAt(Find(separator), 1); }
		constexpr SplitResult SplitFirst(BaseStringView separator) const noexcept { return splitAt(Find(separator), separator.m_size); }
		constexpr SplitResult SplitLast(CharT separator) const noexcept { return splitAt(FindLast(separator), 1); }
		constexpr SplitResult SplitLast(BaseStringView separator) const noexcept { return splitAt(FindLast(separator), separator.m_size); }

		// An optional '-', then decimal digits up to the first non-digit,
		// accumulated in T's width (values wrap on overflow).
		template <class T>
		constexpr T ToInteger() const noexcept
		{
			using U = std::make_unsigned_t<T>;
			std::size_t pos = 0;
			bool negative = false;
			if (m_size > 0 && m_pData[0] == CharT('-'))
			{
				negative = true;
				pos = 1;
			}
			U value = 0;
			for (; pos < m_size; ++pos)
			{
				const CharT ch = m_pData[pos];
				if (ch < CharT('0') || ch > CharT('9'))
					break;
				value = static_cast<U>(value * U(10) + static_cast<U>(ch - CharT('0')));
			}
			if (negative)
				value = static_cast<U>(U(0) - value);
			return static_cast<T>(value);
		}

		friend constexpr bool operator==(BaseStringView a, BaseStringView b) noexcept
		{
			return a.m_size == b.m_size && std::char_traits<CharT>::compare(a.m_pData, b.m_pData, a.m_size) == 0;
		}
		friend constexpr auto operator<=>(BaseStringView a, BaseStringView b) noexcept { return a.Std() <=> b.Std(); }

	private:
		static constexpr const CharT* emptyText() noexcept
		{
			if constexpr (std::is_same_v<CharT, char>)
				return "";
			else if constexpr (std::is_same_v<CharT, char16_t>)
				return u"";
			else
				return U"";
		}

		constexpr SplitResult splitAt(std::size_t pos, std::size_t separatorSize) const noexcept
		{
			if (pos == npos)
				return {*this, {}};
			return {SubView(0, pos), SubView(pos + separatorSize)};
		}

		const CharT* m_pData;
		std::size_t m_size;
	};

	using StringView = BaseStringView<char>;
	using WStringView = BaseStringView<char16_t>;

	static_assert(sizeof(StringView) == 16, "a view is two words, passed in registers");

	// A zero-terminated literal with its length; the count includes the zero.
	template <class CharT>
	struct BaseStringLiteral
	{
		const CharT* m_pText = nullptr;
		std::uint32_t m_count = 0;

		constexpr BaseStringLiteral() noexcept = default;
		template <std::size_t N>
		constexpr BaseStringLiteral(const CharT (&text)[N]) noexcept : m_pText(text), m_count(static_cast<std::uint32_t>(N)) {}

		constexpr BaseStringView<CharT> View() const noexcept
		{
			if (m_count <= 1)
				return {};
			return {m_pText, m_count - 1u};
		}
		constexpr operator BaseStringView<CharT>() const noexcept { return View(); }
	};

	using StringLiteral = BaseStringLiteral<char>;
	using WStringLiteral = BaseStringLiteral<char16_t>;

	// Hash of a view's characters (FNV-1a over the code units); equal views hash equal.
	template <class CharT>
	constexpr std::size_t hashText(BaseStringView<CharT> text) noexcept
	{
		std::uint64_t hash = 14695981039346656037ull;
		for (CharT ch : text)
		{
			hash ^= static_cast<std::uint64_t>(static_cast<std::make_unsigned_t<CharT>>(ch));
			hash *= 1099511628211ull;
		}
		return static_cast<std::size_t>(hash);
	}
}
