#include "engine/Event/Integration/EventPrefabComponent.h"

#include "engine/Asset2/Asset.h"
#include "engine/Asset2/Context.h"
#include "engine/Asset2/Storage.h"
#include "engine/Core/BaseContext.h"
#include "engine/Core/AttributeFunctions.h"
#include "engine/Core/ValueOperations.h"
#include "engine/Entity/Data/CompositeData.h"
#include "engine/Entity/Prefab/EntityPrefabComponent.h"
#include "engine/Entity/Prefab/Prefab.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Event/Integration/EventData.h"
#include "engine/Event/Integration/EventCompositeUnits.h"
#include "engine/Event/Model/IO.h"
#include "engine/Event/Model/Instance.h"
#include "engine/Event/Model/Variable.h"
#include "engine/Event/Runtime/RuntimeInstance.h"
#include "engine/Event/Runtime/RuntimeStorage.h"
#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"

#include <utility>
#include <vector>

namespace vl::event
{
	namespace
	{
		EventData& prefabEventDataOf(const ecs::Entity& entity)
		{
			return const_cast<ecs::Entity&>(entity).GetPool().GetData<EventData>(entity);
		}

		const EventPrefabComponent* prefabScriptComponentOf(const ecs::Prefab* prefab) noexcept
		{
			if (!prefab)
				return nullptr;
			return static_cast<const EventPrefabComponent*>(prefab->TryGetComponent(EventPrefabComponent::GetStaticType()));
		}

		EventData& prefabDataOf(ecs::BaseData& object) noexcept { return static_cast<EventData&>(object); }
		const EventData& prefabDataOf(const ecs::BaseData& object) noexcept { return static_cast<const EventData&>(object); }

		// An entity attribute that reads and writes one script variable
		// through the entity's script data (its object, or the value table
		// that stands in while there is none).
		class PrefabVariableFunctions final : public core::AttributeFunctions<ecs::BaseData>
		{
		public:
			explicit PrefabVariableFunctions(const Variable& variable) noexcept : m_pVariable(&variable) {}

			core::TypeId GetTypeId() const override { return m_pVariable->GetTypeId(); }
			core::AttributeOffset GetOffset() const override { return {}; }
			bool CanBeReference() const override { return false; }
			bool CanReadAsReference() const override { return true; }
			core::AttributeSetter MakeSetter() const override
			{
				return [variable = m_pVariable](void* object, const void* value)
				{ prefabDataOf(*static_cast<ecs::BaseData*>(object)).SetVariable(*variable, core::ConstVariableView(value, variable->GetTypeId())); };
			}
			core::AttributeGetter MakeGetter(core::VariableGetterMode mode) const override
			{
				return [variable = m_pVariable, mode](const void* object, void* destination)
				{
					const core::ConstVariableView value = prefabDataOf(*static_cast<const ecs::BaseData*>(object)).GetVariable(*variable);
					if (mode == core::VariableGetterMode::Reference)
						*static_cast<const void**>(destination) = value.GetData();
					else if (mode == core::VariableGetterMode::Init)
						core::impl::initCopyValue(value.GetTypeId(), destination, value.GetData());
					else
						core::impl::copyValue(value.GetTypeId(), destination, value.GetData());
				};
			}
			core::AttributeCopy MakeCopy() const override
			{
				return [variable = m_pVariable](void* object, const void* source)
				{
					prefabDataOf(*static_cast<ecs::BaseData*>(object))
						.SetVariable(*variable, prefabDataOf(*static_cast<const ecs::BaseData*>(source)).GetVariable(*variable));
				};
			}
			sys::Pointer<core::AttributeFunctions<ecs::BaseData>> CloneFunction() const override
			{
				return sys::makePointer<PrefabVariableFunctions>(*this);
			}

