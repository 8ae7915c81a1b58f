#include "engine/Event/Integration/EventData.h"

#include "engine/Core/AttributeFunctions.h"
#include "engine/Core/Object.h"
#include "engine/Core/VariableText.h"
#include "engine/Entity/Data/DataPool.h"
#include "engine/Entity/Data/EntityAction.h"
#include "engine/Entity/Prefab/Prefab.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityDataBindEntry.h"
#include "engine/Entity/Runtime/EntityReference.h"
#include "engine/Entity/Runtime/MessageContext.h"
#include "engine/Entity/Runtime/ParentData.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "engine/Event/Integration/BuiltinTriggers.h"
#include "engine/Event/Integration/EventPrefabComponent.h"
#include "engine/Event/Integration/EventSceneSystem.h"
#include "engine/Event/Integration/SceneExtension.h"
#include "engine/Event/Model/Instance.h"
#include "engine/Event/Model/FullScope.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Runtime/Interpreter.h"
#include "engine/Event/Runtime/RuntimeInstance.h"
#include "engine/Event/Runtime/RuntimeInstanceObject.h"
#include "engine/Game/Scene.h"
#include "engine/Game/SceneContext.h"
#include "engine/Game/SceneRuntime.h"
#include "sdk/System/Format.h"

namespace vl::event
{
	namespace
	{
		// The script extension of the context's scene; scenes of engines
		// without the script area's extension (tools, tests) have none.
		const SceneExtension* findScriptSceneExtension(const game::SceneContext& context) noexcept
		{
			const game::SceneRuntime* runtime = context.GetSceneRuntime();
			if (!runtime)
				return nullptr;
			const auto extensions = runtime->GetScene().GetExtentions();
			const std::uint8_t type = SceneExtension::GetStaticType();
			return type < extensions.Size() ? dynamic_cast<const SceneExtension*>(extensions[type].Get()) : nullptr;
		}

		// The scene's script system; scenes made without one (tools, tests) run no entity scripts.
		EventSceneSystem* findScriptSceneSystem(const game::SceneContext& context) noexcept
		{
			const game::SceneRuntime* runtime = context.GetSceneRuntime();
			if (!runtime)
				return nullptr;
			const auto systems = runtime->GetSystems();
			const std::uint8_t type = EventSceneSystem::GetStaticType();
			return type < systems.Size() ? dynamic_cast<EventSceneSystem*>(systems[type].Get()) : nullptr;
		}

		// The script prefab component of the prefab; null without one.
		const EventPrefabComponent* scriptComponentOf(const ecs::Prefab* prefab) noexcept
		{
			if (!prefab)
				return nullptr;
			return static_cast<const EventPrefabComponent*>(prefab->TryGetComponent(EventPrefabComponent::GetStaticType()));
		}

		// Finds the script records of a pass's entities. A view lists the
		// entities of a pool in the pool's order (runs of them, when it spans
		// pools): an entity inside the array of the pool the last one came from
		// has its index from its address alone, so the pass reads its script
		// record without loading the entity's own record first.
		class EventRecordCursor
		{
		public:
			explicit EventRecordCursor(std::uint8_t dataType) noexcept : m_dataType(dataType) {}

			EventData& RecordOf(ecs::Entity& entity) noexcept
			{
				std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(&entity) - m_first;
				if (offset >= m_bytes)
				{
					Enter(entity.GetPool());
					offset = reinterpret_cast<std::uintptr_t>(&entity) - m_first;
				}
				return m_pRecords[offset / sizeof(ecs::Entity)];
			}

			// After a script run: it may have added entities, which moves the
			// pool's arrays. The pool and its data pools stay where they are:
			// they live as long as the entities that the pass walks.
			void Refresh() noexcept
			{
				if (!m_pPool)
					return;
				const ecs::EntityPool::EntityView entities = m_pPool->GetEntities();
				m_first = reinterpret_cast<std::uintptr_t>(entities.Data());
				m_bytes = std::uintptr_t(entities.Size()) * sizeof(ecs::Entity);
				m_pRecords = m_pRecordPool->GetRecords().Data();
			}

		private:
			void Enter(ecs::EntityPool& pool) noexcept
			{
				m_pPool = &pool;
				m_pRecordPool = &static_cast<ecs::DataPool<EventData>&>(const_cast<ecs::BaseDataPool&>(pool.GetDataPools().GetPool(m_dataType)));
				Refresh();
			}

