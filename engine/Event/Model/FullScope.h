#pragma once
// The key under which script registry entries are filed: a script block's
// name and a scope name inside it. The views own nothing; the registry keeps
// its own copies of the scope names it files. FullScopeResult owns its scope
// name (a member's scope "{class}::{member}" is made on demand).

#include "sdk/System/StringView.h"

#include <cstddef>
#include <cstdint>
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

	// FNV-1a over the view's UTF-16 code units taken as little-endian bytes.
	constexpr std::uint64_t hashScopeText(sys::WStringView text) noexcept
	{
		std::uint64_t hash = 0xCBF29CE484222325ull;
		for (const char16_t unit : text)
		{
			hash = (hash ^ static_cast<std::uint8_t>(unit & 0xFF)) * 0x100000001B3ull;
			hash = (hash ^ static_cast<std::uint8_t>(unit >> 8)) * 0x100000001B3ull;
		}
		return hash;
	}

	// The block name's hash, then the scope name's, each folded into the seed
	// as seed ^= h + 0x9E3779B9 + (seed << 6) + (seed >> 2).
	constexpr std::uint64_t hashFullScope(const FullScope& scope) noexcept
	{
		std::uint64_t seed = 0;
		seed ^= hashScopeText(scope.block) + 0x9E3779B9ull + (seed << 6) + (seed >> 2);
		seed ^= hashScopeText(scope.scope) + 0x9E3779B9ull + (seed << 6) + (seed >> 2);
		return seed;
	}

	// Not noexcept on purpose: the standard hash tables then keep each node's
	// hash, so a lookup does not hash every long scope text of a bucket chain.
	struct FullScopeHash
	{
		std::size_t operator()(const FullScope& scope) const { return static_cast<std::size_t>(hashFullScope(scope)); }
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
