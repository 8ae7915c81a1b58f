#pragma once
// The standard out-of-range error of the registries' map lookups.

namespace vl::core::impl
{
	// Throws std::out_of_range("invalid unordered_map<K, T> key").
	[[noreturn]] void throwInvalidMapKey();

	// The value under the key; an absent key throws as throwInvalidMapKey does.
	template <class Map, class Key>
	auto& findOrThrow(Map& map, const Key& key)
	{
		const auto found = map.find(key);
		if (found == map.end())
			throwInvalidMapKey();
		return found->second;
	}
}
