#include "sdk/System/ProjectLookup.h"

#include "sdk/File/FileSystem.h"
#include "sdk/File/Path.h"
#include "sdk/System/CommandLine.h"
#include "sdk/System/Registry.h"

#include <cstdint>

namespace vl::sys
{
	std::optional<std::u16string> findProjectFile()
	{
		const CommandLineArguments arguments = getCommandLineArguments();
		if (arguments.Size() != 2)
			return std::nullopt;
		const std::u16string& argument = arguments[1];
		if (argument == u"FROM_SOLUTION")
		{
			// An empty text is what a failed read gives (it has been reported);
			// it names no folder.
			std::u16string folder = getLastBuildFolder();
			if (folder.empty())
				return std::nullopt;
			return folder;
		}

		std::optional<std::u16string> newestFile;
		std::int64_t newestTime = 0;
		for (const WStringView path : file::iterateDirectory(argument, true, u".vlgame"))
		{
			const std::int64_t time = file::getLastWriteTime(path);
			if (time > newestTime)
			{
				newestTime = time;
				newestFile = path.ToString();
			}
		}
		if (!newestFile)
			return std::nullopt;
		return file::getDirectory(*newestFile).ToString();
	}
}
