#include "engine/Entity/Data/BaseComponentPool.h"

#include "engine/Entity/Data/ComponentRegistry.h"
#include "engine/Entity/Log.h"
#include "engine/Entity/Runtime/EntityString.h"
#include "engine/Event/Runtime/NullRefException.h"
#include "sdk/System/Format.h"

namespace vl::ecs
{
	BaseComponentPool& BaseComponentPool::operator=(const BaseComponentPool& other)
	{
		m_changeAction = other.m_changeAction;
		m_vParentUIDs = other.m_vParentUIDs;
		return *this;
	}

	void BaseComponentPool::Clear()
	{
		m_vParentUIDs.Clear();
		ClearComponents();
	}

	int BaseComponentPool::RemoveParentUID(std::uint32_t index)
	{
		const int uid = m_vParentUIDs[index];
		m_vParentUIDs.Erase(index);
		return uid;
	}

	void BaseComponentPool::ReserveAddParentUIDs(std::uint32_t count)
	{
		m_vParentUIDs.Reserve(std::size_t(m_vParentUIDs.Size()) + count);
	}

	void BaseComponentPool::MoveParentUIDs(BaseComponentPool&& other) noexcept
	{
		m_vParentUIDs = std::move(other.m_vParentUIDs);
	}

	namespace impl
	{
		void notifyMissingComponent(const Entity& entity, std::uint8_t type)
		{
			const std::string message = sys::format("Entity '{}' is missing component '{}'.", entityToString(entity),
				ComponentRegistry::GetComponentName(type));
			Log::Error(nullptr, "{}", message);
			throw event::NullRefException(message);
		}
	}
}
