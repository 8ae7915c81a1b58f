#pragma once
// The game system of save games ("SaveStates"): writes, lists, checks, loads
// and deletes the save-state files (SaveState.h) of the save settings' save
// folder. It keeps no state of its own in save states.
//
// Two forms of a save's name:
//     save name        "Slot1", "Chapter2\Slot1": what scripts and listings
//                      use, without the extension, relative to the save folder
//     full file name   "Slot1.vsave2" (MakeFullSaveName): what every file
//                      operation uses, relative to the save folder
//
// Script loads and game resets wait for the start of the next tick
// (PreUpdate); a save that a script waits for is written at the end of the
// current tick (PostUpdate). LoadDirect and SaveDirect act at once.
//
// Save names come from players: a name that is absolute, rooted or has a
// ".." component is refused (IsSafeSaveName), so that every file a script
// names stays inside the save folder. The full file names of LoadDirect and
// SaveDirect come from engine code and plug-ins and may be absolute.

#include "engine/Core/Delegate.h"
#include "engine/Core/Signal.h"
#include "engine/Event/YieldReturn.h"
#include "engine/Game/GameContext.h"
#include "engine/Game/GameSystem.h"
#include "engine/Game/SaveVersion.h"
#include "sdk/System/Generator.h"
#include "sdk/System/StringView.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vl::game
{
	class SaveGameExtention;

	class SaveStateGameSystem final : public GameSystem<SaveStateGameSystem>
	{
	public:
		// The reason why no save can be made now; empty when one can.
		using SaveCheck = core::Delegate<sys::WStringView>;

		// The save file extension, without its dot.
		static constexpr sys::WStringView SAVE_EXTENSION = u"vsave2";
		// MakeFreeSaveName tries at most this many numbers.
		static constexpr std::uint32_t MAX_FREE_NAME_TRIES = 1000;

		// "SaveStates", without attributes.
		static Declaration GenerateDeclaration();
		// Binds the thirteen save-game script functions under the folder.
		static void OnRegister(sys::WStringView sourcePath);

		// The name unchanged when its last six characters are the extension,
		// else the name, "." and the extension.
		static std::u16string MakeFullSaveName(sys::WStringView name);
		// A relative path that stays inside the save folder: not rooted ("\",
		// "/"), no drive ("C:") and no ".." component.
		static bool IsSafeSaveName(sys::WStringView name) noexcept;

		// Takes the game's save settings.
		void Init(const GameContext& context) override;
		// Creates the save folder (one level: the configuration folder must
		// exist); a failure throws.
		void Start() override;
		// A pending reset (every game system is reset, then its action runs),
		// else a pending script load. Either drops a pending save.
		void PreUpdate(float timeStep) override;
		// Writes a pending save that a script waits for.
		void PostUpdate(float timeStep) override;

		// The save settings' folder, ending in a separator.
		sys::WStringView GetSaveDirectory() const;
		// The save name last written or loaded by a script, without extension.
		sys::WStringView GetLastSave() const noexcept { return m_lastSave; }

		void SetSaveCheck(SaveCheck check) noexcept { m_saveCheck = check; }
		// Empty when no check is installed.
		sys::WStringView CheckCanSave() const { return m_saveCheck.CallSafe(); }
		bool CanSave() const { return CheckCanSave().IsEmpty(); }

		// Loads the save at the next PreUpdate; a later call replaces it. A
		// refused name is logged and ignored.
		void Load(sys::WStringView name);
		// Loads the file (relative to the save folder) now: the game is reset
		// and every system loads its state. False, with the game as it was,
		// when the file is incompatible, cannot be read, or is relative while
		// the save folder cannot be entered; the failure is logged.
		bool LoadDirect(sys::WStringView fileName, bool postLoad) const;
		// Writes the game's state to the file (relative to the save folder,
		// which is created when missing, as is the file's own folder one level
		// below it), then, with `notify`, tells onSaved. Errors propagate.
		void SaveDirect(sys::WStringView fileName, bool notify) const;
		// Deletes the save's file; a missing file is no error. A refused name
		// and file-system errors throw.
		void Delete(sys::WStringView name);
		// The file exists and this game can load it.
		bool Exists(sys::WStringView name) const;
		// Something exists under the save's file name, valid or not.
		bool ExistsFilesystem(sys::WStringView name) const;
		// Why this game cannot load the save; nothing when it can.
		std::optional<std::u16string> IsInvalidSave(sys::WStringView name) const;
		// The save folder holds at least one save this game can load.
		bool HasValidSaves() const;
		// The save names of the valid saves, newest first; at most `maxCount`
		// when it is above 0. The save folder is the working directory while
		// the generator runs.
		sys::Generator<sys::WStringView> ListAllSaves(std::int32_t maxCount) const;
		// The entries of a save menu: the last save (or `newName` when there
		// is none; nothing when it is hidden), the other visible saves newest
		// first, then `newName` until the first page of `perPage` entries is
		// full. With `onlyOnePage` the list ends once a page is full. The
		// view `newName` must outlive the generator.
		sys::Generator<sys::WStringView> ListOutputSaveFiles(std::int32_t perPage, sys::WStringView newName, bool onlyOnePage) const;

		SaveVersion GetCurrentVersion() const noexcept;
		SaveVersion GetMinVersion() const noexcept;
		SaveVersion GetMinSaveVersion() const noexcept;
		// "1.2.3".
		std::u16string GetVersionString() const;
		// "(RELEASE) V1.2.3 Build 45".
		std::u16string GetFullVersionString() const;

		using BaseGameSystem::Reset;
		// Asks for a game reset at the next PreUpdate, after which the action
		// runs; replaces a reset asked for before.
		void Reset(core::Action<> action) noexcept { m_pendingReset = action; }
		bool IsResetPending() const noexcept { return m_pendingReset.IsValid(); }

		// Called with the file name of every save written with notification
		// (the full file name for script saves), in the order added.
		core::Signal<sys::WStringView> onSaved;

	private:
		const GameRuntime& Runtime() const noexcept { return m_context; }
		const Game& GetGame() const noexcept;
		// False, with the refusal logged, for a name IsSafeSaveName refuses.
		static bool CheckSaveName(sys::WStringView name);
		// The name without its extension (the part before the last ".").
		void SetLastSave(sys::WStringView name);
		// Writes the save now with notification and records it as the last
		// save; false, logged, when writing failed.
		bool SaveDirect_Ev(sys::WStringView name);
		// Asks for the save at the end of this tick's update; the script waits
		// until it has been written and gets whether it was.
		event::YieldReturn Save_Ev(sys::WStringView name);
		// Absolute paths of the valid save files directly in the save folder.
		sys::Generator<sys::WStringView> EnumValidSaves() const;
		// The name when no file uses it, else the name with the first free
		// number: trailing digits count on from their value, other names
		// start at 2. Throws when the bound of tries is reached.
		std::u16string MakeFreeSaveName(sys::WStringView name) const;

		SaveCheck m_saveCheck;
		std::u16string m_lastSave;
		std::u16string m_pendingLoad;
		std::u16string m_pendingSave;
		core::Action<> m_pendingReset;
		GameContext m_context;
		// Of the last waiting save: 255 while none has finished since it was
		// asked for, 0 failure, 1 success.
		std::uint8_t m_saveResult = 255;
		const SaveGameExtention* m_pSettings = nullptr;
	};
}
