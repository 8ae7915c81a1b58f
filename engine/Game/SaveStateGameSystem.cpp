#include "engine/Game/SaveStateGameSystem.h"

#include "engine/Event/BytecodeBindEntry.h"
#include "engine/Event/Model/FullScope.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Game/Game.h"
#include "engine/Game/GameRuntime.h"
#include "engine/Game/Log.h"
#include "engine/Game/SaveGameExtention.h"
#include "engine/Game/SaveState.h"
#include "sdk/File/FileSystem.h"
#include "sdk/File/Path.h"
#include "sdk/File/WorkingDirectory.h"
#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace vl::game
{
	namespace
	{
		// The longest digit run that still counts on: below 10^18, so that
		// counting on by the bound of tries cannot overflow.
		constexpr std::size_t MAX_COUNTER_DIGITS = 18;

		bool isSeparator(char16_t ch) noexcept
		{
			return ch == u'\\' || ch == u'/';
		}

		// The position of the last "\" or "/", or npos.
		std::size_t findLastSeparator(sys::WStringView path) noexcept
		{
			for (std::size_t i = path.Size(); i > 0; --i)
				if (isSeparator(path[i - 1]))
					return i - 1;
			return sys::WStringView::npos;
		}

		// Starts with a separator or a drive ("C:").
		bool isRooted(sys::WStringView path) noexcept
		{
			return (!path.IsEmpty() && isSeparator(path[0])) || (path.Size() >= 2 && path[1] == u':');
		}

		std::string refusedNameMessage(sys::WStringView name)
		{
			return sys::format("Refused save name '{}': a save name must stay inside the save folder.", name);
		}

		// The check of checkSaveStateFile, with a file that cannot be read or
		// parsed counting as one this game cannot load.
		std::optional<std::u16string> checkSaveFile(const Game& game, sys::WStringView path)
		{
			try
			{
				return checkSaveStateFile(game, path);
			}
			catch (const VLRuntimeError& error)
			{
				return sys::fromUtf8(error.what());
			}
		}

		// The save folder as the working directory, not created; a failed
		// change is logged and leaves the object invalid.
		file::WorkingDirectory enterSaveFolder(sys::WStringView folder)
		{
			return file::WorkingDirectory(folder, false, false);
		}

		sys::WStringView stageWord(ReleaseStage stage) noexcept
		{
			switch (stage)
			{
			case ReleaseStage::Alpha:
				return u"ALPHA";
			case ReleaseStage::Beta:
				return u"BETA";
			case ReleaseStage::Demo:
				return u"DEMO";
			default:
				return u"RELEASE";
			}
		}
	}

	SaveStateGameSystem::Declaration SaveStateGameSystem::GenerateDeclaration()
	{
		return Declaration(u"SaveStates", {});
	}

	void SaveStateGameSystem::OnRegister(sys::WStringView sourcePath)
	{
		using event::makeBindEntry;
		using System = SaveStateGameSystem;
		const auto bind = [sourcePath](sys::SharedPtr<event::RegistryEntry>&& entry)
		{ event::registerEntry(event::GLOBAL_SCOPE, std::move(entry), sourcePath); };

		bind(makeBindEntry<false>(&System::Load, u"LoadGame(file*)"));
		bind(event::makeYieldBindEntry<bool>(&System::Save_Ev, u"success SaveGame(file*)"));
		bind(makeBindEntry<false>(&System::SaveDirect_Ev, u"success SaveGameDirect(file*)"));
		bind(makeBindEntry<false>(&System::Delete, u"DeleteSave(file*)"));
		bind(makeBindEntry<true>(&System::Exists, u"exists SaveExists(file*)"));
		bind(makeBindEntry<true>(&System::ExistsFilesystem, u"exists SaveExistsFilesystem(file*)"));
		bind(makeBindEntry<true>(&System::ListAllSaves, u"files ListSaveFiles(maxNumber=-1)"));
		bind(makeBindEntry<true>(&System::HasValidSaves, u"HasValidSaves"));
		bind(makeBindEntry<true>(&System::ListOutputSaveFiles, u"files ListOutputSaveFiles(perPage, new*, onlyOnePage)"));
		// The script's version text is the full one, with stage and build.
		bind(makeBindEntry<true>(&System::GetFullVersionString, u"version GetVersionString"));
		bind(makeBindEntry<true>(&System::GetCurrentVersion, u"version GetCurrentVersion"));
		bind(makeBindEntry<true>(&System::CanSave, u"CanSave"));
		bind(makeBindEntry<true>(&System::MakeFreeSaveName, u"name MakeFreeSaveName(name*)"));
	}

	std::u16string SaveStateGameSystem::MakeFullSaveName(sys::WStringView name)
	{
		if (name.EndsWith(SAVE_EXTENSION))
			return name.ToString();
		return sys::format(u"{}.{}", name, SAVE_EXTENSION);
	}

	bool SaveStateGameSystem::IsSafeSaveName(sys::WStringView name) noexcept
	{
		if (isRooted(name))
			return false;
		std::size_t start = 0;
		while (start <= name.Size())
		{
			std::size_t end = start;
			while (end < name.Size() && !isSeparator(name[end]))
				++end;
			if (name.SubView(start, end - start) == sys::WStringView(u".."))
				return false;
			start = end + 1;
		}
		return true;
	}

	bool SaveStateGameSystem::CheckSaveName(sys::WStringView name)
	{
		if (IsSafeSaveName(name))
			return true;
		Log::Error(nullptr, "{}", refusedNameMessage(name));
		return false;
	}

	void SaveStateGameSystem::Init(const GameContext& context)
	{
		m_context = context;
		m_pSettings = &SaveGameExtention::Get(Runtime().GetGame());
	}

	void SaveStateGameSystem::Start()
	{
		file::createDirectory(GetSaveDirectory());
	}

	void SaveStateGameSystem::PreUpdate(float)
	{
		if (m_pendingReset)
		{
			// Taken first: the reset may ask for another one.
			const core::Action<> action = m_pendingReset;
			m_pendingReset.Clear();
			Runtime().Reset();
			action();
			m_pendingSave.clear();
		}
		else if (!m_pendingLoad.empty())
		{
			m_pendingSave.clear();
			// A save that could not be loaded is no save the game continues from.
			if (LoadDirect(m_pendingLoad, true))
				SetLastSave(m_pendingLoad);
		}
		m_pendingLoad.clear();
	}

	void SaveStateGameSystem::PostUpdate(float)
	{
		if (m_pendingSave.empty())
			return;
		const std::u16string name = std::exchange(m_pendingSave, {});
		m_saveResult = SaveDirect_Ev(name) ? 1 : 0;
	}

	sys::WStringView SaveStateGameSystem::GetSaveDirectory() const
	{
		return m_pSettings->GetSaveDirectory();
	}

	const Game& SaveStateGameSystem::GetGame() const noexcept
	{
		return Runtime().GetGame();
	}

	void SaveStateGameSystem::SetLastSave(sys::WStringView name)
	{
		const std::size_t dot = name.FindLast(u'.');
		m_lastSave = (dot == sys::WStringView::npos ? name : name.SubView(0, dot)).ToString();
	}

	void SaveStateGameSystem::Load(sys::WStringView name)
	{
		if (CheckSaveName(name))
			m_pendingLoad = MakeFullSaveName(name);
	}

	bool SaveStateGameSystem::LoadDirect(sys::WStringView fileName, bool postLoad) const
	{
		Log::Info(nullptr, "Attempting to load save-game from file '{}'", fileName);
		const file::WorkingDirectory folder = enterSaveFolder(GetSaveDirectory());
		// A relative name would otherwise be read from whatever folder is current.
		if (!folder.IsValid() && !isRooted(fileName))
		{
			Log::Error(nullptr, "Failed to load savegame '{}': the save folder '{}' cannot be entered.", fileName, GetSaveDirectory());
			return false;
		}
		try
		{
			return Runtime().LoadState(fileName, true, postLoad);
		}
		catch (const VLRuntimeError& error)
		{
			Log::Error(nullptr, "Failed to load savegame '{}': {}", fileName, error.what());
			return false;
		}
	}

	void SaveStateGameSystem::SaveDirect(sys::WStringView fileName, bool notify) const
	{
		const file::WorkingDirectory folder(GetSaveDirectory());
		if (const std::size_t separator = findLastSeparator(fileName); separator != sys::WStringView::npos && separator > 0)
			file::createDirectories(fileName.SubView(0, separator));
		Runtime().SaveState(fileName);
		if (notify)
			onSaved(fileName);
	}

	bool SaveStateGameSystem::SaveDirect_Ev(sys::WStringView name)
	{
		if (!CheckSaveName(name))
			return false;
		const std::u16string fileName = MakeFullSaveName(name);
		try
		{
			SaveDirect(fileName, true);
		}
		catch (const std::exception& error)
		{
			Log::Error(nullptr, "Failed to store save in file '{}': {}", fileName, error.what());
			return false;
		}
		SetLastSave(fileName);
		return true;
	}

	event::YieldReturn SaveStateGameSystem::Save_Ev(sys::WStringView name)
	{
		if (!CheckSaveName(name))
			return event::YieldReturn::Make(
				[](event::YieldOutputs outputs)
				{
					if (!outputs.IsEmpty())
						outputs[0] = core::Variable::FromValue(false);
					return true;
				});
		// A second request in the same tick replaces the file; both requesters
		// wait for the same outcome.
		m_saveResult = 255;
		m_pendingSave = MakeFullSaveName(name);
		return event::YieldReturn::Make(
			[this](event::YieldOutputs outputs)
			{
				if (m_saveResult == 255)
					return false;
				if (!outputs.IsEmpty())
					outputs[0] = core::Variable::FromValue(m_saveResult == 1);
				return true;
			});
	}

	void SaveStateGameSystem::Delete(sys::WStringView name)
	{
		if (!CheckSaveName(name))
			throw VLRuntimeError(refusedNameMessage(name));
		const file::WorkingDirectory folder(GetSaveDirectory());
		file::remove(MakeFullSaveName(name));
	}

	bool SaveStateGameSystem::ExistsFilesystem(sys::WStringView name) const
	{
		if (!CheckSaveName(name))
			return false;
		const file::WorkingDirectory folder = enterSaveFolder(GetSaveDirectory());
		return folder.IsValid() && file::exists(MakeFullSaveName(name));
	}

	bool SaveStateGameSystem::Exists(sys::WStringView name) const
	{
		if (!CheckSaveName(name))
			return false;
		const file::WorkingDirectory folder = enterSaveFolder(GetSaveDirectory());
		if (!folder.IsValid())
			return false;
		const std::u16string fileName = MakeFullSaveName(name);
		return file::exists(fileName) && !checkSaveFile(GetGame(), fileName);
	}

	std::optional<std::u16string> SaveStateGameSystem::IsInvalidSave(sys::WStringView name) const
	{
		if (!IsSafeSaveName(name))
			return sys::fromUtf8(refusedNameMessage(name));
		const file::WorkingDirectory folder = enterSaveFolder(GetSaveDirectory());
		if (!folder.IsValid())
			return sys::format(u"Failed to enter the save folder '{}'.", GetSaveDirectory());
		return checkSaveFile(GetGame(), MakeFullSaveName(name));
	}

	sys::Generator<sys::WStringView> SaveStateGameSystem::EnumValidSaves() const
	{
		const std::u16string folder = GetSaveDirectory().ToString();
		if (!file::isDirectory(folder))
			co_return;
		for (const sys::WStringView path : file::iterateDirectory(folder, false, SAVE_EXTENSION))
			if (!checkSaveFile(GetGame(), path))
				co_yield path;
	}

	bool SaveStateGameSystem::HasValidSaves() const
	{
		for ([[maybe_unused]] const sys::WStringView path : EnumValidSaves())
			return true;
		return false;
	}

	sys::Generator<sys::WStringView> SaveStateGameSystem::ListAllSaves(std::int32_t maxCount) const
	{
		const file::WorkingDirectory folder = enterSaveFolder(GetSaveDirectory());
		if (!folder.IsValid())
			co_return;

		struct Record
		{
			std::int64_t time;
			std::u16string name;
		};
		std::vector<Record> records;
		for (const sys::WStringView path : EnumValidSaves())
			records.push_back({file::getLastWriteTime(path), file::getFileName(file::removeExtension(path)).ToString()});
		std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.time > b.time; });
		if (maxCount > 0 && static_cast<std::size_t>(maxCount) < records.size())
			records.resize(static_cast<std::size_t>(maxCount));

		for (const Record& record : records)
			co_yield sys::WStringView(record.name);
	}

	sys::Generator<sys::WStringView> SaveStateGameSystem::ListOutputSaveFiles(std::int32_t perPage, sys::WStringView newName, bool onlyOnePage) const
	{
		// Copied: the generator runs lazily, and a save between two steps
		// would change the member.
		const std::u16string lastSave = m_lastSave;
		if (lastSave.empty())
			co_yield newName;
		else if (!m_pSettings->IsSaveHidden(lastSave))
			co_yield sys::WStringView(lastSave);
		// The first entry takes its place on the page even when it is hidden.
		std::int64_t count = 1;

		for (const sys::WStringView save : ListAllSaves(-1))
		{
			if (save == sys::WStringView(lastSave) || m_pSettings->IsSaveHidden(save))
				continue;
			++count;
			co_yield save;
			if (onlyOnePage && count >= perPage)
				co_return;
		}
		for (; count < perPage; ++count)
			co_yield newName;
	}

	std::u16string SaveStateGameSystem::MakeFreeSaveName(sys::WStringView name) const
	{
		if (!IsSafeSaveName(name))
			throw VLRuntimeError(refusedNameMessage(name));
		if (!ExistsFilesystem(name))
			return name.ToString();

		// Trailing digits after at least one other character count on from
		// their value; any other name starts at 2.
		std::size_t digits = name.Size();
		while (digits > 0 && name[digits - 1] >= u'0' && name[digits - 1] <= u'9')
			--digits;
		sys::WStringView base = name;
		std::uint64_t counter = 2;
		if (digits > 0 && digits < name.Size() && name.Size() - digits <= MAX_COUNTER_DIGITS)
		{
			base = name.SubView(0, digits);
			counter = 0;
			for (std::size_t i = digits; i < name.Size(); ++i)
				counter = counter * 10 + static_cast<std::uint64_t>(name[i] - u'0');
			++counter;
		}

		for (std::uint32_t tries = 0; tries < MAX_FREE_NAME_TRIES; ++tries, ++counter)
		{
			std::u16string candidate = sys::format(u"{}{}", base, counter);
			if (!ExistsFilesystem(candidate))
				return candidate;
		}
		throw VLRuntimeError(sys::format("Failed to find a free save name for '{}': the next {} numbers are taken.", name, MAX_FREE_NAME_TRIES));
	}

	SaveVersion SaveStateGameSystem::GetCurrentVersion() const noexcept
	{
		return m_pSettings->GetCurrentVersion();
	}

	SaveVersion SaveStateGameSystem::GetMinVersion() const noexcept
	{
		return m_pSettings->GetMinVersion();
	}

	SaveVersion SaveStateGameSystem::GetMinSaveVersion() const noexcept
	{
		return m_pSettings->GetMinSaveVersion();
	}

	std::u16string SaveStateGameSystem::GetVersionString() const
	{
		return getSaveVersionString(GetCurrentVersion());
	}

	std::u16string SaveStateGameSystem::GetFullVersionString() const
	{
		return sys::format(u"({}) V{} Build {}", stageWord(GetCurrentVersion().Release), GetVersionString(), m_pSettings->GetBuild());
	}
}