			void SetValue(ecs::BaseData& object, const ecs::BaseData& source) const override
			{
				prefabDataOf(object).SetVariable(*m_pVariable, prefabDataOf(source).GetVariable(*m_pVariable));
			}
			void SetValue(ecs::BaseData& object, core::Variable&& value) const override { SetValue(object, value.ToView()); }
			void SetValue(ecs::BaseData& object, core::ConstVariableView value) const override
			{
				if (value.GetTypeId() != m_pVariable->GetTypeId())
					throw VLRuntimeError(sys::format("A value of another type was given to the script variable '{}'.", m_pVariable->GetName()));
				prefabDataOf(object).SetVariable(*m_pVariable, value);
			}
			core::Variable GetValue(const ecs::BaseData& object) const override
			{
				return core::Variable(prefabDataOf(object).GetVariable(*m_pVariable));
			}
			core::ConstVariableView GetReference(const ecs::BaseData& object) const override
			{
				return prefabDataOf(object).GetVariable(*m_pVariable);
			}
			core::VariableView GetReference(ecs::BaseData&) const override { return {}; }
			bool AreEqual(const ecs::BaseData& a, const ecs::BaseData& b) const override
			{
				return prefabDataOf(a).GetVariable(*m_pVariable).AreValuesEqual(prefabDataOf(b).GetVariable(*m_pVariable));
			}
			bool IsEqual(const ecs::BaseData& object, core::ConstVariableView value) const override
			{
				return value.GetTypeId() == m_pVariable->GetTypeId() && prefabDataOf(object).GetVariable(*m_pVariable).AreValuesEqual(value);
			}

		private:
			const Variable* m_pVariable;
		};

		// A damaged table is refused whole: it holds no frames and no keys afterwards.
		void loadPrefabTable(BaseReplacementConstructorContainer& table, file::InFileStream& stream)
		{
			try
			{
				table.LoadBinary(stream);
			}
			catch (...)
			{
				table.Unload();
				throw;
			}
		}
	}

	namespace impl
	{
		template <class K, class Hash>
		std::u16string BasePrefabReplacementConstructors<K, Hash>::MakeConstructorName(const K& key) const
		{
			return sys::format(u"Prefab_{}/{}", m_pPrefab ? m_pPrefab->GetUIDString() : std::u16string(), MakeKeyName(key));
		}

		template <class K, class Hash>
		sys::Generator<typename BasePrefabReplacementConstructors<K, Hash>::SourceEntry> BasePrefabReplacementConstructors<K, Hash>::EnumSourceEntries() const
		{
			if (!m_pPrefab)
				throw VLRuntimeError("The constructors of a prefab are asked for before the prefab was loaded.");
			const ecs::EntityPrefabComponent* component = ecs::impl::getEntityPrefabComponent(m_pPrefab);
			if (!component)
				co_return;
			for (const PrefabUnitRecord<K>& record : EnumPrefabUnits(*component))
				co_yield SourceEntry{record.key, record.pBaseUnit, record.pUnit};
		}

		template class BasePrefabReplacementConstructors<std::int32_t>;
		template class BasePrefabReplacementConstructors<PrefabCompositeIdentity, CompositeConstructorKeyHash>;

		std::u16string PrefabChildReplacementConstructors::MakeKeyName(const std::int32_t& key) const
		{
			return sys::format(u"ChildComposite_{}", key);
		}

		sys::Generator<PrefabUnitRecord<std::int32_t>> PrefabChildReplacementConstructors::EnumPrefabUnits(
			const ecs::EntityPrefabComponent& component) const
		{
			const ecs::EntityPrefabComponent::Composites& composites = component.GetComposites();
			for (std::uint32_t index = 0; index < composites.Size(); ++index)
			{
				const ecs::Entity* entity = composites[index].first.Get();
				if (!entity || !entity->GetPrefab())
					continue;
				const ecs::Entity* nestedTemplate = ecs::impl::getEntityFromPrefab(entity->GetPrefab());
				const IntegrationUnit* base = nestedTemplate ? &prefabEventDataOf(*nestedTemplate).GetUnit() : nullptr;
				co_yield PrefabUnitRecord<std::int32_t>{base, static_cast<std::int32_t>(index), &prefabEventDataOf(*entity).GetUnit()};
			}
		}

		std::u16string PrefabCompositeReplacementConstructors::MakeKeyName(const PrefabCompositeIdentity& key) const
		{
			const std::u16string owner = key.first == -1 ? std::u16string(u"Root") : sys::format(u"Child{}", key.first);
			return sys::format(u"{}::Composite_{}", owner, key.second);
		}

