#pragma once
// Entity scripts without a whole engine: the entity and script types
// registered as the packages register them, a game runtime holding the
// script game system (whose serializer keeps the entities' script state),
// prefabs built in code whose script class ("Count", an exposed Int at the
// object's first variable byte) runs handlers written through the byte-code
// generator and compiled to machine code, and scenes whose entity manager
// delivers its entity messages to the scene's EventDataSystem.

#include "tests/engine/Event/Binding/LinkedUnitTestSupport.h"
#include "tests/engine/Event/Jit/JitProgramSupport.h"
#include "tests/engine/Event/Runtime/LinkedRecordTestSupport.h"
#include "tests/support/GameFillers.h"

#include "engine/Asset2/Context.h"
#include "engine/Core/BaseContext.h"
#include "engine/Entity/Data/EntityAction.h"
#include "engine/Entity/Package.h"
#include "engine/Entity/Prefab/EntityPrefabComponent.h"
#include "engine/Entity/Prefab/Prefab.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityManager.h"
#include "engine/Entity/Runtime/EntityReference.h"
#include "engine/Entity/Runtime/MessageManager.h"
#include "engine/Entity/Runtime/ParentData.h"
#include "engine/Entity/Runtime/PrefabRegistry.h"
#include "engine/Event/Bytecode/BytecodeStream.h"
#include "engine/Event/Bytecode/InstructionComposites.h"
#include "engine/Event/Bytecode/Instructions.h"
#include "engine/Event/Bytecode/Location.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "engine/Event/Integration/BuiltinTriggers.h"
#include "engine/Event/Integration/EventData.h"
#include "engine/Event/Integration/EventGameSystem.h"
#include "engine/Event/Integration/EventPrefabComponent.h"
#include "engine/Event/Integration/EventSceneSystem.h"
#include "engine/Event/Integration/SceneExtension.h"
#include "engine/Event/Context.h"
#include "engine/Event/Model/IO.h"
#include "engine/Event/Model/Instance.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Model/Variable.h"
#include "engine/Event/Runtime/RuntimeInstance.h"
#include "engine/Event/Runtime/RuntimeInstanceObject.h"
#include "engine/Event/Runtime/RuntimeStorage.h"
#include "engine/Event/Runtime/StaticSectionID.h"
#include "engine/Game/Game.h"
#include "engine/Game/GameContext.h"
#include "engine/Game/GameRuntime.h"
#include "engine/Game/Scene.h"
#include "engine/Game/SceneContext.h"
#include "engine/Game/SceneRuntime.h"
#include "sdk/File/FileStreamStore.h"
#include "sdk/System/Format.h"
#include "sdk/System/SharedPtr.h"

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vl::event::test
{
	// Where a script object's first variable lies: right behind the object's fixed part.
	inline constexpr std::uint32_t EntityCountOffset = sizeof(RuntimeInstanceObject);

	// The script area's objects the "Event" prefab component reader works with, for the process.
	struct EntityScriptTypes
	{
		IO scriptIO;
		RuntimeStorage storage;

		static EntityScriptTypes& Get()
		{
			static EntityScriptTypes types;
			return types;
		}

	private:
		EntityScriptTypes()
		{
			Registry::RegisterScope(GLOBAL_SCOPE);
			Registry::RegisterBlock(u"", u"");
			Registry::RegisterBlock(u"Game", u"");
			// As the engine registers them: the entity package's types, then the script package's.
			ecs::Package entities;
			entities.OnRegisterTypes(core::BaseContext());
			EventData::RegisterWithSystem<EventDataSystem>(u"Engine\\Event");
			ecs::PrefabRegistry::RegisterComponentIO<EventPrefabComponent, EventPrefabComponentIO>(u"Event", scriptIO, storage, nullptr);
			AddBlock(u"Game");
		}

	public:
		// A runtime block of prefabs under "Game", without classes or static content of its own, waiting to be
		// linked. The registry keeps the name: a literal.
		RuntimeBlock& AddBlock(const char16_t* name)
		{
			if (sys::WStringView(name) != sys::WStringView(u"Game"))
				Registry::RegisterBlock(name, u"Game");
			file::OutFileStreamStoreMemory out(false);
			writeEmptyBlockData(out);
			const std::string data = out.GetData().ToString();
			file::InFileStream stream{sys::StringView(data)};
			RuntimeBlock& block = storage.AddBlock(name);
			block.LoadBinary(stream);
			return block;
		}
	};

	// What entity handlers write: "{label}:{entity UID}".
	inline std::vector<std::string>& entityScriptMarks()
	{
		static std::vector<std::string> marks;
		return marks;
	}

	inline int entityScriptOwnerUID(const ExecutionState& state)
	{
		const auto* object = static_cast<const RuntimeInstanceObject*>(state.pThis);
		const auto* reference = static_cast<const ecs::EntityReference*>(object->GetOwner());
		return reference ? reference->GetUID() : 0;
	}

	template <int Label>
	void entityScriptMark(const ExecutionState& state)
	{
		static const char* const labels[] = {"PreStart", "Start", "Enable", "Disable", "End", "Tick", "PostUpdate"};
		entityScriptMarks().push_back(sys::format("{}:{}", labels[Label], entityScriptOwnerUID(state)));
	}

	// Called with the entity's UID by the marking tick handler after its mark, when set.
	inline std::function<void(int)>& entityScriptTickHook()
	{
		static std::function<void(int)> hook;
		return hook;
	}

	inline void entityScriptCallTickHook(const ExecutionState& state)
	{
		if (entityScriptTickHook())
			entityScriptTickHook()(entityScriptOwnerUID(state));
	}

	inline void appendEntityScriptNative(BytecodeGenerator& writer, NativeCallFunction function)
	{
		InstructionList list;
		list.PushBack(sys::Pointer<BaseInstruction>(new CallNativeInstruction(SymbolRegistry::NativeCallEntry{function, false, "EntityMark"})));
		writer.AppendInstructions(std::move(list));
	}

	// Count += 1.
	inline void writeEntityCountIncrement(BytecodeGenerator& writer)
	{
		writer.WriteLoadWord(TargetLocation(ThisLocation{EntityCountOffset}));
		writer.WritePushIntConst(1);
		writer.WriteAddInt();
		writer.WriteStoreWord(TargetLocation(ThisLocation{EntityCountOffset}));
	}

	// Count = value.
	inline void writeEntityCountStore(BytecodeGenerator& writer, std::int32_t value)
	{
		writer.WritePushIntConst(value);
		writer.WriteStoreWord(TargetLocation(ThisLocation{EntityCountOffset}));
	}

	// The compiled handlers every test class shares: a constructor setting
	// Count to 0, one setting it to 100 (a replacement constructor), the
	// entity triggers that mark, a tick that adds one and marks, and a tick
	// that only adds one. The marking tick calls the tick hook last.
	class EntityScriptCode
	{
	public:
		EntityScriptCode()
		{
			BytecodeGenerator constructor;
			writeEntityCountStore(constructor, 0);
			constructor.WriteReturn();
			m_pConstructor = &m_program.Add(u"EntityConstruct", constructor);
			BytecodeGenerator replacement;
			writeEntityCountStore(replacement, 100);
			replacement.WriteReturn();
			m_pReplacement = &m_program.Add(u"EntityReplacement", replacement);
			AddMarking<0>(EventPreStartTrigger::GetTriggerType());
			AddMarking<1>(EventStartTrigger::GetTriggerType());
			AddMarking<2>(EventEnableTrigger::GetTriggerType());
			AddMarking<3>(EventDisableTrigger::GetTriggerType());
			AddMarking<4>(EventEndTrigger::GetTriggerType());
			AddMarking<6>(EventPostUpdateTrigger::GetTriggerType());
			BytecodeGenerator tick;
			writeEntityCountIncrement(tick);
			appendEntityScriptNative(tick, &entityScriptMark<5>);
			appendEntityScriptNative(tick, &entityScriptCallTickHook);
			tick.WriteReturn();
			m_vMarked.emplace_back(EventTickTrigger::GetTriggerType(), &m_program.Add(u"EntityTick", tick));
			BytecodeGenerator quiet;
			writeEntityCountIncrement(quiet);
			quiet.WriteReturn();
			m_pQuietTick = &m_program.Add(u"EntityQuietTick", quiet);
			m_program.Compile();

			std::uint8_t slots = 0;
			for (const auto& [type, frame] : m_vMarked)
				slots = std::max<std::uint8_t>(slots, type + 1);
			m_vMarkingTable.assign(slots, nullptr);
			for (const auto& [type, frame] : m_vMarked)
				m_vMarkingTable[type] = m_program.Entry(*frame);
			m_vQuietTable.assign(slots, nullptr);
			m_vQuietTable[EventTickTrigger::GetTriggerType()] = m_program.Entry(*m_pQuietTick);
		}

		CodeEntry Constructor() const { return m_program.Entry(*m_pConstructor); }
		CodeEntry Replacement() const { return m_program.Entry(*m_pReplacement); }
		const std::vector<CodeEntry>& MarkingTable() const noexcept { return m_vMarkingTable; }
		const std::vector<CodeEntry>& QuietTable() const noexcept { return m_vQuietTable; }
		CodeEntry QuietTick() const { return m_program.Entry(*m_pQuietTick); }

	private:
		template <int Label>
		void AddMarking(std::uint8_t triggerType)
		{
			BytecodeGenerator writer;
			appendEntityScriptNative(writer, &entityScriptMark<Label>);
			writer.WriteReturn();
			m_vMarked.emplace_back(triggerType, &m_program.Add(sys::format(u"EntityMark{}", Label), writer));
		}

		JitProgram m_program;
		const IntermediateEntryFrame* m_pConstructor = nullptr;
		const IntermediateEntryFrame* m_pReplacement = nullptr;
		const IntermediateEntryFrame* m_pQuietTick = nullptr;
		std::vector<std::pair<std::uint8_t, const IntermediateEntryFrame*>> m_vMarked;
		std::vector<CodeEntry> m_vMarkingTable;
		std::vector<CodeEntry> m_vQuietTable;
	};

	struct PrefabTableSpec
	{
		std::uint32_t frames = 0;
		std::vector<std::pair<std::int32_t, std::uint32_t>> keys{};
		// The key count the debug check holds and the frame count written; the real ones when unset.
		std::uint32_t checkedCount = 0xFFFFFFFF;
		std::uint32_t declaredFrames = 0xFFFFFFFF;
	};

	// One replacement-constructor table: its frames store 100 + their index into Count.
	inline void writePrefabTable(file::OutFileStream& out, const PrefabTableSpec& table)
	{
		BytecodeSerializeStream code(out, false);
		out.WriteUInt(table.declaredFrames == 0xFFFFFFFF ? table.frames : table.declaredFrames);
		for (std::uint32_t index = 0; index < table.frames; ++index)
		{
			BytecodeGenerator writer;
			writeEntityCountStore(writer, static_cast<std::int32_t>(100 + index));
			writer.WriteReturn();
			writer.Fixup(BytecodeFixupStream());
			IntermediateBytecode bytecode = std::move(writer).Generate();
			IntermediateEntryFrame(u"Child", std::move(bytecode.GetInstructions()), 0, EntryFrameType::Custom, false, EntryFrameCallType::None,
				false)
				.Serialize(code);
		}
		if (table.declaredFrames == 0xFFFFFFFF)
		{
			out.WriteCustomValueCheck(table.checkedCount == 0xFFFFFFFF ? static_cast<std::uint32_t>(table.keys.size()) : table.checkedCount);
			for (const auto& [key, frame] : table.keys)
			{
				out.WriteInt(key);
				out.WriteUInt(frame);
			}
		}
		code.Finish();
	}

	inline void writeEntityScriptClassBody(file::OutFileStream& out, std::uint32_t commands)
	{
		vl::test::LinkedUnitSpec unit;
		unit.declarations = {{}};
		for (std::uint32_t i = 0; i < commands; ++i)
			unit.commands.push_back({.id = i});
		vl::test::writeLinkedUnit(out, unit);
	}

	// A prefab of the block "Game" with its two components; its script class
	// has "Count" (exposed Int, saved) and, once linked, the table's handlers.
	class EntityScriptPrefab
	{
	public:
		EntityScriptPrefab(std::u16string name, std::uint64_t uid, const EntityScriptCode& code, const std::vector<CodeEntry>& table,
			ecs::Prefab* parent = nullptr, const char16_t* block = u"Game")
			: m_name(std::move(name)), m_section(4, block)
		{
			(void)EntityScriptTypes::Get();
			m_pPrefab = sys::SharedPtr<ecs::Prefab>(new ecs::Prefab());
			m_pPrefab->GetAssetData().Setup(m_name, m_name + u".prefab", sys::format(u"{}\\Prefabs\\{}.prefab", block, m_name));
			m_pPrefab->SetUID(uid);
			m_pPrefab->SetIsLoaded(true);
			m_pPrefab->SetParent(parent);
			for (std::uint8_t type = 0; type < ecs::PrefabRegistry::GetNumComponents(); ++type)
				m_pPrefab->SetComponent(type, ecs::PrefabRegistry::GetIO(type).CreateDefault(*m_pPrefab));
			Instance& instance = *Script().GetInstance();
			if (!parent)
			{
				Variable& count = instance.AddVariable(sys::Pointer<Variable>(new Variable(u"Count", core::TypeId(core::VariableType::Int),
					Visibility::Public, instance)));
				count.SetIsExposed(true);
			}
			Link(code, table);
			Script().InitEntity(*Entities().GetEntity());
			Script().OnLoad(*m_pPrefab);
		}
		EntityScriptPrefab(const EntityScriptPrefab&) = delete;
		EntityScriptPrefab& operator=(const EntityScriptPrefab&) = delete;
		// As an unloaded prefab: the tables detach, the class goes (it holds a count of the prefab).
		~EntityScriptPrefab()
		{
			Script().OnUnload(*m_pPrefab);
			if (Instance* instance = Script().GetInstance())
				instance->ClearRuntime();
			m_pRuntime.reset();
			ecs::PrefabRegistry::GetIO(u"Event").Unload(*m_pPrefab);
		}

		ecs::Prefab& Prefab() const noexcept { return *m_pPrefab; }
		EventPrefabComponent& Script() const { return EventPrefabComponent::Get(*m_pPrefab); }
		ecs::EntityPrefabComponent& Entities() const { return ecs::EntityPrefabComponent::Get(*m_pPrefab); }
		EventData& TemplateData() const
		{
			ecs::Entity& entity = *Entities().GetEntity();
			return entity.GetPool().GetData<EventData>(entity);
		}
		RuntimeInstance& Runtime() const noexcept { return *m_pRuntime; }

	private:
		// The class record as its block gives it, with the handlers and the constructor of the compiled code.
		void Link(const EntityScriptCode& code, const std::vector<CodeEntry>& table)
		{
			static int s_serial = 0;
			const std::string serial = std::to_string(++s_serial);
			const std::u16string characters = m_name + u"Count";
			vl::test::LinkedClassSpec spec{.characters = characters,
				.nameLength = static_cast<std::uint8_t>(m_name.size()),
				.typeDepth = static_cast<std::uint8_t>(m_pPrefab->GetParent() ? 1 : 0),
				.typeName = m_name,
				.assetUID = m_pPrefab->GetUID(),
				.values = {0},
				.objectSize = 4,
				.constructors = {"EntityScriptCtor" + serial},
				.destructor = "EntityScriptDtor" + serial};
			if (!m_pPrefab->GetParent())
				spec.variables = {{.nameLength = 5, .nameStart = static_cast<std::uint32_t>(m_name.size()), .value = 0, .serializable = true,
					.offset = 0}};
			m_bytes = vl::test::writtenLinkedRecord(false, [&](file::OutFileStream& out) { vl::test::writeLinkedClass(out, spec, writeEntityScriptClassBody); });
			file::InFileStream stream(m_bytes, false);
			Instance& instance = *Script().GetInstance();
			const RuntimeInstance* base = instance.GetBase() ? instance.GetBase()->TryGetRuntime() : nullptr;
			m_pRuntime = std::make_unique<RuntimeInstance>(instance, base, m_section, stream);
			m_pRuntime->m_pTriggerEntries = table.data();
			m_pRuntime->m_numTriggerEntries = static_cast<std::uint32_t>(table.size());
			m_pRuntime->m_vConstructors = {code.Constructor()};
			m_pRuntime->m_variableSize = 4;
			instance.SetRuntime(*m_pRuntime);
			Script().StoreRuntime();
		}

		std::u16string m_name;
		sys::SharedPtr<ecs::Prefab> m_pPrefab;
		std::string m_bytes;
		const StaticSectionID m_section;
		std::unique_ptr<RuntimeInstance> m_pRuntime;
	};

	// A game runtime whose script game system keeps the script state.
	class EntityScriptGame
	{
	public:
		// With `assets` the game's context has that asset storage and the process's script runtime storage: the
		// game's script system then finds the prefabs of its blocks.
		explicit EntityScriptGame(asset2::Context* assets = nullptr)
		{
			if (assets)
			{
				m_context.asset2 = assets;
				m_scripts.runtimeStorage = &EntityScriptTypes::Get().storage;
				m_context.event = &m_scripts;
			}
			game::GameRuntime::Systems systems;
			for (unsigned i = 0; i <= EventGameSystem::GetStaticType(); ++i)
			{
				if (i == EventGameSystem::GetStaticType())
					systems.EmplaceBack(sys::makePointer<EventGameSystem>());
				else
					systems.EmplaceBack(sys::makePointer<vl::test::impl::FillerGameSystem>());
			}
			m_runtime.SetSystems(std::move(systems));
			EventGameSystem::Get(m_runtime).Init(Context());
		}

		game::GameContext Context() const { return game::GameContext(&m_context, &m_runtime); }
		EventGameSystem& Scripts() const { return EventGameSystem::Get(m_runtime); }

	private:
		event::Context m_scripts;
		core::BaseContext m_context;
		game::Game m_game{u"EntityScripts"};
		game::GameRuntime m_runtime{m_game};
	};

	// One running scene: its runtime with the script scene system, an entity
	// manager whose messages reach the scene's EventDataSystem, and a
	// reference per entity (given before any other handler runs).
	class EntityScriptScene
	{
	public:
		// With `sceneData` the scene has the script scene extension, loaded from it (block data, then its
		// two replacement-constructor tables) and linked.
		EntityScriptScene(EntityScriptGame& game, const char16_t* name, std::uint64_t uid, const std::string* sceneData = nullptr)
			: m_scene(name, u"")
		{
			m_scene.SetUID(uid);
			if (sceneData)
			{
				m_scripts.runtimeStorage = &EntityScriptTypes::Get().storage;
				m_baseContext.event = &m_scripts;
				auto extension = sys::makePointer<SceneExtension>(m_baseContext);
				extension->SetScene(m_scene);
				SceneExtension& stored = *extension;
				game::Scene::Extentions extensions;
				for (unsigned i = 0; i <= SceneExtension::GetStaticType(); ++i)
					extensions.EmplaceBack(i == SceneExtension::GetStaticType() ? std::move(extension) : nullptr);
				m_scene.SetExtentions(std::move(extensions));
				stored.OnBeginLoad();
				file::InFileStream stream{sys::StringView(*sceneData)};
				stored.OnPostLoadBinary(stream);
				EntityScriptTypes::Get().storage.LinkBlocks();
			}
			game::SceneRuntime::Systems systems;
			for (unsigned i = 0; i <= EventSceneSystem::GetStaticType(); ++i)
			{
				if (i == EventSceneSystem::GetStaticType())
					systems.EmplaceBack(sys::makePointer<EventSceneSystem>());
				else
					systems.EmplaceBack(vl::test::impl::FillerSceneSystem::create());
			}
			m_pRuntime = std::make_unique<game::SceneRuntime>(m_scene, true);
			m_pRuntime->SetSystems(std::move(systems));
			m_context = game::SceneContext(game.Context(), m_pRuntime.get());
			EventSceneSystem::Get(*m_pRuntime).SetScene(*m_pRuntime);
			EventSceneSystem::Get(*m_pRuntime).Init(m_context);
			m_pSystem = std::make_unique<EventDataSystem>(m_context);

			m_manager.GetState().SetComponentPoolGroup();
			m_manager.SetComponentPoolGroup();
			ecs::MessageRegistrationContext registration = m_messages.BeginRegisterDefault();
			registration.RegisterTyped<ecs::EntityAction<ecs::PreCreateEntityAction>>(core::bind<&EntityScriptScene::GiveReference>(this));
			m_pSystem->RegisterMessages(registration);
		}
		EntityScriptScene(const EntityScriptScene&) = delete;
		EntityScriptScene& operator=(const EntityScriptScene&) = delete;
		// The entities go (their scripts end) while the scene still runs.
		~EntityScriptScene()
		{
			std::vector<int> uids;
			for (const ecs::Entity& entity : m_manager.AllEntities())
				uids.push_back(entity.GetUID());
			for (const int uid : uids)
				if (ecs::Entity* entity = m_manager.GetEntityByUID(uid))
					m_manager.RemoveEntity(*entity);
			m_manager.UpdateRuntimeState();
		}

		// Creates the entity (active or not) and starts it; serialization mode 0 when `recorded` is false.
		ecs::Entity& Create(int uid, ecs::Prefab* prefab, bool active = true, bool recorded = true)
		{
			return CreateWith(uid, prefab, {active, recorded, 0});
		}

		// Creates the entity as the next composite entity of `ownerUID`, known as such from its first message on.
		ecs::Entity& CreateComposite(int uid, ecs::Prefab* prefab, int ownerUID) { return CreateWith(uid, prefab, {true, true, ownerUID}); }

		void SetActive(int uid, bool active)
		{
			ecs::Entity& entity = *m_manager.GetEntityByUID(uid);
			ecs::ParentData::UpdateEntityActive(entity, active);
			m_manager.NotifyActiveChanged(entity, active);
		}

		void Remove(int uid)
		{
			m_manager.RemoveEntity(*m_manager.GetEntityByUID(uid));
			m_manager.UpdateRuntimeState();
		}

		// One tick's three passes over every entity.
		void Tick(float dt)
		{
			std::vector<ecs::Entity*> entities;
			for (ecs::Entity& entity : m_manager.AllEntities())
				entities.push_back(&entity);
			const ecs::BaseDataSystem::EntityView view(entities.data(), static_cast<std::uint32_t>(entities.size()));
			m_pSystem->PreUpdate(view, dt);
			m_pSystem->Update(view, dt);
			m_pSystem->PostUpdate(view, dt);
		}

		EventData& Data(int uid) const
		{
			ecs::Entity& entity = *m_manager.GetEntityByUID(uid);
			return entity.GetPool().GetData<EventData>(entity);
		}
		std::int32_t Count(int uid) const
		{
			std::int32_t value;
			std::memcpy(&value, Data(uid).GetUnit().GetObject().GetVariableData(), 4);
			return value;
		}
		ecs::EntityReference& Reference(int uid) { return *m_mReferences.at(uid); }
		const game::SceneContext& GetSceneContext() const noexcept { return m_context; }
		ecs::EntityManager& Manager() noexcept { return m_manager; }
		EventDataSystem& System() noexcept { return *m_pSystem; }
		EventSceneSystem& SceneScripts() const { return EventSceneSystem::Get(*m_pRuntime); }
		const game::Scene& Scene() const noexcept { return m_scene; }

	private:
		struct Settings
		{
			bool active;
			bool recorded;
			// The owner whose composite entity it is; 0 for none.
			int compositeOf;
		};

		ecs::Entity& CreateWith(int uid, ecs::Prefab* prefab, Settings settings)
		{
			m_mSettings[uid] = settings;
			ecs::Entity& created = m_manager.CreateEntity(u"Entity", uid, prefab, 0);
			ecs::Entity& entity = *m_manager.GetEntityByUID(created.GetUID());
			m_manager.PostCreateEntity(entity);
			m_manager.UpdateRuntimeState();
			// Records move as entities come: each reference holds its entity's current record.
			for (ecs::Entity& current : m_manager.AllEntities())
				if (const auto found = m_mReferences.find(current.GetUID()); found != m_mReferences.end())
					found->second->SetOwnedObject(&current);
			return *m_manager.GetEntityByUID(uid);
		}

		void GiveReference(const ecs::Entity& entity, unsigned char)
		{
			auto& created = const_cast<ecs::Entity&>(entity);
			auto [found, added] = m_mReferences.try_emplace(entity.GetUID(), nullptr);
			if (added)
			{
				found->second = std::make_unique<ecs::EntityReference>(entity.GetUID(), &m_scene);
				found->second->StoreSubType(0, false);
			}
			created.StoreReference(*found->second);
			const auto settings = m_mSettings.find(entity.GetUID());
			const bool recorded = settings == m_mSettings.end() || settings->second.recorded;
			created.SetSerialization(recorded ? ecs::Serialization::CurrentScene : ecs::Serialization::None);
			if (settings != m_mSettings.end() && !settings->second.active)
				ecs::ParentData::UpdateEntityActive(created, false);
			if (settings != m_mSettings.end() && settings->second.compositeOf != 0)
				ecs::ParentData::Get(*m_manager.GetEntityByUID(settings->second.compositeOf)).AddComposite(m_manager.GetHandleByUID(entity.GetUID()));
		}

		Context m_scripts;
		core::BaseContext m_baseContext;
		game::Scene m_scene;
		std::unique_ptr<game::SceneRuntime> m_pRuntime;
		game::SceneContext m_context;
		std::map<int, std::unique_ptr<ecs::EntityReference>> m_mReferences;
		std::map<int, Settings> m_mSettings;
		ecs::MessageManager m_messages;
		ecs::EntityManager m_manager{m_messages};
		std::unique_ptr<EventDataSystem> m_pSystem;
	};
}
