#pragma once
// Entities as text in messages, logs and keys: "Door (12)".

#include "sdk/System/StringView.h"

#include <string>

namespace vl::ecs
{
	class Entity;

	// "<INVALID_ENTITY>" for the unassigned UID, else "{name} ({uid})".
	std::u16string entityToString(const Entity& entity);
	// "(INVALID)" for the unassigned UID, else "({uid})".
	std::u16string entityToUidString(const Entity& entity);
	// The UID alone, in decimal.
	std::u16string entityToLocalKey(const Entity& entity);
	// The text before the first "(", unchanged; the whole text without one.
	sys::WStringView nameFromEntityString(sys::WStringView text) noexcept;
	// The number between the first "(" and its ")"; 0 without one.
	int uidFromEntityString(sys::WStringView text) noexcept;
}
