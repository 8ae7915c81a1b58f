#pragma once
// Which game project a program runs, decided from its one argument.

#include <optional>
#include <string>

namespace vl::sys
{
	// With exactly one argument: "FROM_SOLUTION" gives the last build folder
	// from the settings (no value when none is stored, which is reported);
	// any other argument is a folder searched with its sub-folders for
	// "*.vlgame" files, and the folder of the newest one (by last-write time)
	// is the result. No argument, several arguments or no find: no value.
	// Passes on the filesystem error of a folder that cannot be walked.
	std::optional<std::u16string> findProjectFile();
}
