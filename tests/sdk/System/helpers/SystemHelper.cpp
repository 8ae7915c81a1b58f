// A small program that the SDK system tests start as a child process.
//
//     set-setting SUBKEY NAME VALUE   stores a settings value
//     get-setting SUBKEY NAME         prints a settings value
//     print-lines                     prints two CR LF lines to stdout and one to stderr
//     exit CODE                       ends with the exit code
//     record FILE ARGS...             writes its working folder and arguments to FILE

#include "sdk/System/Registry.h"
#include "sdk/System/StringConversion.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
	using namespace vl::sys;
	if (argc < 2)
		return 2;
	const std::string mode = argv[1];
	if (mode == "set-setting" && argc == 5)
	{
		setSettingsValue(fromUtf8(argv[2]), fromUtf8(argv[3]), fromUtf8(argv[4]));
		return 0;
	}
	if (mode == "get-setting" && argc == 4)
	{
		std::fputs(toUtf8(getSettingsValue(fromUtf8(argv[2]), fromUtf8(argv[3]))).c_str(), stdout);
		return 0;
	}
	if (mode == "print-lines")
	{
		std::fputs("first\r\nsecond\r\n", stdout);
		std::fflush(stdout);
		std::fputs("problem\r\n", stderr);
		return 0;
	}
	if (mode == "exit" && argc == 3)
		return std::atoi(argv[2]);
	if (mode == "record" && argc >= 3)
	{
		// Written beside and renamed, so the reader never sees half a file.
		const std::string target = argv[2];
		{
			std::ofstream out(target + ".part");
			char folder[4096];
			out << (::getcwd(folder, sizeof(folder)) ? folder : "?") << '\n';
			for (int i = 0; i < argc; ++i)
				if (i != 1 && i != 2)
					out << argv[i] << '\n';
		}
		std::rename((target + ".part").c_str(), target.c_str());
		return 0;
	}
	return 2;
}
