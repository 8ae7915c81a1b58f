#include "engine/YAML/WriteText.h"

#include "sdk/System/StringConversion.h"

namespace vl::yaml::impl
{
	void appendLineBreak(std::string& output, std::uint32_t indentation)
	{
		output.push_back('\n');
		output.append(indentation >> 2, '\t');
		output.append(indentation & 3u, ' ');
	}

	void appendEscaped(std::string& output, sys::WStringView text, char16_t quote, sys::StringView replacement)
	{
		std::size_t start = 0;
		for (std::size_t found = text.Find(quote); found != sys::WStringView::npos; found = text.Find(quote, start))
		{
			sys::appendUtf8(output, text.SubView(start, found - start));
			output.append(replacement.Data(), replacement.Size());
			start = found + 1;
		}
		sys::appendUtf8(output, text.SubView(start));
	}

	bool needsQuotes(sys::WStringView text, bool inFlow) noexcept
	{
		if (text.IsEmpty())
			return false;
		const char16_t first = text[0];
		const char16_t last = text.Back();
		switch (first)
		{
		case u' ':
		case u'\t':
		case u'\'':
		case u'"':
		case u'{':
		case u'[':
		case u'|':
			return true;
		case u'-':
			if (text.Size() >= 2 && text[1] == u' ')
				return true;
			break;
		default:
			break;
		}
		// A final CR is taken for part of the line end.
		if (last == u' ' || last == u'\t' || last == u'\r' || last == u':')
			return true;
		for (std::size_t i = 0; i < text.Size(); ++i)
		{
			const char16_t ch = text[i];
			if (ch == u'\n' || (ch == u':' && text[i + 1] == u' '))
				return true;
			if (inFlow && (ch == u',' || ch == u']' || ch == u'}'))
				return true;
		}
		return false;
	}

	void appendKey(std::string& output, sys::WStringView key, bool inFlow)
	{
		if (!needsQuotes(key, inFlow))
		{
			sys::appendUtf8(output, key);
			return;
		}
		output.push_back('\'');
		appendEscaped(output, key, u'\'', "''");
		output.push_back('\'');
	}
}
