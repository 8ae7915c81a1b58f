#include "engine/Entity/Runtime/RespawnAccessor.h"

#include "engine/Core/ObjectRegistry.h"
#include "engine/Entity/Prefab/RespawnGameExtention.h"
#include "engine/Entity/Prefab/RespawnSet.h"
#include "engine/Game/Game.h"
#include "sdk/System/Format.h"

namespace vl::ecs
{
	void RespawnAccessor::OnChangeGame(const game::Game& game)
	{
		m_pExtention = static_cast<RespawnGameExtention*>(game.FindExtention(RespawnGameExtention::GetStaticType()));
	}

	void RespawnAccessor::OnExtentionDestroyed(const RespawnGameExtention& extention) noexcept
	{
		if (m_pExtention == &extention)
			m_pExtention = nullptr;
	}

	std::int32_t RespawnAccessor::OnGetKey(const RespawnSet& set) const
	{
		return static_cast<std::int32_t>(set.GetUID());
	}

	RespawnSet* RespawnAccessor::OnGetObject(std::int32_t key, const core::VariableParseContext&) const
	{
		if (!m_pExtention)
			return nullptr;
		return m_pExtention->GetSet(static_cast<std::uint32_t>(key));
	}

	std::u16string RespawnAccessor::OnDisplayStringFromObject(const RespawnSet& set) const
	{
		return sys::format(u"{} ({})", set.GetName(), set.GetUID());
	}

	void impl::onRespawnExtentionDestroyed(const RespawnGameExtention& extention) noexcept
	{
		// An unregistered kind takes no type index here.
		if (!core::ObjectHelper<RespawnSet>::IsRegistered())
			return;
		auto* accessor = dynamic_cast<RespawnAccessor*>(core::ObjectRegistry::GetObjectAccessor(core::ObjectHelper<RespawnSet>::GetStaticType()));
		if (accessor)
			accessor->OnExtentionDestroyed(extention);
	}
}
