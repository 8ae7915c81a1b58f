#include "engine/Game/SaveStateGameSystem.h"

#include "engine/Game/GameRuntime.h"

namespace vl::game
{
	SaveStateGameSystem::Declaration SaveStateGameSystem::GenerateDeclaration()
	{
		return Declaration(u"SaveStates", {});
	}

	void SaveStateGameSystem::PreUpdate(float)
	{
		if (!m_pendingReset)
			return;
		// Taken first: the reset may ask for another one.
		const core::Action<> action = m_pendingReset;
		m_pendingReset.Clear();
		static_cast<const GameRuntime&>(m_context).Reset();
		action();
	}
}
