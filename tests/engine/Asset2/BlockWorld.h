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
#include "engine/Core/BaseContext.h"
#include "engine/Core/Context.h"
#include "engine/Core/EngineIO.h"
#include "engine/Core/ModuleManager.h"
#include "engine/Game/Context.h"
#include "engine/Game/GameManager.h"
#include "engine/Game/SceneIO.h"
#include "engine/Game/SceneManager.h"
#include "engine/Game/SceneStorage.h"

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

	// An engine's context as far as the asset extensions reach: the asset
	// package, the module manager, the game and scene machinery and the
	// engine data reader, with the asset package's extensions added.
	struct EngineWorld
	{
		EngineWorld()
		{
			registerTestAssets(*package.GetContext().registry);
			core.moduleManager = &moduleManager;
			context.core = &core;
			context.game = &game;
			context.asset2 = &package.GetContext();
			context.engineIO = &engineIO;
			package.OnAddExtentions(context);
		}

		asset2::Package package;
		asset2::IO& io = *package.GetContext().io;
		asset2::Storage& storage = *package.GetContext().storage;
		core::ModuleManager moduleManager;
		core::Context core;
		game::SceneStorage sceneStorage;
		game::SceneManager sceneManager;
		game::SceneIO sceneIO{sceneManager, sceneStorage};
		game::GameManager gameManager;
		game::Context game{sceneStorage, sceneManager, sceneIO, gameManager};
		core::BaseContext context;
		// Last: its extensions hold the reader.
		core::EngineIO engineIO;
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