			ecs::EntityPool* m_pPool = nullptr;
			ecs::DataPool<EventData>* m_pRecordPool = nullptr;
			std::uintptr_t m_first = 0;
			std::uintptr_t m_bytes = 0;
			EventData* m_pRecords = nullptr;
			std::uint8_t m_dataType;
		};

		// The entry of the trigger type in the class's table; null without one.
		CodeEntry classTriggerEntry(const RuntimeInstance& runtime, std::uint8_t triggerType) noexcept
		{
			return triggerType < runtime.GetNumTriggerEntries() ? runtime.GetTriggerEntries()[triggerType] : nullptr;
		}

		// An answer about an entity's script class, kept while the next entity
		// has the same class (entities of one prefab share theirs); false for a
		// class without runtime.
		template <class Ask>
		class ClassAnswer
		{
		public:
			explicit ClassAnswer(Ask ask) : m_ask(ask) {}

			bool For(const Instance& instance)
			{
				if (&instance != m_pLast)
				{
					const RuntimeInstance* runtime = instance.TryGetRuntime();
					m_pLast = &instance;
					m_answer = runtime && m_ask(*runtime);
				}
				return m_answer;
			}

		private:
			Ask m_ask;
			const Instance* m_pLast = nullptr;
			bool m_answer = false;
		};

		// The entity's reference as a script object (sub-type 0xFFFF without a reference).
		core::Object entityObject(const ecs::Entity& entity)
		{
			ecs::EntityReference* reference = entity.TryGetReference();
			const std::uint16_t subType = reference ? reference->GetSubType() : 0xFFFF;
			return core::Object(reference, core::SpecificType(core::ObjectHelper<ecs::EntityReference>::GetStaticType(), subType));
		}
	}

	// The update passes walk these records for every ticking entity.
	static_assert(sizeof(EventData) <= 32, "EventData grew: keep what the passes do not read out of line");

	const ecs::DataDeclaration::Entries& EventData::GetBaseEntries()
	{
		static const ecs::DataDeclaration::Entries entries = []
		{
			using Inner = core::AttributeValueFunctions<core::impl::AttributePointerFunctions<EventData, bool>>;
			ecs::DataDeclaration::Entries table;
			table.EmplaceBack(u"CanTick",
				ecs::DataDeclaration::Entry::AttributeTypeParam{core::BaseAttributeEntry::TypeParam(core::Variable::FromValue(true)),
					sys::makePointer<core::AttributePolymorphicFunctions<ecs::BaseData, Inner>>(Inner(&EventData::m_canTick))});
			return table;
		}();
		return entries;
	}

	EventDataDeclaration EventData::GenerateDeclaration() { return EventDataDeclaration(); }

	EventData& EventData::Get(ecs::Entity& entity) { return entity.GetPool().GetData<EventData>(entity); }

	void EventData::OnRegister(sys::WStringView path)
	{
		const sys::StringView access = SymbolRegistry::RegisterOrAccessNativeCall("AccessMemberClass_EventData", &ecs::impl::accessEntityData<EventData>);
		SymbolRegistry::SetNativeCallStackEffect(access, 8, 8);
		SymbolRegistry::RegisterAttributeContext(u"BindVariable_EventData");
		const sys::WStringView canTick = GetBaseEntries()[0].GetName();
		registerEntry(GLOBAL_SCOPE, ecs::makeEntityDataBindEntry<true>(&EventData::CanTick, sys::format(u"{} GetEntity{}", canTick, canTick)), path);
		registerEntry(GLOBAL_SCOPE, ecs::makeEntityDataBindEntry<false>(&EventData::SetCanTick, sys::format(u"SetEntity{}({})", canTick, canTick)), path);
	}

	EventDataDeclaration::EventDataDeclaration() : ecs::DataDeclaration(u"Event", EventData::GetBaseEntries()) {}

	ecs::DataDeclaration::EntryView EventDataDeclaration::ResolveEntries(EntryView defaults, const ecs::Entity& entity) const
	{
		const ecs::Prefab* prefab = entity.GetPrefab();
		if (prefab && prefab->IsLoaded())
			if (const EventPrefabComponent* component = scriptComponentOf(prefab))
				return component->GetDeclaration();
		return defaults;
	}

