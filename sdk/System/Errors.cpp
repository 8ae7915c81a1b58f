#include "sdk/System/Errors.h"

#include "sdk/System/Format.h"

#include <stdexcept>

namespace vl::sys
{
	void throwOutOfRange(std::uint64_t index, std::uint64_t size)
	{
		throw std::out_of_range(format("Element at index {} was out of range ({}).", index, size));
	}

	void throwCapacityExceeded(std::uint64_t maximum)
	{
		throw std::length_error(format("Container is full: it holds at most {} elements.", maximum));
	}
}
