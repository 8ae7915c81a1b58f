#include "engine/Entity/Data/CompositeReference.h"

#include "engine/Core/Object.h"
#include "engine/Entity/Data/BaseComposite.h"
#include "engine/Entity/Data/CompositeData.h"
#include "engine/Entity/Data/DataRegistry.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityReference.h"
#include "engine/Entity/Runtime/SceneExtention.h"
#include "engine/Entity/Runtime/SceneLayerExtention.h"
#include "engine/Entity/Runtime/SceneSystem.h"
#include "sdk/System/Format.h"

namespace vl::ecs
{
	CompositeReference::CompositeReference() noexcept : m_uid(BaseComposite::INVALID_UID) {}

	CompositeReference::CompositeReference(std::uint32_t uid, const EntityReference& entity) noexcept
		: m_uid(uid), m_pEntity(const_cast<EntityReference*>(&entity))
	{
	}

	CompositeReference::CompositeReference(std::uint32_t uid, const EntityReference* entity) noexcept
		: m_uid(uid), m_pEntity(const_cast<EntityReference*>(entity))
	{
	}

	CompositeReference::~CompositeReference() = default;

	void CompositeReference::Release() noexcept
	{
		sys::RefCounter<CompositeReference>::ReleaseRequired(*this);
	}

	int CompositeReference::GetEntityUID() const noexcept
	{
		return m_pEntity ? m_pEntity->GetUID() : Entity::INVALID_UID;
	}

	void CompositeReference::StoreSubType(const BaseComposite& composite)
	{
		m_subType = composite.GetSubType();
	}

	std::uint16_t CompositeReference::GetSubType() const
	{
		if (m_subType != 0xFFFF)
			return m_subType;
		if (!m_pEntity || m_pEntity->IsTemporary() || !m_pEntity->GetScene())
			return 0xFFFF;
		const SceneExtention* extention = impl::findSceneExtention(*m_pEntity->GetScene());
		const Entity* entity = extention ? extention->GetEntity(m_pEntity->GetUID()) : nullptr;
		const std::uint8_t type = DataRegistry::GetDataID(u"Composites");
		if (!entity || type == BaseData::INVALID_TYPE)
			return 0xFFFF;
		const BaseComposite* composite = static_cast<const CompositeData&>(entity->GetData(type)).GetComposite(m_uid);
		return composite ? composite->GetSubType() : 0xFFFF;
	}

	BaseComposite* CompositeReference::GetComposite(const game::SceneRuntime& runtime) const
	{
		Entity* entity = m_pEntity ? m_pEntity->GetEntity(runtime) : nullptr;
		if (!entity)
			return nullptr;
		return entity->GetPool().GetData<CompositeData>(*entity).GetComposite(m_uid);
	}

	CompositeReference& CompositeReference::GetReference(const BaseComposite& composite, const game::SceneContext& context)
	{
		return *SceneSystem::Get(context).GetCompositeReference(composite.GetUID(), composite.GetOwnerUID());
	}

	CompositeReference* CompositeReference::GetReference(const BaseComposite* composite, const game::SceneContext& context)
	{
		return composite ? &GetReference(*composite, context) : nullptr;
	}

	std::u16string CompositeReference::ToKey() const
	{
		const std::u16string entityKey = impl::makeSceneEntityKey(m_pEntity ? m_pEntity->GetScene() : nullptr, GetEntityUID());
		return sys::format(u"{}|{}", entityKey, m_uid);
	}

	void CompositeReference::RegisterObjectType()
	{
		using Helper = core::ObjectHelper<CompositeReference>;
		Helper::Register();
		core::ObjectMethodTable::AddMethods(Helper::GetStaticType()).m_isValid = [](const void* object)
		{ return object && static_cast<const CompositeReference*>(object)->IsValid(); };
	}
}
