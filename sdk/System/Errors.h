#pragma once
// Errors raised by the SDK containers.

#include <cstdint>

namespace vl::sys
{
	// Throws std::out_of_range with "Element at index {} was out of range ({})."
	[[noreturn]] void throwOutOfRange(std::uint64_t index, std::uint64_t size);

	// Throws std::length_error when a container would grow past the largest
	// count of its size type.
	[[noreturn]] void throwCapacityExceeded(std::uint64_t maximum);
}
