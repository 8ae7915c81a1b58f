#include "engine/Game/SaveGameExtention.h"

#include "engine/Core/AttributeFunctions.h"
#include "engine/Core/Variable.h"
#include "engine/Game/Game.h"
#include "sdk/File/Path.h"
#include "sdk/System/Pointer.h"

#include <utility>

namespace vl::game
{
	namespace
	{
		using Entry = GameExtentionDeclaration::EntryType;

		// Functions over a member of SaveGameExtention, applied to the extension as its base.
		template <class Policy, class... Args>
		Entry::AttributeTypeParam attribute(core::Variable&& defaultValue, Args... args)
		{
			using Inner = core::AttributeValueFunctions<Policy>;
			return {core::BaseAttributeEntry::TypeParam(std::move(defaultValue)),
				sys::makePointer<core::AttributePolymorphicFunctions<BaseGameExtention, Inner>>(Inner(args...))};
		}
	}

	SaveGameExtention::~SaveGameExtention() = default;

	GameExtentionDeclaration SaveGameExtention::GenerateDeclaration()
	{
		registerSaveVersionTypes();
		using VersionFunctions = core::impl::AttributePointerFunctions<SaveGameExtention, SaveVersion>;
		GameExtentionDeclaration::Entries entries;
		entries.EmplaceBack(u"CurrentVersion",
			attribute<core::impl::AttributePointerDirtyFunctions<SaveGameExtention, SaveVersion>>(
				core::Variable::FromValue(SaveVersion{}), &SaveGameExtention::m_currentVersion, &SaveGameExtention::ResetBuild));
		entries.EmplaceBack(u"MinVersion",
			attribute<VersionFunctions>(core::Variable::FromValue(SaveVersion{}), &SaveGameExtention::m_minVersion));
		entries.EmplaceBack(u"MinSaveVersion",
			attribute<VersionFunctions>(core::Variable::FromValue(SaveVersion{}), &SaveGameExtention::m_minSaveVersion));
		entries.EmplaceBack(u"Build",
			attribute<core::impl::AttributePointerFunctions<SaveGameExtention, std::int32_t>>(
				core::Variable::FromValue(std::int32_t(0)), &SaveGameExtention::m_build));
		entries.EmplaceBack(u"HiddenSaves",
			attribute<core::impl::AttributePointerFunctions<SaveGameExtention, HiddenSaves>>(
				core::Variable::FromValue(HiddenSaves()), &SaveGameExtention::m_vHiddenSaves));
		return GameExtentionDeclaration(u"Save", std::move(entries), false);
	}

	void SaveGameExtention::SetGame(const Game& game)
	{
		m_pGame = &game;
		m_saveDirectoryBase = game.GetConfigPath().ToString();
		m_saveDirectory = file::makeFolderPath(m_saveDirectoryBase, u"Saves");
	}

	sys::WStringView SaveGameExtention::GetSaveDirectory() const
	{
		// The configuration check may move the game's folder after the game took
		// this extension; the saves follow it.
		if (m_pGame && m_pGame->GetConfigPath() != sys::WStringView(m_saveDirectoryBase))
		{
			m_saveDirectoryBase = m_pGame->GetConfigPath().ToString();
			m_saveDirectory = file::makeFolderPath(m_saveDirectoryBase, u"Saves");
		}
		return m_saveDirectory;
	}

	bool SaveGameExtention::IsSaveHidden(sys::WStringView saveName) const noexcept
	{
		for (const core::String& hidden : m_vHiddenSaves)
			if (hidden.ToView() == saveName)
				return true;
		return false;
	}
}
