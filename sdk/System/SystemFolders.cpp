#include "sdk/System/SystemFolders.h"

#include "sdk/File/Path.h"
#include "sdk/File/SystemPath.h"
#include "sdk/System/StringConversion.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace vl::sys
{
	namespace
	{
		std::string homeFolder()
		{
			if (const char* home = std::getenv("HOME"); home && *home)
				return home;
			if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
				return entry->pw_dir;
			return {};
		}

		std::string configFolder(const std::string& home)
		{
			if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/')
				return config;
			return home.empty() ? std::string() : home + "/.config";
		}

		// The XDG_DOCUMENTS_DIR line of user-dirs.dirs: a quoted absolute path
		// or one starting with "$HOME/".
		std::string readUserDirsDocuments(const std::string& home, const std::string& config)
		{
			if (config.empty())
				return {};
			std::ifstream file(config + "/user-dirs.dirs");
			std::string line;
			constexpr std::string_view key = "XDG_DOCUMENTS_DIR=\"";
			while (std::getline(file, line))
			{
				if (line.compare(0, key.size(), key) != 0 || line.size() < key.size() + 1 || line.back() != '"')
					continue;
				std::string value = line.substr(key.size(), line.size() - key.size() - 1);
				if (value.compare(0, 6, "$HOME/") == 0)
					return home.empty() ? std::string() : home + value.substr(5);
				return value.front() == '/' ? value : std::string();
			}
			return {};
		}

		std::string findDocuments()
		{
			if (const char* documents = std::getenv("XDG_DOCUMENTS_DIR"); documents && documents[0] == '/')
				return documents;
			const std::string home = homeFolder();
			std::string fromFile = readUserDirsDocuments(home, configFolder(home));
			if (!fromFile.empty())
				return fromFile;
			return home.empty() ? std::string() : home + "/Documents";
		}
	}

	std::u16string getKnownFolderPath(KnownFolder folder)
	{
		const std::string path = folder == KnownFolder::Documents ? findDocuments() : configFolder(homeFolder());
		if (path.empty())
			return {};
		std::u16string result = file::fromSystemPath(path);
		if (result.back() != u'\\')
			result += u'\\';
		return result;
	}

	WStringView getDocumentsFolder()
	{
		static const std::u16string folder = getKnownFolderPath(KnownFolder::Documents);
		return folder;
	}

	WStringView getRoamingAppDataFolder()
	{
		static const std::u16string folder = getKnownFolderPath(KnownFolder::RoamingAppData);
		return folder;
	}

	WStringView getExecutablePath()
	{
		static const std::u16string path = []
		{
			std::error_code ignored;
			return file::fromSystemPath(std::filesystem::read_symlink("/proc/self/exe", ignored).native());
		}();
		return path;
	}

	WStringView getExecutableName()
	{
		return file::getFileName(getExecutablePath());
	}
}
