#include "engine/Entity/Runtime/EntityReference.h"

#include "engine/Core/Object.h"
#include "engine/Game/Scene.h"
#include "sdk/System/Format.h"
#include "sdk/System/SharedPtr.h"

namespace vl::ecs
{
	void EntityReference::Release() noexcept
	{
		sys::RefCounter<EntityReference>::ReleaseRequired(*this);
	}

	std::u16string EntityReference::ToKey() const
	{
		return impl::makeSceneEntityKey(m_pScene, m_uid);
	}

	void EntityReference::RegisterObjectType()
	{
		using Helper = core::ObjectHelper<EntityReference>;
		Helper::Register();
		// Valid as an object only while it names a live entity.
		core::ObjectMethodTable::AddMethods(Helper::GetStaticType()).m_isValid = [](const void* object)
		{ return object && static_cast<const EntityReference*>(object)->IsValid(); };
	}

	namespace impl
	{
		std::u16string makeSceneEntityKey(const game::Scene* scene, int uid)
		{
			// A reference without a scene names it by the invalid scene UID.
			if (!scene)
				return sys::format(u"FFFFFFFFFFFFFFFF::{}", uid);
			return sys::format(u"{}::{}", scene->GetUIDString(), uid);
		}
	}
}
