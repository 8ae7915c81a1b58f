#include "engine/Entity/Data/CompositeData.h"

#include "engine/Core/AttributeFunctions.h"
#include "engine/Core/Variable.h"
#include "engine/Entity/Data/CompositeDeclaration.h"
#include "engine/Entity/Data/EntityAction.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityPool.h"
#include "engine/Entity/Runtime/EntityState.h"
#include "engine/Entity/Runtime/MessageContext.h"
#include "engine/Entity/Runtime/ParentData.h"
#include "engine/Entity/Runtime/SceneSystem.h"
#include "engine/System/Uuid.h"

namespace vl::ecs
{
	CompositeData::CompositeData(const CompositeData& other) : Data(other), m_canTick(other.m_canTick)
	{
		m_vComposites.Reserve(other.m_vComposites.Size());
		for (const Pair& pair : other.m_vComposites)
			m_vComposites.EmplaceBack(pair.first, pair.second->Clone());
	}

	CompositeData& CompositeData::operator=(const CompositeData& other)
	{
		if (this == &other)
			return *this;
		m_canTick = other.m_canTick;
		for (std::uint8_t i = m_vComposites.Size(); i-- > 0;)
			if (!other.HasComposite(m_vComposites[i].first))
				m_vComposites.Erase(i);
		for (const Pair& source : other.m_vComposites)
		{
			if (BaseComposite* kept = GetComposite(source.first))
			{
				for (const CompositeDeclaration::Entry& entry : kept->GetDeclaration().GetEntries())
					entry.SetValue(*kept, *source.second);
			}
			else
				AddComposite(source.second->Clone());
		}
		return *this;
	}

	const DataDeclaration::Entries& CompositeData::GetBaseEntries()
	{
		static const DataDeclaration::Entries entries = []
		{
			using Inner = core::AttributeValueFunctions<core::impl::AttributePointerFunctions<CompositeData, bool>>;
			DataDeclaration::Entries table;
			table.EmplaceBack(u"CanTick",
				DataDeclaration::Entry::AttributeTypeParam{core::BaseAttributeEntry::TypeParam(core::Variable::FromValue(true)),
					sys::makePointer<core::AttributePolymorphicFunctions<BaseData, Inner>>(Inner(&CompositeData::m_canTick))});
			return table;
		}();
		return entries;
	}

	DataDeclaration CompositeData::GenerateDeclaration()
	{
		return DataDeclaration(u"Composites", GetBaseEntries());
	}

	BaseComposite& CompositeData::AddComposite(sys::SharedPtr<BaseComposite> composite)
	{
		if (composite->GetUID() == BaseComposite::INVALID_UID)
			composite->SetUID(sys::generateRandomHashUID(composite->GetName()));
		const std::uint32_t uid = composite->GetUID();
		return *m_vComposites.EmplaceBack(uid, std::move(composite)).second;
	}

	BaseComposite& CompositeData::AddCompositeAt(sys::SharedPtr<BaseComposite> composite, std::uint8_t position)
	{
		const std::uint32_t uid = composite->GetUID();
		return *m_vComposites.Insert(position, Pair(uid, std::move(composite))).second;
	}

	void CompositeData::RemoveComposite(std::uint32_t uid)
	{
		const std::uint8_t position = FindPosition(uid);
		if (position == m_vComposites.Size())
			return;
		const sys::SharedPtr<BaseComposite> composite = m_vComposites[position].second;
		if (composite->IsStarted())
		{
			composite->RequestRemove();
			m_vRemoveComposites.EmplaceBack(uid, composite);
		}
		// The request may have changed the list: the pair is found again.
		const std::uint8_t current = FindPosition(uid);
		if (current != m_vComposites.Size() && m_vComposites[current].second == composite)
			m_vComposites.Erase(current);
	}

	void CompositeData::ProcessRemoval()
	{
		if (m_vRemoveComposites.IsEmpty())
			return;
		Pairs pending(std::move(m_vRemoveComposites));
		m_vRemoveComposites = Pairs();
		for (const Pair& pair : pending)
		{
			pair.second->BeginRemove();
			pair.second->Remove();
			pair.second->End();
		}
	}

	BaseComposite* CompositeData::GetComposite(std::uint32_t uid) const noexcept
	{
		const std::uint8_t position = FindPosition(uid);
		return position == m_vComposites.Size() ? nullptr : m_vComposites[position].second.Get();
	}

	sys::Generator<BaseComposite*> CompositeData::GetActiveComposites() const
	{
		for (std::uint8_t i = 0; i < m_vComposites.Size(); ++i)
			if (m_vComposites[i].second->IsSelfEnabled())
				co_yield m_vComposites[i].second.Get();
	}

	bool CompositeData::IsFirstComposite(std::uint32_t uid) const noexcept
	{
		return m_vComposites.IsEmpty() || m_vComposites[0].first == uid;
	}

	bool CompositeData::IsLastComposite(std::uint32_t uid) const noexcept
	{
		const std::uint8_t position = FindPosition(uid);
		return position != m_vComposites.Size() && position + 1 == m_vComposites.Size();
	}

	void CompositeData::SetCompositeOrder(std::uint32_t uid, std::uint8_t position)
	{
		const std::uint8_t current = FindPosition(uid);
		if (current == m_vComposites.Size() || position >= m_vComposites.Size() || current == position)
			return;
		Pair moved = std::move(m_vComposites[current]);
		m_vComposites.Erase(current);
		m_vComposites.Insert(position, std::move(moved));
	}

	std::uint8_t CompositeData::MoveCompositeOrder(std::uint32_t uid, std::int8_t offset)
	{
		const std::uint8_t current = FindPosition(uid);
		const int target = int(current) + offset;
		if (offset == 0 || current == m_vComposites.Size() || target < 0 || target >= m_vComposites.Size())
			return current;
		std::swap(m_vComposites[current], m_vComposites[std::uint8_t(target)]);
		return std::uint8_t(target);
	}