	EventDataSystem::EventDataSystem(const game::SceneContext& context)
		: m_pSceneExtension(findScriptSceneExtension(context)), m_pSceneSystem(findScriptSceneSystem(context))
	{
		if (const game::SceneRuntime* runtime = context.GetSceneRuntime())
			m_blockName = game::makeSceneAssetBlockName(*runtime);
	}

	EventData& EventDataSystem::dataOf(const ecs::Entity& entity)
	{
		return const_cast<ecs::Entity&>(entity).GetPool().GetData<EventData>(entity);
	}

	void EventDataSystem::OnRegisterMessages(ecs::MessageRegistrationContext& context)
	{
		using namespace ecs;
		context.RegisterTyped<EntityAction<PreCreateEntityAction>>(core::bind<&EventDataSystem::OnPreCreate>(this));
		context.Register<EntityAction<CreateEntityAction>>(core::bind<&EventDataSystem::OnCreate>(this));
		context.Register<EntityAction<PostCreateEntityAction>>(core::bind<&EventDataSystem::OnPostCreate>(this));
		context.Register<EntityAction<EnableEntityAction>>(core::bind<&EventDataSystem::OnEnable>(this));
		context.Register<EntityAction<DisableEntityAction>>(core::bind<&EventDataSystem::OnDisable>(this));
		context.RegisterTyped<EntityAction<RequestRemoveEntityAction>>(core::bind<&EventDataSystem::OnRequestRemove>(this));
		context.RegisterTyped<EntityAction<BeginRemoveEntityAction>>(core::bind<&EventDataSystem::OnBeginRemove>(this));
		context.RegisterTyped<EntityAction<RemoveEntityAction>>(core::bind<&EventDataSystem::OnRemove>(this));
		context.Register<EntityAction<PostRemoveEntityAction>>(core::bind<&EventDataSystem::OnPostRemove>(this));
	}

	// The passes ask the class (shared by every entity of the prefab) before
	// they touch an entity's script object: most classes have no suspended
	// frames or no handler for one of the passes.
	void EventDataSystem::PreUpdate(EntityView entities, float dt)
	{
		EventRecordCursor records(EventData::GetStaticType());
		ClassAnswer yields([](const RuntimeInstance& runtime) { return runtime.GetMaxYieldingFrames() != 0; });
		for (ecs::Entity* entity : entities)
		{
			EventData& data = records.RecordOf(*entity);
			if (!data.CanTick() || !data.IsInitialized())
				continue;
			if (yields.For(data.GetInstance()))
			{
				data.GetUnit().Run(dt);
				records.Refresh();
			}
		}
	}

	// What Trigger::Call does for each entity, in one interpreter loop: the
	// trigger type, its text and the stack room are taken once for the pass.
	// Each entity is looked at only once the run before it has returned, as
	// that run may have changed its "CanTick", ended its script or added
	// entities.
	template <class Trigger>
	void EventDataSystem::RunTickTrigger(EntityView entities, float dt)
	{
		EventRecordCursor records(EventData::GetStaticType());
		const std::uint8_t triggerType = Trigger::GetTriggerType();
		ClassAnswer handles([triggerType](const RuntimeInstance& runtime) { return classTriggerEntry(runtime, triggerType) != nullptr; });
		const RuntimeInstance* lastDefinition = nullptr;
		CodeEntry lastEntry = nullptr;
		ecs::Entity* const* position = entities.begin();
		ecs::Entity* const* const end = entities.end();
		const auto next = [&]() noexcept -> Interpreter::TriggerRun
		{
			// A run may have added entities, which moves the pool's arrays.
			records.Refresh();
			while (position != end)
			{
				EventData& data = records.RecordOf(**position++);
				if (!data.CanTick() || !data.IsInitialized())
					continue;
				if (!handles.For(data.GetInstance()))
					continue;
				// The object runs the entry of its own definition (the same class unless it was relinked since).
				RuntimeInstanceObject& object = data.GetUnit().GetObject();
				const RuntimeInstance* definition = &object.GetDefinition();
				if (definition != lastDefinition)
				{
					lastDefinition = definition;
					lastEntry = classTriggerEntry(*definition, triggerType);
				}
				if (lastEntry)
					return {lastEntry, &object};
			}
			return {};
		};
		g_interpreter.CallTriggerOnEach(next, dt, Trigger::Text, dt);
	}

