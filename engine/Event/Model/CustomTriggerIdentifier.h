#pragma once
// A custom trigger of a script class by name and static flag; the name view
// does not own its text.

#include "sdk/System/StringView.h"

#include <cstddef>
#include <functional>

namespace vl::event
{
	struct CustomTriggerIdentifier
	{
		sys::WStringView name;
		bool isStatic = false;

		friend bool operator==(const CustomTriggerIdentifier& a, const CustomTriggerIdentifier& b) noexcept
		{
			return a.name == b.name && a.isStatic == b.isStatic;
		}
	};
}

template <>
struct std::hash<vl::event::CustomTriggerIdentifier>
{
	std::size_t operator()(const vl::event::CustomTriggerIdentifier& identifier) const noexcept;
};