		sys::Generator<PrefabUnitRecord<PrefabCompositeIdentity>> PrefabCompositeReplacementConstructors::EnumPrefabUnits(
			const ecs::EntityPrefabComponent& component) const
		{
			std::vector<std::pair<std::int32_t, const ecs::Entity*>> owners;
			owners.emplace_back(-1, component.GetEntity());
			const ecs::EntityPrefabComponent::Composites& composites = component.GetComposites();
			for (std::uint32_t index = 0; index < composites.Size(); ++index)
				owners.emplace_back(static_cast<std::int32_t>(index), composites[index].first.Get());
			for (const auto& [childIndex, entity] : owners)
			{
				if (!entity)
					continue;
				const auto& data = const_cast<ecs::Entity&>(*entity).GetPool().GetData<ecs::CompositeData>(*entity);
				for (const ecs::CompositeData::Pair& pair : data.GetComposites())
					if (const BaseIntegrationUnit* unit = getCompositeIntegrationUnit(*pair.second))
						co_yield PrefabUnitRecord<PrefabCompositeIdentity>{nullptr, {childIndex, pair.first}, unit};
			}
		}
	}

	EventPrefabComponent::EventPrefabComponent(sys::Pointer<Instance> instance, RuntimeStorage* storage, asset2::IO* assetIO)
		: m_compositeConstructors(storage, assetIO), m_childConstructors(storage, assetIO), m_pInstance(std::move(instance)), m_pStorage(storage)
	{
	}

	// Defaults, declaration, class, then the tables (child first).
	EventPrefabComponent::~EventPrefabComponent()
	{
		ClearDefaults();
		m_pDefaults.reset();
		while (!m_vDeclaration.IsEmpty())
			m_vDeclaration.PopBack();
		m_pInstance = nullptr;
		m_childConstructors.Unload();
		m_compositeConstructors.Unload();
	}

	EventData& EventPrefabComponent::SetInstance(ecs::Entity& entity) const
	{
		EventData& data = prefabEventDataOf(entity);
		data.GetUnit().SetInstance(*m_pInstance);
		return data;
	}

	void EventPrefabComponent::InitEntity(ecs::Entity& entity)
	{
		if (!m_pInstance)
			return;
		EventData& data = SetInstance(entity);
		for (const Variable* variable : EnumDefaultVariables())
			data.AddVariable(*variable);
	}

	void EventPrefabComponent::ApplyEntity(ecs::Entity& entity) const
	{
		if (m_pInstance)
			SetInstance(entity);
	}

	void EventPrefabComponent::OnLoad(ecs::Prefab& prefab)
	{
		m_pEntityComponent = static_cast<const ecs::EntityPrefabComponent*>(prefab.TryGetComponent(ecs::EntityPrefabComponent::GetStaticType()));
		m_declarationDirty = true;
		m_compositeConstructors.SetPrefab(&prefab);
		m_childConstructors.SetPrefab(&prefab);
		// A prefab outside the blocks that hold scripts (no runtime block) has no constructors to link.
		if (RuntimeBlock* block = m_pStorage ? m_pStorage->TryGetBlock(prefab.GetBlock()) : nullptr)
		{
			m_compositeConstructors.Attach(*block);
			m_childConstructors.Attach(*block);
		}
	}

	void EventPrefabComponent::OnUnload(ecs::Prefab&)
	{
		m_pEntityComponent = nullptr;
		m_childConstructors.Unload();
		m_childConstructors.SetPrefab(nullptr);
		m_compositeConstructors.Unload();
		m_compositeConstructors.SetPrefab(nullptr);
	}

	void EventPrefabComponent::UsageChanged(core::ClassUsage usage)
	{
		if (m_pInstance)
			m_pInstance->SetUsage(usage);
	}

	bool EventPrefabComponent::IsAbstract() const { return m_pInstance && m_pInstance->IsAbstract(); }

	sys::ArrayView<const RuntimeInstanceVariable* const, std::uint32_t> EventPrefabComponent::GetRuntimeExposedVariables() const noexcept
	{
		return m_pRuntime ? m_pRuntime->GetExposedVariables() : sys::ArrayView<const RuntimeInstanceVariable* const, std::uint32_t>();
	}

	void EventPrefabComponent::StoreRuntime() noexcept { m_pRuntime = m_pInstance ? m_pInstance->TryGetRuntime() : nullptr; }

	void EventPrefabComponent::ClearInstance() noexcept
	{
		ClearDefaults();
		m_pInstance = nullptr;
		m_pRuntime = nullptr;
		m_declarationDirty = true;
	}