	void EventDataSystem::Update(EntityView entities, float dt) { RunTickTrigger<EventTickTrigger>(entities, dt); }

	void EventDataSystem::PostUpdate(EntityView entities, float dt) { RunTickTrigger<EventPostUpdateTrigger>(entities, dt); }

	const char* EventDataSystem::ChooseConstructor(const ecs::Entity& entity, const EventData& data, std::uint8_t constructorIndex) const
	{
		if (entity.IsTemporary())
		{
			const auto identity = ecs::ParentData::Get(const_cast<ecs::Entity&>(entity)).GetCompositeIdentity();
			if (identity)
				if (const ecs::Entity* owner = identity->first.Get())
					if (const EventPrefabComponent* component = scriptComponentOf(owner->GetPrefab()))
						if (const char* constructor = component->GetChildCompositeConstructor(identity->second))
							return constructor;
		}
		else if (m_pSceneExtension)
		{
			if (const char* constructor = m_pSceneExtension->TryGetReplacementConstructor(entity.GetUID()))
				return constructor;
		}
		return data.GetUnit().GetConstructor(constructorIndex);
	}

	void EventDataSystem::OnPreCreate(const ecs::Entity& entity, unsigned char constructorIndex)
	{
		if (!entity.GetPrefab() || !m_pSceneSystem)
			return;
		EventData& data = dataOf(entity);
		// A prefab whose class has no linked form (its block is not linked) gives no script.
		const Instance* instance = data.GetUnit().TryGetInstance();
		if (!instance || !instance->HasRuntime())
			return;
		const char* constructor = ChooseConstructor(entity, data, constructorIndex);
		const core::Object owner = entityObject(entity);
		std::u16string scope;
		std::u16string name;
		if (entity.GetSerialization() != ecs::Serialization::None)
		{
			scope = m_blockName;
			name = core::objectToString(owner);
		}
		data.GetUnit().Init(std::move(scope), std::move(name), owner, *m_pSceneSystem, entity.IsTemporary(), constructor);
	}

	void EventDataSystem::OnCreate(const ecs::Entity& entity)
	{
		EventData& data = dataOf(entity);
		if (!data.IsInitialized())
			return;
		if (ecs::EntityReference* reference = entity.TryGetReference())
			reference->SetRuntimeObject(&data.GetUnit().GetObject());
		if (entity.IsActive())
			EventPreStartTrigger::Call(data.GetUnit().GetObject());
	}

	void EventDataSystem::OnPostCreate(const ecs::Entity& entity)
	{
		EventData& data = dataOf(entity);
		if (!data.IsInitialized() || !entity.IsActive())
			return;
		data.MarkStarted();
		EventStartTrigger::Call(data.GetUnit().GetObject());
	}

	void EventDataSystem::OnEnable(const ecs::Entity& entity)
	{
		EventData& data = dataOf(entity);
		if (!data.IsInitialized())
			return;
		if (!data.WasStarted())
		{
			EventPreStartTrigger::Call(data.GetUnit().GetObject());
			EventStartTrigger::Call(data.GetUnit().GetObject());
			data.MarkStarted();
		}
		EventEnableTrigger::Call(data.GetUnit().GetObject());
	}

	void EventDataSystem::OnDisable(const ecs::Entity& entity)
	{
		EventData& data = dataOf(entity);
		if (data.IsInitialized())
			EventDisableTrigger::Call(data.GetUnit().GetObject());
	}

	void EventDataSystem::OnRequestRemove(const ecs::Entity& entity, bool)
	{
		EventData& data = dataOf(entity);
		if (data.WasStarted() && data.IsInitialized())
			EventEndTrigger::Call(data.GetUnit().GetObject());
	}

	void EventDataSystem::OnBeginRemove(const ecs::Entity& entity, bool)
	{
		EventData& data = dataOf(entity);
		data.GetUnit().Finalize();
		data.MarkEnded();
	}

	void EventDataSystem::OnRemove(const ecs::Entity& entity, bool)
	{
		if (!dataOf(entity).IsInitialized())
			return;
		if (ecs::EntityReference* reference = entity.TryGetReference())
			reference->SetRuntimeObject(nullptr);
	}

	void EventDataSystem::OnPostRemove(const ecs::Entity& entity) { dataOf(entity).GetUnit().UnInit(); }
}
