#pragma once
// The engine's base error classes. Their message is a narrow (UTF-8) text,
// which what() returns.

#include <stdexcept>
#include <string>

namespace vl
{
	// A failure at run time: bad files, failed system calls, broken data.
	class VLRuntimeError : public std::runtime_error
	{
	public:
		using std::runtime_error::runtime_error;
	};

	// A build step refused what it was to write (an invalid reference or
	// value in the data of a built game).
	class VLBuildError : public VLRuntimeError
	{
	public:
		using VLRuntimeError::VLRuntimeError;
	};
}
