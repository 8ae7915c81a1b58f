#pragma once
// The key under which script registry entries are filed: a script block's
// name and a scope name inside it. The views own nothing; the registry keeps
// its own copies of the scope names it files. FullScopeResult owns its scope
// name (a member's scope "{class}::{member}" is made on demand).

#include "sdk/System/StringView.h"

#include <cstddef>
#include <string>
#include <utility>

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

	// Not noexcept on purpose: the standard hash tables then keep each node's
	// hash, so a lookup does not hash every long scope text of a bucket chain.
	struct FullScopeHash
	{
		std::size_t operator()(const FullScope& scope) const
		{
			return sys::hashText(scope.block) * 31u ^ sys::hashText(scope.scope);
		}
	};

	class FullScopeResult
	{
	public:
		FullScopeResult() noexcept = default;
		FullScopeResult(sys::WStringView block, std::u16string scope) noexcept : m_block(block), m_scope(std::move(scope)) {}

		sys::WStringView GetBlock() const noexcept { return m_block; }
		sys::WStringView GetScope() const noexcept { return m_scope; }
		// Valid only while this result lives.
		FullScope GetValue() const noexcept { return FullScope{m_block, m_scope}; }
		operator FullScope() const noexcept { return GetValue(); }
		bool IsValid() const noexcept { return !m_scope.empty(); }

	private:
		sys::WStringView m_block;
		std::u16string m_scope;
	};
}
