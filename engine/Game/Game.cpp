#include "engine/Game/Game.h"

#include "engine/Game/BaseGameExtention.h"

#include <algorithm>
#include <utility>

namespace vl::game
{
	Game::Game(std::u16string name) noexcept : m_name(std::move(name)) {}

	Game::~Game()
	{
		for (const sys::Pointer<BaseGameExtention>& extention : m_vExtentions)
			extention->OnUnload();
		m_vExtentions.Clear();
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
