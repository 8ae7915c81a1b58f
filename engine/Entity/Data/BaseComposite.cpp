#include "engine/Entity/Data/BaseComposite.h"

#include "engine/Entity/Data/CompositeData.h"
#include "engine/Entity/Data/CompositeReference.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityPool.h"
#include "engine/Entity/Runtime/SceneSystem.h"

namespace vl::ecs
{
	BaseComposite::BaseComposite() noexcept = default;

	BaseComposite::BaseComposite(const BaseComposite& other) noexcept
		: m_selfEnabled(other.m_selfEnabled), m_started(other.m_started), m_uid(other.m_uid), m_owner(other.m_owner),
		  m_name(other.m_name), m_pReference(other.m_pReference)
	{
	}

	BaseComposite& BaseComposite::operator=(const BaseComposite& other) noexcept
	{
		if (this == &other)
			return *this;
		m_selfEnabled = other.m_selfEnabled;
		m_started = other.m_started;
		m_uid = other.m_uid;
		m_owner = other.m_owner;
		m_name = other.m_name;
		m_pReference = other.m_pReference;
		return *this;
	}

	BaseComposite::~BaseComposite() = default;

	void BaseComposite::Release() const noexcept
	{
		if (--m_refCount == 0)
			delete this;
	}

	// The reference comes from the scene's entity scene system where one
	// runs and knows the owner; otherwise (a world no scene runs) the
	// composite makes its own for its id and its owner's reference.
	void BaseComposite::Init(EntityHandle owner, const game::SceneContext& context, std::uint8_t constructorIndex)
	{
		m_owner = owner;
		CompositeReference* shared = nullptr;
		if (const SceneSystem* system = impl::findSceneSystem(context))
			shared = system->GetCompositeReference(m_uid, m_owner.GetUID());
		sys::SharedPtr<CompositeReference> reference(shared);
		if (!shared)
		{
			const Entity* entity = m_owner.Get();
			reference = sys::SharedPtr<CompositeReference>(new CompositeReference(m_uid, entity ? entity->TryGetReference() : nullptr));
		}
		reference->SetOwnedObject(this);
		reference->StoreSubType(*this);
		m_pReference = std::move(reference);
		OnInit(context, constructorIndex);
	}

	void BaseComposite::TryStart()
	{
		if (m_started)
			return;
		m_started = true;
		OnStart();
	}

	void BaseComposite::Run(float timeStep)
	{
		if (m_selfEnabled)
			OnRun(timeStep);
	}

	void BaseComposite::RequestRemove()
	{
		if (m_started)
			OnRequestRemove();
	}

	void BaseComposite::BeginRemove()
	{
		OnBeginRemove();
		m_started = false;
	}

	void BaseComposite::End()
	{
		if (m_pReference)
			m_pReference->SetOwnedObject(nullptr);
		OnEnd();
	}

	void BaseComposite::SetEnabled(bool enabled)
	{
		if (enabled == m_selfEnabled)
			return;
		m_selfEnabled = enabled;
		if (m_owner.IsValidHandle() && IsEnabled() && !m_started)
		{
			m_started = true;
			OnStart();
		}
	}

	bool BaseComposite::IsEnabled() const
	{
		const Entity* owner = m_owner.Get();
		return m_selfEnabled && owner && owner->IsActive();
	}

	void BaseComposite::Destroy()
	{
		Entity& owner = GetOwner();
		owner.GetPool().GetData<CompositeData>(owner).RemoveComposite(m_uid);
	}
}
