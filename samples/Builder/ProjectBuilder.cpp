#include "samples/Builder/ProjectBuilder.h"

#include "engine/Core/BaseContext.h"
#include "engine/Core/BuildTarget.h"
#include "engine/Core/Variable.h"
#include "engine/Core/VariableBinaryIO.h"
#include "engine/Event/Bytecode/BytecodeStream.h"
#include "engine/Event/Bytecode/IntermediateEntryFrame.h"
#include "engine/Event/Integration/GameExtension.h"
#include "engine/Game/BaseGameExtention.h"
#include "engine/Game/Context.h"
#include "engine/Game/Game.h"
#include "engine/Game/GameIO.h"
#include "engine/Game/GameManager.h"
#include "engine/Game/SceneGameExtention.h"
#include "engine/Game/SceneManager.h"
#include "engine/Game/SceneStorage.h"
#include "samples/Builder/SceneBuilder.h"
#include "samples/Builder/ScriptBlockBuilder.h"
#include "engine/System/Compression.h"
#include "sdk/File/FileException.h"
#include "sdk/File/FileStream.h"
#include "sdk/File/FileStreamStore.h"
#include "sdk/File/FileSystem.h"
#include "sdk/File/WorkingDirectory.h"
#include "sdk/System/Format.h"

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

namespace vl::sample
{
	namespace
	{
		// What the reader skips at the start of both files.
		constexpr const char* BuildNote = "Corvalane sample build";

		using ExtentionList = std::vector<const game::BaseGameExtention*>;

		// The four passes over one creation group. The scene settings leave
		// their data to the build step (the list of the project's scenes), and
		// the script extension its block (with the game's compiled scripts).
		void writeGroup(std::span<const game::BaseGameExtention* const> group, const core::BaseContext& context, file::OutFileStream& stream)
		{
			const core::BuildTarget target{};
			const auto writeName = [&stream](const game::BaseGameExtention& extention)
			{ stream.WriteCustomValueCheck(extention.GetDeclaration().GetName()); };

			for (const game::BaseGameExtention* extention : group)
			{
				writeName(*extention);
				for (const auto& entry : extention->GetDeclaration().GetEntries())
					core::VariableBinaryIO::ToFileBinary(entry.GetValue(*extention), stream, false);
			}
			for (const game::BaseGameExtention* extention : group)
			{
				writeName(*extention);
				if (const auto* scenes = dynamic_cast<const game::SceneGameExtention*>(extention))
					writeSceneList(*scenes, context, stream);
				extention->OnPreSaveBinary(stream, target);
			}
			for (const game::BaseGameExtention* extention : group)
			{
				writeName(*extention);
				extention->OnSaveBinary(stream, target);
			}
			for (const game::BaseGameExtention* extention : group)
			{
				writeName(*extention);
				if (const auto* scripts = dynamic_cast<const event::GameExtension*>(extention))
					writeGameScriptBlock(stream, *scripts);
				extention->OnPostSaveBinary(stream, target);
			}
		}

		file::WorkingDirectory enterFolder(sys::WStringView folder)
		{
			file::WorkingDirectory entered(folder, true);
			if (!entered.IsValid())
				throw file::FileException(sys::format("Failed to set current working directory to '{}'.", folder));
			return entered;
		}
	}

	std::u16string buildProject(sys::WStringView projectFolder, const core::BaseContext& context, bool debug)
	{
		const std::optional<std::u16string> document = file::findFirstFile(projectFolder, false, u"vproject");
		if (!document)
			throw file::FileException(sys::format("No project document (.vproject) in '{}'.", projectFolder));
		const sys::Pointer<game::Game> game = game::GameIO(context.game->gameManager).Load(*document, context);
		// A reference to a scene that is not loaded counts as invalid and is
		// refused by the writer: every scene stays loaded while the data is written.
		for (const auto& [uid, scene] : context.game->sceneStorage)
			context.game->sceneManager.LoadScene(*scene, *game, context);
		return writeBuiltGame(*game, context, debug);
	}

	std::u16string writeBuiltGame(const game::Game& game, const core::BaseContext& context, bool debug)
	{
		const game::GameManager& manager = context.game->gameManager;
		// Creation order: the pre-construction extensions were created first.
		ExtentionList extentions;
		for (const sys::Pointer<game::BaseGameExtention>& extention : game.GetExtentions())
			extentions.push_back(extention.Get());
		std::sort(extentions.begin(), extentions.end(), [](const game::BaseGameExtention* a, const game::BaseGameExtention* b)
			{ return a->GetGameOrder() < b->GetGameOrder(); });
		const std::size_t preConstruction = std::min<std::size_t>(manager.GetNumPreConstructionExtentions(), extentions.size());

		// Every part is built before anything is written, so that a refused
		// part (a block with dirty assets) leaves the built game as it was.
		file::OutFileStreamStoreMemory data(debug);
		{
			// The plug-ins write their data files into "Plugins" below the game's folder.
			const file::WorkingDirectory gameFolder = enterFolder(game.GetPath().ToString() + u"Game/");
			data.WriteString(BuildNote);
			writeGroup(std::span(extentions).first(preConstruction), context, data);
			writeGroup(std::span(extentions).subspan(preConstruction), context, data);
		}
		const std::u16string scenesFolder = game.GetPath().ToString() + u"Game/Scenes/";
		std::vector<ScenePackage> scenes = buildScenePackages(game, context, scenesFolder, debug);
		{
			const file::WorkingDirectory gameFolder = enterFolder(game.GetPath().ToString() + u"Game/");
			sys::Compression::Compress(data, u"Data.vpak");
		}
		writeScenePackages(scenes, scenesFolder);

		const std::u16string projectFile = game.GetPath().ToString() + game.GetName().ToString() + u".vlgame";
		file::OutFileStreamStoreFile project(projectFile, debug);
		project.WriteString(BuildNote);
		project.WriteWideStringView(game.GetName());
		project.WriteBool(game.PrefersGameFolderForConfig());
		project.Close();
		return projectFile;
	}
}
