// Restores the random generator from a state file written by another process
// and writes what it then draws.
//
//     vl_test_random_child STATE_FILE OUT_FILE COUNT
//
// OUT_FILE gets COUNT lines of draws, then one line with the generator's text
// form after those draws. Exit code 0 on success, 2 on bad arguments or files,
// 3 when the state does not load.

#include "engine/System/Random.h"
#include "sdk/System/StringConversion.h"

#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv)
{
	if (argc != 4)
		return 2;
	std::ifstream stateFile(argv[1], std::ios::binary);
	if (!stateFile)
		return 2;
	const std::string state((std::istreambuf_iterator<char>(stateFile)), std::istreambuf_iterator<char>());
	try
	{
		vl::sys::Random::FromString(vl::sys::fromUtf8(state));
	}
	catch (const std::exception&)
	{
		return 3;
	}
	std::ofstream out(argv[2], std::ios::binary);
	const long count = std::strtol(argv[3], nullptr, 10);
	for (long i = 0; i < count; ++i)
		out << vl::sys::Random::Next() << '\n';
	out << vl::sys::toUtf8(vl::sys::Random::ToString()) << '\n';
	return out ? 0 : 2;
}
