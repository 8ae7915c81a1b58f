#pragma once
// Save states: the whole state of a running game in one YAML document,
//
//     SaveState:
//         Version: 2                  versions 1 and 2 are read
//         Game: 'NAME'                the game that wrote it
//         GameVersion: {...}          the version that wrote it
//         MinVersion: {...}           the oldest version that may read it (not in version 1)
//         Systems:                    one map per game system with a save-state side,
//             Scene: {...}            under the system's declaration name
//
// GameRuntime::SaveState writes such a file and GameRuntime::LoadState reads
// one back; checkSaveStateFile says whether the open game can read a file,
// without loading it. Systems save and load in ascending load priority, in
// the runtime's order where priorities are equal; scene runtimes store their
// scene systems with the same passes.

#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace vl::yaml
{
	class MapNode;
}

namespace vl::game
{
	class Game;
	class ISaveStateIO;
	class SceneRuntime;

	// The root key of the document and the version written.
	inline constexpr sys::WStringView SAVE_STATE_KEY = u"SaveState";
	inline constexpr std::uint8_t SAVE_STATE_VERSION = 2;

	// A system's save-state side and its declaration name, the key of its map.
	using SaveStateIO = std::pair<ISaveStateIO*, sys::WStringView>;
	using SaveStateIOs = sys::Vector<SaveStateIO, std::uint8_t>;

	// Why the document (root map and version) cannot be loaded into the game,
	// or nothing when it can. The first failing test decides: the version,
	// the game's name, the game's oldest loadable version, and (version 2)
	// the oldest game version the save allows.
	std::optional<std::u16string> checkSaveState(const Game& game, const yaml::MapNode& root, std::uint8_t version, sys::WStringView path);
	// The same for a file; read errors pass on.
	std::optional<std::u16string> checkSaveStateFile(const Game& game, sys::WStringView path);

	namespace impl
	{
		// By ascending load priority, keeping the order of equal ones.
		void sortSaveStateIOs(SaveStateIOs& systems);
		// The scene runtime's systems that have a save-state side, sorted.
		SaveStateIOs collectSaveStateIOs(const SceneRuntime& runtime);

		// Each system gets Load with its map under the map's "Systems", or
		// LoadNew when it has none (or no map); then, with postLoad, every
		// system gets PostLoad in the same order.
		void loadSystemStates(const SaveStateIOs& systems, const yaml::MapNode& map, bool postLoad);
		// Adds "Systems" to the map and one map per system that its Save fills.
		void saveSystemStates(const SaveStateIOs& systems, yaml::MapNode& map);
		// What keeps the maps below the map's "Systems" from being loaded:
		// "Systems" that is no map, or the first objection of a system to its
		// map (ISaveStateIO::CheckLoad). Empty when they can be loaded.
		std::string checkSystemStates(const SaveStateIOs& systems, const yaml::MapNode& map);
	}
}
