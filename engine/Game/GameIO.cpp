#include "engine/Game/GameIO.h"

#include "engine/Core/ObjectRegistry.h"
#include "engine/Core/VariableBinaryIO.h"
#include "engine/Core/VariableParseContext.h"
#include "engine/Game/BaseGameExtention.h"
#include "engine/Game/ExtentionAttributes.h"
#include "engine/Game/GameContext.h"
#include "engine/Game/GameManager.h"
#include "engine/Game/Log.h"
#include "engine/Game/ProjectFile.h"
#include "engine/Gfx/BlockFiles.h"
#include "engine/System/Compression.h"
#include "engine/System/ModuleLog.h"
#include "engine/YAML/RootDoc.h"
#include "sdk/File/FileException.h"
#include "sdk/File/FileIO.h"
#include "sdk/File/FileStream.h"
#include "sdk/File/FileStreamStore.h"
#include "sdk/File/FileSystem.h"
#include "sdk/File/IntermediateDir.h"
#include "sdk/File/Path.h"
#include "sdk/File/WorkingDirectory.h"
#include "sdk/System/Format.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vl::game
{
	namespace
	{
		using AttributeEntry = GameExtentionDeclaration::EntryType;

		constexpr sys::WStringView DataFolder = u"Game/Data/";

		// Enters the folder for the life of the returned object. A folder that
		// cannot be entered ends the operation: going on elsewhere would read or
		// write the wrong files.
		file::WorkingDirectory enterFolder(sys::WStringView folder)
		{
			file::WorkingDirectory entered(folder, true);
			if (!entered.IsValid())
				throw file::FileException(sys::format("Failed to set current working directory to '{}'.", folder));
			return entered;
		}

		// The same, creating the folder and its missing parents first.
		file::WorkingDirectory enterCreatedFolder(sys::WStringView folder)
		{
			file::ensureAllDirectories(folder);
			return enterFolder(folder);
		}

		// The text of the extension's own file in the working directory: NAME.vyml,
		// else the older NAME.vxm; nothing when neither exists.
		std::optional<std::string> readOwnFile(sys::WStringView name)
		{
			for (const char16_t* extension : {u".vyml", u".vxm"})
			{
				const std::u16string path = name.ToString() + extension;
				if (file::exists(path))
					return file::loadFileToString(path);
			}
			return std::nullopt;
		}

		const yaml::ValueNode& requiredValue(const yaml::MapNode& project, sys::WStringView key, sys::WStringView path)
		{
			const yaml::ValueNode* value = project.GetValueNode(key);
			if (!value)
				throw file::FileException(sys::format("Invalid project file '{}': it has no value \"{}\".", path, key));
			return *value;
		}

		// The project folder of a document or built project file: absolute, with a trailing separator.
		std::u16string projectFolderOf(sys::WStringView path)
		{
			return file::makeFolderPath(file::getAbsolutePath(file::getDirectory(path)));
		}
	}

	sys::Pointer<Game> GameIO::Load(sys::WStringView path, const core::BaseContext& context) const
	{
		auto [document, project, version] = yaml::createRootDocFromFileVersion(path, u"Project", ProjectVersion);
		const std::u16string folder = projectFolderOf(path);
		const file::WorkingDirectory projectFolder = enterFolder(folder);
		sys::BaseModuleLog::SetLogPath(folder);

		std::u16string name = requiredValue(project, u"Name", path).GetValue().ToString();
		// Before version 3 every project used the Documents folder.
		const bool preferGameFolder = version >= 3 && project.GetValue<bool>(u"PreferGameFolderForConfig");
		const yaml::MapNode* extentions = project.GetMapNode(u"Extentions");
		if (!extentions)
			throw file::FileException(sys::format("Invalid project file '{}': it has no map \"Extentions\".", path));

		sys::Pointer<Game> game = sys::makePointer<Game>(std::move(name), folder, preferGameFolder);
		SetupDirs(*game);
		// Version 1 kept the attributes directly in each extension's entry.
		const bool oldFormat = version < 2;
		LoadExtentions(*game, *extentions, true, context, oldFormat);
		LoadExtentions(*game, *extentions, false, context, oldFormat);
		return game;
	}

	sys::Pointer<Game> GameIO::LoadBinary(sys::WStringView path, const core::BaseContext& context) const
	{
		BuiltProjectFile project = readBuiltProjectFile(path);
		const std::u16string folder = projectFolderOf(path);
		sys::Pointer<Game> game = sys::makePointer<Game>(std::move(project.name), folder, project.preferGameFolder);

		// The game's folder, by its absolute path: the same as "Game/" below the
		// working directory that the caller sets, and right even when it does not.
		const file::WorkingDirectory gameFolder = enterFolder(folder + u"Game/");
		// The textures of the "Game" block read their data from this file again after a device reset.
		gfx::registerBlockFile(u"Game", file::getAbsolutePath(u"Data.vpak"));
		try
		{
			file::InFileStreamStore data = sys::Compression::UncompressBinaryFile(u"Data.vpak");
			(void)data.ReadStringView();
			LoadExtentionsBinary(*game, data, true, context);
			LoadExtentionsBinary(*game, data, false, context);
		}
		catch (const file::FileException& error)
		{
			file::rethrowNamingFile(file::getAbsolutePath(u"Data.vpak"), error);
		}
		return game;
	}

	sys::Pointer<Game> GameIO::New(std::u16string name, sys::WStringView path, const core::BaseContext& context) const
	{
		const std::u16string folder = projectFolderOf(path);
		// The intermediate folder is made one level below the project folder, which must exist first.
		file::ensureAllDirectories(folder);
		sys::Pointer<Game> game = sys::makePointer<Game>(std::move(name), folder, false);
		SetupDirs(*game);
		const file::WorkingDirectory projectFolder = enterFolder(folder);
		CreateExtentions(*game, true, context);
		CreateExtentions(*game, false, context);
		const file::WorkingDirectory dataFolder = enterCreatedFolder(DataFolder);
		for (const sys::Pointer<BaseGameExtention>& extention : game->GetExtentions())
		{
			extention->GetDeclaration().SetDefault(*extention);
			extention->OnNew();
		}
		return game;
	}

	void GameIO::Save(const Game& game)
	{
		auto [document, project] = yaml::createRootDocVersion(u"Project", ProjectVersion);
		// Quoted, so that any name reads back as it is.
		project.AddValue(u"Name", game.GetName(), yaml::Quotation::Single);
		project.AddValue(u"PreferGameFolderForConfig", game.PrefersGameFolderForConfig());
		yaml::MapNode& extentions = project.AddMap(u"Extentions");
		{
			const file::WorkingDirectory dataFolder = enterCreatedFolder(game.GetDataDir());
			// By name in UTF-16 code units, whatever the type indices are.
			std::vector<const BaseGameExtention*> sorted;
			sorted.reserve(game.GetExtentions().Size());
			for (const sys::Pointer<BaseGameExtention>& extention : game.GetExtentions())
				sorted.push_back(extention.Get());
			std::stable_sort(sorted.begin(), sorted.end(), [](const BaseGameExtention* a, const BaseGameExtention* b)
				{ return a->GetDeclaration().GetName() < b->GetDeclaration().GetName(); });

			for (const BaseGameExtention* extention : sorted)
			{
				const GameExtentionDeclaration& declaration = extention->GetDeclaration();
				const std::u16string name = declaration.GetName().ToString();
				const std::string text = extention->OnSave();
				if (declaration.SavesFiles())
					file::saveFile(name + u".vyml", text);
				else
				{
					file::remove(name + u".vxm");
					file::remove(name + u".vyml");
				}
				impl::saveAttributes(*extention, declaration, extentions.AddMap(name).AddMap(u"Attributes"));
			}
		}
		// Beside the project's data folder, wherever the caller's working directory is.
		document.SaveFile(game.GetPath().ToString() + game.GetName().ToString() + u".vproject");
	}

	GameIO::CreatedExtentions GameIO::CreateExtentions(Game& game, bool preConstruction, const core::BaseContext& context) const
	{
		Game::Extentions extentions = m_manager.CreateExtentions(context, preConstruction);
		CreatedExtentions created;
		created.Reserve(extentions.Size());
		for (const sys::Pointer<BaseGameExtention>& extention : extentions)
		{
			extention->SetGame(game);
			created.EmplaceBack(extention.Get());
		}
		game.AddExtentions(std::move(extentions));
		// The last pass: the game is complete.
		if (!preConstruction)
			core::ObjectRegistry::SetGame(game);
		return created;
	}

	void GameIO::LoadExtentions(Game& game, const yaml::MapNode& extentions, bool preConstruction, const core::BaseContext& context,
		bool oldFormat) const
	{
		const CreatedExtentions created = CreateExtentions(game, preConstruction, context);
		const file::WorkingDirectory dataFolder = enterCreatedFolder(DataFolder);

		const GameContext gameContext(&context, nullptr);
		const core::VariableParseContext parse(gameContext, core::makeNoneSelfContext());
		for (BaseGameExtention* extention : created)
		{
			const GameExtentionDeclaration& declaration = extention->GetDeclaration();
			const yaml::MapNode* entry = extentions.GetMapNode(declaration.GetName());
			const yaml::MapNode* attributes = entry && !oldFormat ? entry->GetMapNode(u"Attributes") : entry;
			if (entry && !attributes)
				Log::Warning(nullptr, "The project's entry of the extension '{}' has no \"Attributes\"; its settings keep their defaults.",
					declaration.GetName());
			if (attributes)
				impl::loadAttributes(*extention, declaration, *attributes, parse);
			else
				declaration.SetDefault(*extention);
		}

		// Extensions without a file of their own load from an empty text; one
		// whose file is missing starts new at once.
		std::vector<std::pair<BaseGameExtention*, std::string>> loaded;
		loaded.reserve(created.Size());
		for (BaseGameExtention* extention : created)
		{
			const GameExtentionDeclaration& declaration = extention->GetDeclaration();
			if (!declaration.SavesFiles())
				loaded.emplace_back(extention, std::string());
			else if (std::optional<std::string> text = readOwnFile(declaration.GetName()))
				loaded.emplace_back(extention, std::move(*text));
			else
				extention->OnNew();
		}
		for (const auto& [extention, text] : loaded)
			extention->OnPreLoad();
		for (const auto& [extention, text] : loaded)
			extention->OnLoad(text);
	}

	void GameIO::LoadExtentionsBinary(Game& game, file::InFileStream& stream, bool preConstruction, const core::BaseContext& context) const
	{
		const CreatedExtentions created = CreateExtentions(game, preConstruction, context);
		// In a debug stream each extension's part of a pass starts with its name.
		const auto checkName = [&stream](const BaseGameExtention& extention)
		{ stream.ReadCustomValueCheck(extention.GetDeclaration().GetName()); };

		for (BaseGameExtention* extention : created)
		{
			checkName(*extention);
			for (const AttributeEntry& entry : extention->GetDeclaration().GetEntries())
				entry.SetValue(*extention, core::VariableBinaryIO::FromFileBinary(entry.GetTypeId(), stream));
		}
		for (BaseGameExtention* extention : created)
		{
			checkName(*extention);
			extention->OnPreLoadBinary(stream);
		}
		for (BaseGameExtention* extention : created)
		{
			checkName(*extention);
			extention->OnLoadBinary(stream);
		}
		for (BaseGameExtention* extention : created)
		{
			checkName(*extention);
			extention->OnPostLoadBinary(stream);
		}
	}

	void GameIO::SetupDirs(const Game& game)
	{
		std::u16string intermediate = game.GetPath().ToString() + u"Intermediate\\";
		file::createDirectories(intermediate);
		file::setIntermediateDir(std::move(intermediate));
	}
}
