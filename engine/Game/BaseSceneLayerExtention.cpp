#include "engine/Game/BaseSceneLayerExtention.h"

#include "engine/Game/SceneLayer.h"

namespace vl::game
{
	const Scene& BaseSceneLayerExtention::GetScene() const noexcept
	{
		return m_pLayer->GetScene();
	}

	void BaseSceneLayerExtention::OnSetup(const Game&) {}
}
