#include "engine/YAML/ValueNode.h"

#include "engine/YAML/WriteText.h"
#include "sdk/System/StringConversion.h"

namespace vl::yaml
{
	namespace
	{
		// The text in UTF-8 with every `quote` written as `replacement`.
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
	}

	void ValueNode::OnSerialize(std::string& output, std::uint32_t) const
	{
		const sys::WStringView text = GetValue();
		// An empty plain text would read back as "no value", so it is always quoted.
		if (text.IsEmpty())
		{
			output += "''";
			return;
		}
		switch (m_quotation)
		{
		case Quotation::Single:
			output.push_back('\'');
			appendEscaped(output, text, u'\'', "''");
			output.push_back('\'');
			break;
		case Quotation::Double:
			output.push_back('"');
			appendEscaped(output, text, u'"', "\\\"");
			output.push_back('"');
			break;
		default:
			sys::appendUtf8(output, text);
			break;
		}
	}

	void LiteralTextNode::OnSerialize(std::string& output, std::uint32_t indentation) const
	{
		output.push_back('|');
		const sys::WStringView text = GetValue();
		std::size_t start = 0;
		// A line feed at the very end makes no empty last line.
		while (start < text.Size())
		{
			const std::size_t lineFeed = text.Find(u'\n', start);
			const std::size_t end = lineFeed == sys::WStringView::npos ? text.Size() : lineFeed;
			sys::WStringView line = text.SubView(start, end - start);
			if (!line.IsEmpty() && line.Back() == u'\r')
				line = line.SubView(0, line.Size() - 1);
			impl::appendLineBreak(output, indentation);
			sys::appendUtf8(output, line);
			if (lineFeed == sys::WStringView::npos)
				break;
			start = lineFeed + 1;
		}
	}
}
