#pragma once
// Two bytes naming a built-in trigger: its owner type and its trigger type.
// A non-zero second byte marks a static trigger (one that runs once for the
// class, not for each object).

#include <cstddef>
#include <cstdint>
#include <functional>

namespace vl::event
{
	struct TriggerIdentifier
	{
		std::uint8_t first = 0;
		std::uint8_t second = 0;

		bool IsStatic() const noexcept { return second != 0; }
		friend bool operator==(TriggerIdentifier, TriggerIdentifier) = default;
	};
}

template <>
struct std::hash<vl::event::TriggerIdentifier>
{
	std::size_t operator()(const vl::event::TriggerIdentifier& identifier) const noexcept;
};