	sys::Generator<Variable*> EventPrefabComponent::EnumDefaultVariables() const
	{
		if (!m_pInstance)
			co_return;
		for (Variable* variable : m_pInstance->EnumDefaultVariables())
			co_yield variable;
	}

	sys::Generator<Variable*> EventPrefabComponent::EnumSpawnVariables(const EventData& data) const
	{
		if (!m_pInstance)
			co_return;
		for (Variable* variable : m_pInstance->EnumSpawnVariables())
			if (!canReflectVariable(*variable) || data.GetVariable(*variable).AreValuesEqual(variable->GetVariable()))
				co_yield variable;
	}

	std::uint8_t EventPrefabComponent::CountSpawnVariables(const EventData& data) const
	{
		std::uint8_t count = 0;
		for (const Variable* variable : EnumSpawnVariables(data))
		{
			(void)variable;
			++count;
		}
		return count;
	}

	core::ConstVariableView EventPrefabComponent::GetPrefabValue(const Variable& variable) const
	{
		const ecs::Entity* templateEntity = m_pEntityComponent ? m_pEntityComponent->GetEntity() : nullptr;
		if (!templateEntity)
			return {};
		const EventData& data = prefabEventDataOf(*templateEntity);
		const core::ConstVariableView value = data.GetVariable(variable);
		const ecs::Prefab* parent = m_compositeConstructors.GetPrefab() ? m_compositeConstructors.GetPrefab()->GetParent() : nullptr;
		if (&variable.GetInstance() != m_pInstance.Get() && parent)
			if (const ecs::Entity* parentTemplate = ecs::impl::getEntityFromPrefab(parent))
				if (!value.AreValuesEqual(prefabEventDataOf(*parentTemplate).GetVariable(variable)))
					return value;
		if (!value.AreValuesEqual(variable.GetVariable()))
			return value;
		return {};
	}

	void EventPrefabComponent::InitDefaults(const EventData& data)
	{
		std::vector<const Variable*> variables;
		std::uint32_t size = 0;
		for (const Variable* variable : EnumDefaultVariables())
		{
			variables.push_back(variable);
			size += variable->GetTypeId().SizeOf();
		}
		if (variables.empty())
			return;
		// Values still alive in the old block end first: its strings and arrays own memory.
		ClearDefaults();
		m_pDefaults = std::make_unique<char[]>(size);
		std::uint32_t offset = 0;
		for (const Variable* variable : variables)
		{
			const core::ConstVariableView value = data.GetVariable(*variable);
			value.InitToPointer(m_pDefaults.get() + offset);
			offset += value.GetTypeId().SizeOf();
		}
		m_defaultsAlive = true;
	}

	void EventPrefabComponent::ClearDefaults() noexcept
	{
		if (!m_pDefaults || !m_defaultsAlive)
			return;
		std::uint32_t offset = 0;
		for (const Variable* variable : EnumDefaultVariables())
		{
			core::impl::destroyValue(variable->GetTypeId(), m_pDefaults.get() + offset);
			offset += variable->GetTypeId().SizeOf();
		}
		m_defaultsAlive = false;
	}

	EventPrefabComponent::DeclarationView EventPrefabComponent::GetDeclaration() const
	{
		if (m_declarationDirty)
		{
			while (!m_vDeclaration.IsEmpty())
				m_vDeclaration.PopBack();
			for (const ecs::DataDeclaration::Entry& entry : EventData::GetBaseEntries())
				m_vDeclaration.EmplaceBack(entry);
			for (const Variable* variable : EnumDefaultVariables())
			{
				core::BaseMetaData metaData;
				metaData.required = variable->IsRequired();
				m_vDeclaration.EmplaceBack(variable->GetName().ToString(),
					ecs::DataDeclaration::Entry::AttributeTypeParam{
						core::BaseAttributeEntry::TypeParam(variable->GetTypeId()), sys::makePointer<PrefabVariableFunctions>(*variable)},
					metaData);
			}
			m_declarationDirty = false;
		}
		return DeclarationView(m_vDeclaration.Data(), m_vDeclaration.Size());
	}

	const char* EventPrefabComponent::GetChildCompositeConstructor(std::uint32_t childIndex) const noexcept
	{
		return m_childConstructors.TryGetConstructor(static_cast<std::int32_t>(childIndex));
	}

