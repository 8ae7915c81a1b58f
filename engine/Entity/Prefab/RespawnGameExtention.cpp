#include "engine/Entity/Prefab/RespawnGameExtention.h"

#include "engine/Entity/Runtime/RespawnAccessor.h"

namespace vl::ecs
{
	RespawnGameExtention::RespawnGameExtention() noexcept = default;

	RespawnGameExtention::~RespawnGameExtention()
	{
		impl::onRespawnExtentionDestroyed(*this);
	}

	game::GameExtentionDeclaration RespawnGameExtention::GenerateDeclaration()
	{
		return game::GameExtentionDeclaration(u"EntityRespawn", {}, true);
	}

	RespawnSet& RespawnGameExtention::AddSet(std::uint32_t uid, std::u16string name)
	{
		return *m_vSets.EmplaceBack(uid, sys::SharedPtr<RespawnSet>(new RespawnSet(uid, std::move(name)))).second;
	}

	RespawnSet* RespawnGameExtention::GetSet(std::uint32_t uid) const noexcept
	{
		for (const auto& [setUid, set] : m_vSets)
			if (setUid == uid)
				return set.Get();
		return nullptr;
	}
}
