#pragma once
// Texts for the system's error numbers. Here the system's error numbers are
// the C library's errno values, and their texts come from strerror_r.

#include <cstdint>
#include <string>

namespace vl::sys
{
	// The system's text for an error number, or the number in decimal when the
	// system has none. There is only one message table here (the C library's),
	// so no table or module is chosen.
	std::u16string formatSystemMessage(std::int32_t code);
	std::u16string getErrorText(std::int32_t code);
	// The text of the calling thread's errno; empty when errno is 0. Read it
	// right after the failing call, before anything else can change errno.
	std::u16string getLastErrorText();
	// The narrow form for C library error numbers.
	std::string getErrnoText(int errorNumber);
}