	const char* EventPrefabComponent::GetCompositeConstructor(std::uint32_t childIndex, std::uint32_t compositeUID) const noexcept
	{
		return m_compositeConstructors.TryGetConstructor({static_cast<std::int32_t>(childIndex), compositeUID});
	}

	void EventPrefabComponent::LoadConstructorTables(file::InFileStream& stream)
	{
		loadPrefabTable(m_compositeConstructors, stream);
		loadPrefabTable(m_childConstructors, stream);
	}

	void EventPrefabComponent::SaveConstructorTables(file::OutFileStream& stream) const
	{
		m_compositeConstructors.SaveBinary(stream);
		m_childConstructors.SaveBinary(stream);
	}

	void EventPrefabComponentIO::OnPreLoadYAML(EventPrefabComponent& component, yaml::InDoc&& doc, const yaml::MapNode& node)
	{
		if (Instance* instance = component.GetInstance())
			m_pScriptIO->LoadYAML(*instance, std::move(doc), node);
	}

	void EventPrefabComponentIO::OnPreLoadBinary(EventPrefabComponent& component, file::InFileStream& stream)
	{
		if (Instance* instance = component.GetInstance())
			m_pScriptIO->LoadDataBinary(*instance, stream);
		component.LoadConstructorTables(stream);
	}

	sys::Pointer<EventPrefabComponent> EventPrefabComponentIO::OnCreateDefault(const ecs::Prefab& prefab) const
	{
		ecs::Prefab& owner = const_cast<ecs::Prefab&>(prefab);
		sys::Pointer<Instance> instance = Instance::Create(owner, prefab.GetFullOwnerType());
		instance->SetUsage(prefab.GetUsage());
		if (const EventPrefabComponent* parent = prefabScriptComponentOf(prefab.GetParent()))
			instance->SetBase(parent->GetInstance());
		return sys::makePointer<EventPrefabComponent>(std::move(instance), m_pStorage, m_pAssetIO);
	}

	void EventPrefabComponentIO::OnSaveYAML(yaml::MapNode& node, const EventPrefabComponent& component, const ecs::Prefab*) const
	{
		if (const Instance* instance = component.GetInstance())
			m_pScriptIO->SaveYAML(node, *instance);
	}

	void EventPrefabComponentIO::OnPreSaveBinary(file::OutFileStream& stream, const EventPrefabComponent& component, const ecs::Prefab*) const
	{
		if (const Instance* instance = component.GetInstance())
			m_pScriptIO->SaveDataBinary(stream, *instance);
		component.SaveConstructorTables(stream);
	}

	namespace
	{
		// Calls `apply` with the script component and the template entity's
		// data of every prefab of the block; prefabs without either are skipped.
		template <class Apply>
		void forEachBlockPrefab(const core::BaseContext& context, sys::WStringView block, Apply&& apply)
		{
			if (!context.asset2 || !context.asset2->storage)
				return;
			for (asset2::BaseAsset* asset : context.asset2->storage->AllAssetsOfType(ecs::Prefab::GetStaticType()))
			{
				auto* prefab = static_cast<ecs::Prefab*>(asset);
				if (prefab->GetBlock() != block)
					continue;
				auto* component = const_cast<EventPrefabComponent*>(prefabScriptComponentOf(prefab));
				const ecs::Entity* templateEntity = ecs::impl::getEntityFromPrefab(prefab);
				if (component && templateEntity)
					apply(*component, prefabEventDataOf(*templateEntity));
			}
		}
	}

	void initPrefabDefaults(const core::BaseContext& context, sys::WStringView block)
	{
		forEachBlockPrefab(context, block, [](EventPrefabComponent& component, const EventData& data) { component.InitDefaults(data); });
	}

	void clearPrefabDefaults(const core::BaseContext& context, sys::WStringView block)
	{
		forEachBlockPrefab(context, block, [](EventPrefabComponent& component, const EventData&) { component.ClearDefaults(); });
	}

	void storePrefabRuntimes(asset2::Storage* storage) noexcept
	{
		for (asset2::BaseAsset* asset : storage->AllAssetsOfType(ecs::Prefab::GetStaticType()))
			if (auto* component = const_cast<EventPrefabComponent*>(prefabScriptComponentOf(static_cast<ecs::Prefab*>(asset))))
				component->StoreRuntime();
	}
}
