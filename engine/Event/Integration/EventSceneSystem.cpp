#include "engine/Event/Integration/EventSceneSystem.h"

namespace vl::event
{
	void EventSceneSystem::AddInstance(sys::WStringView name, sys::WStringView key, RuntimeInstanceObject& object, bool flag)
	{
		if (key.IsEmpty())
			return;
		SerializedInstance& entry = m_mInstances[key.ToString()];
		entry.name = name.ToString();
		entry.pObject = &object;
		entry.flag = flag;
	}

	void EventSceneSystem::RemoveInstance(sys::WStringView, sys::WStringView key, const RuntimeInstanceObject& object) noexcept
	{
		if (key.IsEmpty())
			return;
		const auto found = m_mInstances.find(key);
		if (found != m_mInstances.end() && found->second.pObject == &object)
			m_mInstances.erase(found);
	}

	const EventSceneSystem::SerializedInstance* EventSceneSystem::FindInstance(sys::WStringView key) const noexcept
	{
		const auto found = m_mInstances.find(key);
		return found == m_mInstances.end() ? nullptr : &found->second;
	}
}
