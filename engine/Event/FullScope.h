#pragma once
// The key under which script registry entries are filed: a script block's
// name and a scope name inside it. The views own nothing; the registry keeps
// its own copies of the scope names it files.

#include "sdk/System/StringView.h"

#include <cstddef>
#include <string>

namespace vl::event
{
	struct FullScope
	{
		sys::WStringView block;
		sys::WStringView scope;

		// "{block}::{scope}"; the global scope prints as "::Global".
		std::u16string ToString() const;

		friend bool operator==(const FullScope& a, const FullScope& b) noexcept { return a.block == b.block && a.scope == b.scope; }
	};

	// The scope of every package's and plug-in's script functions.
	inline constexpr FullScope GLOBAL_SCOPE{u"", u"Global"};

	struct FullScopeHash
	{
		std::size_t operator()(const FullScope& scope) const noexcept
		{
			return sys::hashText(scope.block) * 31u ^ sys::hashText(scope.scope);
		}
	};
}
