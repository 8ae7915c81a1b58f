#pragma once
// The "{}" message formatter that every error message and log line is built with.
//
// "{}" takes the arguments in order, "{N}" picks argument N and makes the
// following "{}" take N + 1; an index past the arguments writes "{INVALID}".
// A "{" without a closing "}" is copied unchanged.
//
// Arguments: narrow and wide strings and views (a wide text in a narrow format
// is written as UTF-8, a narrow text in a wide format is read as UTF-8),
// integers (signed ones with their sign), bools as 1/0, floats as
// floatToString(value, 6).

#include "sdk/System/StringView.h"

#include <concepts>
#include <cstdint>
#include <string>
#include <type_traits>

namespace vl::sys
{
	namespace impl
	{
		// One type-erased argument of the formatter.
		struct FormatArg
		{
			enum class Kind : std::uint8_t { Signed, Unsigned, Float, Narrow, Wide };

			Kind kind;
			union
			{
				std::int64_t s;
				std::uint64_t u;
				double f;
				struct { const char* data; std::size_t size; } narrow;
				struct { const char16_t* data; std::size_t size; } wide;
			};

			template <class T>
			static FormatArg Make(const T& value) noexcept
			{
				FormatArg arg;
				using D = std::remove_cvref_t<T>;
				if constexpr (std::is_same_v<D, bool>)
				{
					arg.kind = Kind::Unsigned;
					arg.u = value ? 1u : 0u;
				}
				else if constexpr (std::is_enum_v<D>)
					return Make(static_cast<std::underlying_type_t<D>>(value));
				else if constexpr (std::is_integral_v<D> && std::is_signed_v<D> && !std::is_same_v<D, char>)
				{
					arg.kind = Kind::Signed;
					arg.s = value;
				}
				else if constexpr (std::is_integral_v<D> && !std::is_same_v<D, char> && !std::is_same_v<D, char16_t>)
				{
					arg.kind = Kind::Unsigned;
					arg.u = value;
				}
				else if constexpr (std::is_floating_point_v<D>)
				{
					arg.kind = Kind::Float;
					arg.f = static_cast<double>(value);
				}
				else if constexpr (std::is_convertible_v<const T&, BaseStringView<char>>)
				{
					const BaseStringView<char> view(value);
					arg.kind = Kind::Narrow;
					arg.narrow = {view.Data(), view.Size()};
				}
				else if constexpr (std::is_convertible_v<const T&, BaseStringView<char16_t>>)
				{
					const BaseStringView<char16_t> view(value);
					arg.kind = Kind::Wide;
					arg.wide = {view.Data(), view.Size()};
				}
				else
					static_assert(sizeof(T) == 0, "format: argument type has no text form");
				return arg;
			}
		};

		void formatInto(std::string& target, StringView format, const FormatArg* args, std::size_t count);
		void formatInto(std::u16string& target, WStringView format, const FormatArg* args, std::size_t count);
	}

	template <class... Args>
	void formatAppend(std::string& target, StringView format, const Args&... args)
	{
		if constexpr (sizeof...(Args) == 0)
			impl::formatInto(target, format, nullptr, 0);
		else
		{
			const impl::FormatArg list[] = {impl::FormatArg::Make(args)...};
			impl::formatInto(target, format, list, sizeof...(Args));
		}
	}

	template <class... Args>
	void formatAppend(std::u16string& target, WStringView format, const Args&... args)
	{
		if constexpr (sizeof...(Args) == 0)
			impl::formatInto(target, format, nullptr, 0);
		else
		{
			const impl::FormatArg list[] = {impl::FormatArg::Make(args)...};
			impl::formatInto(target, format, list, sizeof...(Args));
		}
	}

	template <class... Args>
	[[nodiscard]] std::string format(StringView format, const Args&... args)
	{
		std::string result;
		formatAppend(result, format, args...);
		return result;
	}

	template <class... Args>
	[[nodiscard]] std::u16string format(WStringView format, const Args&... args)
	{
		std::u16string result;
		formatAppend(result, format, args...);
		return result;
	}

	// Overloads for literals, which do not convert to a view by deduction.
	template <class... Args>
	[[nodiscard]] std::string format(const char* format, const Args&... args) { return sys::format(StringView(format), args...); }
	template <class... Args>
	[[nodiscard]] std::u16string format(const char16_t* format, const Args&... args) { return sys::format(WStringView(format), args...); }
	template <class... Args>
	void formatAppend(std::string& target, const char* format, const Args&... args) { sys::formatAppend(target, StringView(format), args...); }
	template <class... Args>
	void formatAppend(std::u16string& target, const char16_t* format, const Args&... args) { sys::formatAppend(target, WStringView(format), args...); }
}
