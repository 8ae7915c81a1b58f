#include "engine/Core/OpenSourceFile.h"

#include "engine/Core/Log.h"
#include "platform/window/Window.h"
#include "sdk/File/SystemPath.h"
#include "sdk/System/CommandLine.h"
#include "sdk/System/Process.h"
#include "sdk/System/StringConversion.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace vl::core
{
	namespace
	{
		const char* editorSetting()
		{
			for (const char* name : {"VISUAL", "EDITOR"})
				if (const char* value = std::getenv(name); value && *value)
					return value;
			return nullptr;
		}

		// A program name without a folder is looked up along PATH, as a shell
		// would; empty when it is nowhere.
		std::string findProgram(const std::string& program)
		{
			if (program.find('/') != std::string::npos)
				return program;
			const char* path = std::getenv("PATH");
			std::string_view folders = path ? path : "";
			while (true)
			{
				const std::size_t end = folders.find(':');
				const std::string_view folder = folders.substr(0, end);
				const std::string candidate = (folder.empty() ? std::string(".") : std::string(folder)) + "/" + program;
				if (::access(candidate.c_str(), X_OK) == 0 && !std::filesystem::is_directory(candidate))
					return candidate;
				if (end == std::string_view::npos)
					return {};
				folders.remove_prefix(end + 1);
			}
		}
	}

	bool openSourceFile(sys::BaseStringView<char> filePath, std::uint32_t line)
	{
		if (filePath.IsEmpty())
			return false;
		const char* setting = editorSetting();
		if (!setting)
		{
			Log::Warning(nullptr, "Cannot open '{}' at line {}: no editor is set (VISUAL or EDITOR).", filePath, line);
			return false;
		}

		// The setting may carry arguments of its own ("code --wait"); it is
		// split into words, never handed to a shell.
		std::vector<std::u16string> words = sys::splitCommandLine(sys::fromUtf8(setting));
		const std::string program = words.empty() ? std::string() : findProgram(sys::toUtf8(words.front()));
		if (program.empty())
		{
			Log::Warning(nullptr, "Cannot open '{}' at line {}: the editor '{}' was not found.", filePath, line, sys::StringView(setting));
			return false;
		}
		std::vector<std::u16string> arguments(words.begin() + 1, words.end());
		arguments.push_back(sys::format(u"+{}", line));
		arguments.push_back(sys::fromUtf8(file::toSystemPath(filePath)));
		if (!sys::runProcess(sys::fromUtf8(program), arguments, {}, false))
			return false;

		platform::minimizeWindow(platform::getActiveWindow());
		return true;
	}
}
