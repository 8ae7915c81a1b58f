#pragma once
// The standard out-of-range error of the registries' map lookups.

namespace vl::core::impl
{
	// Throws std::out_of_range("invalid unordered_map<K, T> key").
	[[noreturn]] void throwInvalidMapKey();
}
