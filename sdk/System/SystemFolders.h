#pragma once
// Where the running program and the user's folders are. Each is found once
// per process; the views stay valid until the process ends. Paths are in the
// stored form ("\" as separator).

#include "sdk/System/StringView.h"

#include <string>

namespace vl::sys
{
	enum class KnownFolder : unsigned char
	{
		// The XDG documents folder ($XDG_DOCUMENTS_DIR, user-dirs.dirs, else ~/Documents).
		Documents,
		// The per-user configuration folder ($XDG_CONFIG_HOME, else ~/.config).
		RoamingAppData,
	};

	// The folder followed by one "\"; empty when it cannot be found.
	std::u16string getKnownFolderPath(KnownFolder folder);
	WStringView getDocumentsFolder();
	WStringView getRoamingAppDataFolder();

	// The full path of the program's executable file, and its file name.
	WStringView getExecutablePath();
	WStringView getExecutableName();
}
