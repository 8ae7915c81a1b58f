#pragma once
// The asset package's registry, storage and reader with the test asset
// types, for the block suites; and a writer of asset files.

#include "TestAssets.h"
#include "tests/support/TestSupport.h"

#include "engine/Asset2/BlockHandler.h"
#include "engine/Asset2/IO.h"
#include "engine/Asset2/Package.h"
#include "engine/Asset2/Registry.h"
#include "engine/Asset2/Storage.h"

#include <filesystem>
#include <string>

namespace vl::test
{
	struct BlockWorld
	{
		BlockWorld() { registerTestAssets(registry); }

		asset2::Package package;
		asset2::Registry& registry = *package.GetContext().registry;
		asset2::Storage& storage = *package.GetContext().storage;
		asset2::IO& io = *package.GetContext().io;
	};

	inline std::u16string wide(const std::filesystem::path& path) { return path.generic_u16string(); }

	// "Asset:" with the tab-indented lines below it.
	inline void writeAssetFile(const std::filesystem::path& file, const std::string& body)
	{
		std::filesystem::create_directories(file.parent_path());
		writeFileBytes(file, "Asset:\n" + body);
	}

	// A note "{name}.note" with its asset file of version 4 in the folder.
	inline void writeNote(const std::filesystem::path& folder, const std::string& name, const std::string& uid, const std::string& text,
		const std::string& extra = "")
	{
		std::filesystem::create_directories(folder);
		writeFileBytes(folder / (name + ".note"), text);
		writeAssetFile(folder / (name + ".vasset2"),
			"\tVersion: 4\n\tUID: " + uid + "\n\tType: TestNote\n\tFile: " + name + ".note\n" + extra);
	}
}
