#pragma once
// Where a registry entry was registered: a source text and a number. The
// engine's own registrations record neither (an empty text and 0); the
// fields join the record with the script units, which show registration
// sites. Every native binding is made with a fresh one.

#include <cstdint>
#include <string>

namespace vl::event
{
	struct SourceDefinition
	{
		std::string source;
		std::uint32_t number = 0;
	};

	// The record for the next registry entry.
	inline SourceDefinition recordSourceDefinition()
	{
		return {};
	}
}
