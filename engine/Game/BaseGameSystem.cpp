#include "engine/Game/BaseGameSystem.h"

namespace vl::game
{
	void BaseGameSystem::Uninit() {}

	void BaseGameSystem::End() {}

	void BaseGameSystem::Reset() {}

	void BaseGameSystem::PrepareUpdate(float) {}

	void BaseGameSystem::PreUpdate(float) {}

	void BaseGameSystem::Update(float) {}

	void BaseGameSystem::PostUpdate(float) {}
}
