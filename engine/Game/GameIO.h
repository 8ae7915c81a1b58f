#pragma once
// Loading and saving game projects, in two forms.
//
// Text form (a project under development), in the project folder:
//
//     NAME.vproject        Project:
//                              Version: 3
//                              Name: 'NAME'
//                              PreferGameFolderForConfig: 0
//                              Extentions:
//                                  GameTime:
//                                      Attributes: {TimeStep: 0.033333}
//                                  ...
//     Game/Data/EXT.vyml   the own file of each extension declared SavesFiles
//                          (an older EXT.vxm is read when it is missing)
//
// Only attributes that differ from their defaults are written; entries come
// in name order. Version 1 kept the attributes directly in the entry, and
// before version 3 the project always used the Documents folder.
//
// Built form (a shipped game), written by the build step:
//
//     NAME.vlgame          binary file: a skipped narrow string, the name
//                          (wide string), prefer-game-folder (bool)
//     Game/Data.vpak       compressed binary stream: a skipped narrow string,
//                          then the pre-construction extensions, then the
//                          others, each group in creation order as four
//                          passes over its extensions: the attribute values
//                          (declaration order, typed binary form), then the
//                          data of OnPreLoadBinary, of OnLoadBinary and of
//                          OnPostLoadBinary; in a debug stream each
//                          extension's part of a pass starts with its name as
//                          a custom-stored value.
//
// Every load creates the pre-construction extensions ("Plugins" among them)
// and loads them completely before the other extensions are created, so the
// extension types that plug-ins register take part in the second pass.
// Working-directory changes last for one operation and are undone on every
// exit; a failed load destroys the partly built game.

#include "engine/Game/Game.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <string>

namespace vl::core
{
	struct BaseContext;
}

namespace vl::file
{
	class InFileStream;
	class OutFileStream;
}

namespace vl::yaml
{
	class MapNode;
}

namespace vl::game
{
	class BaseGameExtention;
	class GameManager;

	class GameIO
	{
	public:
		// The newest project document version; older ones are read, newer ones refused.
		static constexpr std::uint8_t ProjectVersion = 3;

		explicit GameIO(GameManager& manager) noexcept : m_manager(manager) {}

		// The text form, from the project document's path.
		sys::Pointer<Game> Load(sys::WStringView path, const core::BaseContext& context) const;
		// The built form, from the path of the built project file; the working
		// directory must be the folder that holds it.
		sys::Pointer<Game> LoadBinary(sys::WStringView path, const core::BaseContext& context) const;
		// A new project with default settings for the document at `path`; its
		// folders are created.
		sys::Pointer<Game> New(std::u16string name, sys::WStringView path, const core::BaseContext& context) const;
		// Writes the text form into the project folder.
		static void Save(const Game& game);

	private:
		using CreatedExtentions = sys::Vector<BaseGameExtention*, std::uint8_t>;

		CreatedExtentions CreateExtentions(Game& game, bool preConstruction, const core::BaseContext& context) const;
		void LoadExtentions(Game& game, const yaml::MapNode& extentions, bool preConstruction, const core::BaseContext& context,
			bool oldFormat) const;
		void LoadExtentionsBinary(Game& game, file::InFileStream& stream, bool preConstruction, const core::BaseContext& context) const;
		static void SetupDirs(const Game& game);

		GameManager& m_manager;
	};
}
