#pragma once
// The process's command line as a list of arguments.
//
// Programs hand their argc/argv over once, first thing in main:
//
//     vl::sys::setCommandLineArguments(argc, argv);
//
// Without that call the list is read from the system (/proc/self/cmdline).

#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vl::sys
{
	// Entry 0 is the program as it was started, then the arguments in order.
	// The count is one byte: the list keeps (argc modulo 256) entries.
	using CommandLineArguments = Vector<std::u16string, std::uint8_t>;

	void setCommandLineArguments(int argc, const char* const* argv);
	CommandLineArguments getCommandLineArguments();

	// Splits one command-line text into arguments by the rules programs on the
	// other platform apply: blanks and tabs separate arguments; double quotes
	// group, and a doubled quote inside a group is one quote; 2n backslashes
	// before a quote give n backslashes and the quote counts, 2n + 1 give n
	// backslashes and a literal quote; other backslashes are literal.
	std::vector<std::u16string> splitCommandLine(WStringView text);
}
