#include "engine/YAML/ValueNode.h"

#include "engine/YAML/WriteText.h"
#include "sdk/System/StringConversion.h"

namespace vl::yaml
{
	void ValueNode::OnSerialize(std::string& output, std::uint32_t) const
	{
		WriteScalar(output, false);
	}

	void ValueNode::WriteScalar(std::string& output, bool inFlow) const
	{
		const sys::WStringView text = GetValue();
		// An empty plain text would read back as "no value", so it is always quoted.
		if (text.IsEmpty())
		{
			output += "''";
			return;
		}
		Quotation quotation = m_quotation;
		if (quotation == Quotation::Plain && impl::needsQuotes(text, inFlow))
			quotation = Quotation::Single;
		// A double-quoted text lies within one line, and inside a flow collection
		// a final backslash would escape the closing quote; single quotes hold both.
		if (quotation == Quotation::Double && (text.Find(u'\n') != sys::WStringView::npos || (inFlow && text.Back() == u'\\')))
			quotation = Quotation::Single;
		switch (quotation)
		{
		case Quotation::Single:
			output.push_back('\'');
			impl::appendEscaped(output, text, u'\'', "''");
			output.push_back('\'');
			break;
		case Quotation::Double:
			output.push_back('"');
			impl::appendEscaped(output, text, u'"', "\\\"");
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
