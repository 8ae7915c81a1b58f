#pragma once
// The type information of a script class that type tests and casts compare
// against: its class path (depth, then the class indices from the root) and
// its name. A value of path O satisfies a target of path T when both are the
// same record or T is less deep and O's path begins with T's.

#include "sdk/System/StringView.h"

#include <cstdint>
#include <string>

namespace vl::event
{
	struct TypeInfoData
	{
		// Generated code compares this address first; it must stay the first member.
		const std::uint8_t* classPath = nullptr;
		std::u16string name;

		static bool IsCompatible(const std::uint8_t* valuePath, const std::uint8_t* targetPath) noexcept
		{
			if (valuePath == targetPath)
				return true;
			if (!valuePath || !targetPath || targetPath[0] >= valuePath[0])
				return false;
			for (std::uint8_t i = 1; i <= targetPath[0]; ++i)
				if (valuePath[i] != targetPath[i])
					return false;
			return true;
		}
	};
}
