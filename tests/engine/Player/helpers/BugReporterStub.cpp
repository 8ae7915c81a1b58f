// Stands in for the bug reporter: writes "Reporter.txt" into its working
// folder with that folder on the first line and then its arguments, one a line.

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
	char folder[PATH_MAX];
	if (!::getcwd(folder, sizeof folder))
		return 1;
	{
		std::ofstream out("Reporter.txt.part");
		out << folder << '\n';
		for (int i = 1; i < argc; ++i)
			out << argv[i] << '\n';
	}
	// Renamed when complete, so the test never reads half a file.
	return std::rename("Reporter.txt.part", "Reporter.txt") == 0 ? 0 : 1;
}
