#pragma once
// A game project: its name, its folder, its configuration folder and one
// instance of every registered game extension, kept in the order of the
// extensions' type indices so that the extension of type index i stands at
// position i once every creation pass has added its extensions.
//
// Folders (plain concatenation onto the project folder, which ends in a
// separator): the extensions' own files in "Game/Data/", the game's own
// configuration folder "Saved", the intermediate folder "Intermediate\".
// The configuration folder (settings, input configuration, save games) is
// the game's "Saved" folder when the project prefers it, else the user's
// Documents folder followed by the game's name; CheckConfigDirectory may
// move it to "Saved" when the Documents folder cannot be used.

#include "sdk/System/ArrayView.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <string>
#include <utility>

namespace vl::game
{
	class BaseGameExtention;

	class Game
	{
	public:
		using Extentions = sys::Vector<sys::Pointer<BaseGameExtention>, std::uint8_t>;

		// `path` is the project folder, absolute and ending in a separator.
		explicit Game(std::u16string name, std::u16string path = {}, bool preferGameFolderForConfig = false);
		Game(const Game&) = delete;
		Game& operator=(const Game&) = delete;
		// Calls OnUnload on every extension in list order, then destroys them
		// from the last to the first.
		~Game();

		sys::WStringView GetName() const noexcept { return m_name; }
		sys::WStringView GetPath() const noexcept { return m_path; }
		// No trailing separator.
		sys::WStringView GetConfigPath() const noexcept { return m_configPath; }
		// The folder of the extensions' own files, ending in a separator.
		std::u16string GetDataDir() const { return m_path + u"Game/Data/"; }
		// The game's own configuration folder, used when the project prefers it
		// or the Documents folder cannot be used.
		std::u16string GetGameConfigDir() const { return m_path + u"Saved"; }

		bool PrefersGameFolderForConfig() const noexcept { return m_preferGameFolderForConfig; }
		// Changes the flag only: the configuration folder follows it when the
		// saved project is loaded again.
		void SetPreferGameFolderForConfig(bool prefer) noexcept { m_preferGameFolderForConfig = prefer; }

		// Takes the extensions over: each gets its game order (the number of
		// extensions the game held before it), then the whole list is sorted
		// by type index.
		void AddExtentions(Extentions extentions);
		sys::ArrayView<const sys::Pointer<BaseGameExtention>, std::uint8_t> GetExtentions() const noexcept { return m_vExtentions; }
		// The extension of that type, searched rather than indexed: a game made
		// without it has another type, or none, at the index. Null when absent.
		BaseGameExtention* FindExtention(std::uint8_t type) const noexcept;

		// Makes sure the configuration folder can be written, falling back from
		// the Documents folder to the game's own folder (see the definition).
		// Called once per game runtime start, before any game system starts.
		// Throws when no folder can be used.
		void CheckConfigDirectory() const;

	private:
		Extentions m_vExtentions;
		std::u16string m_name;
		std::u16string m_path;
		// Settled by CheckConfigDirectory, which a running game (holding the
		// game as const) calls when it starts.
		mutable std::u16string m_configPath;
		bool m_preferGameFolderForConfig;
	};
}
