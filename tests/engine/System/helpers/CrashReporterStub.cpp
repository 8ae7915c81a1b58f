// Stands in for the crash reporter: writes its working folder and its
// arguments, one a line, to the file named by $VL_TEST_REPORTER_OUT.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
	const char* target = std::getenv("VL_TEST_REPORTER_OUT");
	if (!target)
		return 1;
	const std::string part = std::string(target) + ".part";
	{
		std::ofstream out(part);
		for (int i = 1; i < argc; ++i)
			out << argv[i] << '\n';
	}
	// Renamed when complete, so the test never reads half a file.
	return std::rename(part.c_str(), target) == 0 ? 0 : 1;
}
