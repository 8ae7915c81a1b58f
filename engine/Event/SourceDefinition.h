#pragma once
// Where a registry entry was registered. The engine's own registrations
// record nothing; the record's fields join it with the script units, which
// show registration sites. Every native binding is made with a fresh one.

namespace vl::event
{
	struct SourceDefinition
	{
	};

	// The record for the next registry entry.
	inline SourceDefinition recordSourceDefinition() noexcept
	{
		return {};
	}
}
