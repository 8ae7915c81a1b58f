#pragma once
// The project's save-game settings ("Save"): the game's version, the oldest
// version whose saves it still loads, the oldest version that may load the
// saves it writes, a build counter and the save names that the save listing
// hides. All of them are declared attributes that the project stores;
// nothing changes them while a game runs.
//
// Assigning "CurrentVersion" through the attribute interface restarts the
// build count at 0. The project loads the attributes in declaration order,
// "CurrentVersion" before "Build", so a loaded project keeps its build number.

#include "engine/Core/String.h"
#include "engine/Game/GameExtention.h"
#include "engine/Game/SaveVersion.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <string>

namespace vl::game
{
	class SaveGameExtention final : public GameAttributeExtention<SaveGameExtention>
	{
	public:
		using HiddenSaves = sys::Vector<core::String, std::uint32_t>;

		SaveGameExtention() noexcept = default;
		SaveGameExtention(const SaveGameExtention&) = default;
		SaveGameExtention(SaveGameExtention&&) noexcept = default;
		SaveGameExtention& operator=(const SaveGameExtention&) = default;
		SaveGameExtention& operator=(SaveGameExtention&&) noexcept = default;
		~SaveGameExtention() override;

		SaveVersion GetCurrentVersion() const noexcept { return m_currentVersion; }
		SaveVersion GetMinVersion() const noexcept { return m_minVersion; }
		SaveVersion GetMinSaveVersion() const noexcept { return m_minSaveVersion; }
		int GetBuild() const noexcept { return m_build; }
		void IncrementBuild() noexcept { ++m_build; }

		// The folder of the save files: the game's configuration folder, "Saves"
		// and a trailing backslash. It follows the configuration folder when the
		// configuration check moves that. The view lives as long as the
		// extension, until the folder moves.
		sys::WStringView GetSaveDirectory() const;

		// Whether the current version's stage is below the given one; the numbers play no part.
		bool IsLesserRelease(ReleaseStage stage) const noexcept { return m_currentVersion.Release < stage; }
		// Exact, case-sensitive comparison with each hidden name.
		bool IsSaveHidden(sys::WStringView saveName) const noexcept;

		static GameExtentionDeclaration GenerateDeclaration();

	private:
		void SetGame(const Game& game) override;
		// The change hook of "CurrentVersion".
		void ResetBuild() noexcept { m_build = 0; }

		SaveVersion m_currentVersion;
		SaveVersion m_minVersion;
		SaveVersion m_minSaveVersion;
		HiddenSaves m_vHiddenSaves;
		// Built from the configuration folder it was made for; both follow the game's.
		mutable std::u16string m_saveDirectory;
		mutable std::u16string m_saveDirectoryBase;
		const Game* m_pGame = nullptr;
		std::int32_t m_build = 0;
	};
}