	void CompositeData::RunStep(float timeStep)
	{
		if (m_canTick)
		{
			// A snapshot: a composite added while the step runs first runs in
			// the next step; one removed runs no more after its removal.
			const Pairs snapshot = m_vComposites;
			for (const Pair& pair : snapshot)
				if (GetComposite(pair.first) == pair.second.Get())
					pair.second->Run(timeStep);
		}
		ProcessRemoval();
	}

	std::uint8_t CompositeData::FindPosition(std::uint32_t uid) const noexcept
	{
		for (std::uint8_t i = 0; i < m_vComposites.Size(); ++i)
			if (m_vComposites[i].first == uid)
				return i;
		return m_vComposites.Size();
	}

	CompositeDataSystem::CompositeDataSystem(const game::SceneContext& context) noexcept : m_pContext(&context)
	{
		if (const SceneSystem* system = impl::findSceneSystem(context))
			m_pState = &system->GetWorld().GetEntities().GetState();
	}

	CompositeData& CompositeDataSystem::recordOf(const Entity& entity)
	{
		return const_cast<Entity&>(entity).GetPool().GetData<CompositeData>(entity);
	}

	EntityHandle CompositeDataSystem::HandleOf(const Entity& entity) const
	{
		if (m_pState)
			return m_pState->GetHandle(entity);
		return const_cast<Entity&>(entity).GetPool().GetData<ParentData>(entity).GetSelfHandle();
	}

	void CompositeDataSystem::InitComposite(const Entity& entity, BaseComposite& composite, std::uint8_t constructorIndex)
	{
		composite.Init(HandleOf(entity), *m_pContext, constructorIndex);
		composite.PrepareStart();
		if (entity.IsActive())
			composite.TryStart();
	}

	void CompositeDataSystem::OnRegisterMessages(MessageRegistrationContext& context)
	{
		context.Register<EntityAction<PreCreateEntityAction>>(core::bind<&CompositeDataSystem::OnPreCreate>(this));
		context.Register<EntityAction<CreateEntityAction>>(core::bind<&CompositeDataSystem::OnCreate>(this));
		context.Register<EntityAction<PostCreateEntityAction>>(core::bind<&CompositeDataSystem::OnPostCreate>(this));
		context.Register<EntityAction<EnableEntityAction>>(core::bind<&CompositeDataSystem::OnEnable>(this));
		context.Register<EntityAction<DisableEntityAction>>(core::bind<&CompositeDataSystem::OnDisable>(this));
		context.Register<EntityAction<RequestRemoveEntityAction>>(core::bind<&CompositeDataSystem::OnRequestRemove>(this));
		context.Register<EntityAction<BeginRemoveEntityAction>>(core::bind<&CompositeDataSystem::OnBeginRemove>(this));
		context.Register<EntityAction<RemoveEntityAction>>(core::bind<&CompositeDataSystem::OnRemove>(this));
		context.Register<EntityAction<PostRemoveEntityAction>>(core::bind<&CompositeDataSystem::OnPostRemove>(this));
	}

	void CompositeDataSystem::OnPreCreate(const Entity& entity)
	{
		const EntityHandle handle = HandleOf(entity);
		for (const CompositeData::Pair& pair : recordOf(entity).GetComposites())
			pair.second->Init(handle, *m_pContext, 255);
	}

	void CompositeDataSystem::OnCreate(const Entity& entity)
	{
		for (const CompositeData::Pair& pair : recordOf(entity).GetComposites())
			pair.second->PrepareStart();
	}

	void CompositeDataSystem::OnPostCreate(const Entity& entity)
	{
		if (!entity.IsActive())
			return;
		for (const CompositeData::Pair& pair : recordOf(entity).GetComposites())
			if (pair.second->IsSelfEnabled())
				pair.second->TryStart();
	}

	void CompositeDataSystem::OnEnable(const Entity& entity)
	{
		for (const CompositeData::Pair& pair : recordOf(entity).GetComposites())
		{
			pair.second->TryStart();
			pair.second->NotifyOwnerActiveChange(true);
		}
	}

	void CompositeDataSystem::OnDisable(const Entity& entity)
	{
		for (const CompositeData::Pair& pair : recordOf(entity).GetComposites())
			pair.second->NotifyOwnerActiveChange(false);
	}

	void CompositeDataSystem::OnRequestRemove(const Entity& entity)
	{
		for (const CompositeData::Pair& pair : recordOf(entity).GetComposites())
			pair.second->RequestRemove();
	}

	void CompositeDataSystem::OnBeginRemove(const Entity& entity)
	{
		CompositeData& record = recordOf(entity);
		for (const CompositeData::Pair& pair : record.GetComposites())
			pair.second->BeginRemove();
		for (const CompositeData::Pair& pair : record.GetRemoveComposites())
			pair.second->BeginRemove();
	}

	void CompositeDataSystem::OnRemove(const Entity& entity)
	{
		CompositeData& record = recordOf(entity);
		for (const CompositeData::Pair& pair : record.GetComposites())
			pair.second->Remove();
		for (const CompositeData::Pair& pair : record.GetRemoveComposites())
			pair.second->Remove();
	}

	void CompositeDataSystem::OnPostRemove(const Entity& entity)
	{
		CompositeData& record = recordOf(entity);
		for (const CompositeData::Pair& pair : record.GetComposites())
			pair.second->End();
		for (const CompositeData::Pair& pair : record.GetRemoveComposites())
			pair.second->End();
		record.ClearRemoveComposites();
	}
}
