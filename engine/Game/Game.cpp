#include "engine/Game/Game.h"

#include "engine/Game/BaseGameExtention.h"
#include "sdk/System/SystemFolders.h"

#include <algorithm>
#include <utility>

namespace vl::game
{
	Game::Game(std::u16string name, std::u16string path, bool preferGameFolderForConfig)
		: m_name(std::move(name)), m_path(std::move(path)), m_preferGameFolderForConfig(preferGameFolderForConfig)
	{
		// The Documents folder ends in a separator; it is empty when it cannot be found.
		m_configPath = m_preferGameFolderForConfig ? GetGameConfigDir() : sys::getDocumentsFolder().ToString() + m_name;
	}

	Game::~Game()
	{
		for (const sys::Pointer<BaseGameExtention>& extention : m_vExtentions)
			extention->OnUnload();
		m_vExtentions.Clear();
	}

	BaseGameExtention* Game::FindExtention(std::uint8_t type) const noexcept
	{
		for (const sys::Pointer<BaseGameExtention>& extention : m_vExtentions)
			if (extention->GetDynamicType() == type)
				return extention.Get();
		return nullptr;
	}

	void Game::AddExtentions(Extentions extentions)
	{
		m_vExtentions.Reserve(static_cast<std::size_t>(m_vExtentions.Size()) + extentions.Size());
		for (sys::Pointer<BaseGameExtention>& extention : extentions)
		{
			extention->SetGameOrder(m_vExtentions.Size());
			m_vExtentions.EmplaceBack(std::move(extention));
		}
		std::sort(m_vExtentions.begin(), m_vExtentions.end(),
			[](const sys::Pointer<BaseGameExtention>& a, const sys::Pointer<BaseGameExtention>& b)
			{ return a->GetDynamicType() < b->GetDynamicType(); });
	}
}
