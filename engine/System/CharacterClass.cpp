#include "engine/System/CharacterClass.h"

#include <locale>
#include <stdexcept>

namespace vl::sys
{
	namespace
	{
		const std::ctype<char>& userCharacterTypes()
		{
			static const std::locale s_locale = []
			{
				try
				{
					return std::locale("");
				}
				catch (const std::runtime_error&)
				{
					throw std::runtime_error("bad locale name");
				}
			}();
			static const std::ctype<char>& s_types = std::use_facet<std::ctype<char>>(s_locale);
			return s_types;
		}
	}

	bool isGraph(char ch)
	{
		return userCharacterTypes().is(std::ctype_base::graph, ch);
	}

	bool isPrint(char ch)
	{
		return ch == ' ' || isGraph(ch);
	}

	bool isLower(char ch)
	{
		return userCharacterTypes().is(std::ctype_base::lower, ch);
	}

	bool isUpper(char ch)
	{
		return userCharacterTypes().is(std::ctype_base::upper, ch);
	}
}
