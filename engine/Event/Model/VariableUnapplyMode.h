#pragma once
// What a scoped variable setter does when the scope of its first output
// ends: nothing, put the old value back, or store its "unapply" value.

#include <cstdint>

namespace vl::event
{
	enum class VariableUnapplyMode : std::uint8_t
	{
		None = 0,
		Restore = 1,
		Set = 2,
	};
}
