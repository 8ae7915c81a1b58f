#pragma once
// Hash tables for the large tables of the engine (registries, symbol tables).
// Text keys are looked up by view without building a string.

#include "sdk/System/StringView.h"

#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace vl::sys
{
	// Hashes text keys by their characters, whatever holds them, so a
	// std::u16string key can be found with a view; other keys use std::hash.
	template <class K>
	struct KeyHash : std::hash<K>
	{
	};

	template <class CharT>
	struct TextHash
	{
		using is_transparent = void;
		std::size_t operator()(BaseStringView<CharT> text) const noexcept { return hashText(text); }
		std::size_t operator()(const std::basic_string<CharT>& text) const noexcept { return hashText(BaseStringView<CharT>(text)); }
		std::size_t operator()(const CharT* text) const noexcept { return hashText(BaseStringView<CharT>(text)); }
	};

	template <class CharT>
	struct TextEqual
	{
		using is_transparent = void;
		bool operator()(BaseStringView<CharT> a, BaseStringView<CharT> b) const noexcept { return a == b; }
	};

	template <class CharT>
	struct KeyHash<std::basic_string<CharT>> : TextHash<CharT>
	{
	};

	template <class K>
	struct KeyEqual : std::equal_to<K>
	{
	};

	template <class CharT>
	struct KeyEqual<std::basic_string<CharT>> : TextEqual<CharT>
	{
	};

	template <class K, class V>
	using HashMap = std::unordered_map<K, V, KeyHash<K>, KeyEqual<K>>;

	template <class K>
	using HashSet = std::unordered_set<K, KeyHash<K>, KeyEqual<K>>;
}
