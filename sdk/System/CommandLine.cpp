#include "sdk/System/CommandLine.h"

#include "sdk/System/StringConversion.h"

#include <fstream>
#include <iterator>

namespace vl::sys
{
	namespace
	{
		std::vector<std::u16string> s_arguments;
		bool s_argumentsSet = false;

		std::vector<std::u16string> readSystemCommandLine()
		{
			std::ifstream file("/proc/self/cmdline", std::ios::binary);
			const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
			std::vector<std::u16string> arguments;
			std::size_t start = 0;
			while (start < bytes.size())
			{
				std::size_t end = bytes.find('\0', start);
				if (end == std::string::npos)
					end = bytes.size();
				arguments.push_back(fromUtf8(StringView(bytes.data() + start, end - start)));
				start = end + 1;
			}
			return arguments;
		}
	}

	void setCommandLineArguments(int argc, const char* const* argv)
	{
		s_arguments.clear();
		for (int i = 0; i < argc; ++i)
			s_arguments.push_back(fromUtf8(argv[i]));
		s_argumentsSet = true;
	}

	CommandLineArguments getCommandLineArguments()
	{
		const std::vector<std::u16string> systemArguments = s_argumentsSet ? std::vector<std::u16string>{} : readSystemCommandLine();
		const std::vector<std::u16string>& arguments = s_argumentsSet ? s_arguments : systemArguments;
		const std::size_t kept = arguments.size() % 256;
		CommandLineArguments list;
		list.Reserve(static_cast<std::uint8_t>(kept));
		for (std::size_t i = 0; i < kept; ++i)
			list.EmplaceBack(arguments[i]);
		return list;
	}

	std::vector<std::u16string> splitCommandLine(WStringView text)
	{
		std::vector<std::u16string> arguments;
		std::size_t pos = 0;
		const std::size_t size = text.Size();
		for (;;)
		{
			while (pos < size && (text[pos] == u' ' || text[pos] == u'\t'))
				++pos;
			if (pos == size)
				break;
			std::u16string argument;
			bool quoted = false;
			while (pos < size && (quoted || (text[pos] != u' ' && text[pos] != u'\t')))
			{
				const char16_t ch = text[pos];
				if (ch == u'\\')
				{
					std::size_t count = 0;
					while (pos < size && text[pos] == u'\\')
					{
						++count;
						++pos;
					}
					if (pos < size && text[pos] == u'"')
					{
						argument.append(count / 2, u'\\');
						if (count % 2 == 1)
						{
							argument += u'"';
							++pos;
						}
					}
					else
						argument.append(count, u'\\');
				}
				else if (ch == u'"')
				{
					if (quoted && pos + 1 < size && text[pos + 1] == u'"')
					{
						argument += u'"';
						pos += 2;
					}
					else
					{
						quoted = !quoted;
						++pos;
					}
				}
				else
				{
					argument += ch;
					++pos;
				}
			}
			arguments.push_back(std::move(argument));
		}
		return arguments;
	}
}
