// Entity scripts: the triggers an entity's script gets through its life and
// the update passes, run as compiled handlers; the script state the game's
// serializer keeps for placed entities across removal and scene visits.

#include "tests/engine/Event/Integration/EntityScriptTestSupport.h"

#include "engine/Core/Object.h"
#include "engine/Core/ObjectRegistry.h"
#include "engine/Core/Variable.h"
#include "engine/Core/VariableView.h"
#include "engine/Entity/Data/BaseComposite.h"
#include "engine/Entity/Data/CompositeReference.h"
#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Compile/ObjectAccessContext.h"
#include "engine/Event/Compile/TypeInfoData.h"
#include "engine/Event/Model/FullScope.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Runtime/ExecutionState.h"
#include "engine/Event/Runtime/Interpreter.h"
#include "engine/Event/Runtime/Stack.h"
#include "tests/engine/Event/Binding/BindRunSupport.h"
#include "tests/engine/Event/Jit/JitProgramSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vl::event
{
	namespace
	{
		using EntityMarks = std::vector<std::string>;

		EntityMarks takeEntityMarks() { return std::exchange(test::entityScriptMarks(), {}); }

		class EntityScriptTest : public ::testing::Test
		{
		protected:
			void SetUp() override { takeEntityMarks(); }
			void TearDown() override { test::entityScriptTickHook() = nullptr; }

			test::EntityScriptCode code;
			test::EntityScriptPrefab crate{u"Crate", 0xC1, code, code.MarkingTable()};
			test::EntityScriptGame game;
		};
	}

	TEST_F(EntityScriptTest, TriggersFollowTheEntityLifeAndTheUpdatePasses)
	{
		test::EntityScriptScene town(game, u"Town", 0x70);

		// Created active: pre-start and start; the reference points at the script object.
		town.Create(1, &crate.Prefab());
		EXPECT_EQ(takeEntityMarks(), (EntityMarks{"PreStart:1", "Start:1"}));
		EXPECT_TRUE(town.Data(1).WasStarted());
		EXPECT_EQ(town.Reference(1).GetRuntimeObject(), &town.Data(1).GetUnit().GetObject());

		town.Tick(0.25f);
		town.Tick(0.25f);
		EXPECT_EQ(takeEntityMarks(), (EntityMarks{"Tick:1", "PostUpdate:1", "Tick:1", "PostUpdate:1"}));
		EXPECT_EQ(town.Count(1), 2);

		// "CanTick" off stops the update passes only.
		town.Data(1).SetCanTick(false);
		town.Tick(0.25f);
		town.SetActive(1, false);
		town.SetActive(1, true);
		EXPECT_EQ(takeEntityMarks(), (EntityMarks{"Disable:1", "Enable:1"}));
		EXPECT_EQ(town.Count(1), 2);
		town.Data(1).SetCanTick(true);

		// Created inactive: nothing until the first enable, which starts the script.
		town.Create(2, &crate.Prefab(), false);
		EXPECT_TRUE(takeEntityMarks().empty());
		EXPECT_TRUE(town.Data(2).GetUnit().IsInitialized());
		town.SetActive(2, true);
		EXPECT_EQ(takeEntityMarks(), (EntityMarks{"PreStart:2", "Start:2", "Enable:2"}));
		town.SetActive(2, false);
		town.SetActive(2, true);
		EXPECT_EQ(takeEntityMarks(), (EntityMarks{"Disable:2", "Enable:2"}));

		// A script that never started gets no end; a started one does, once.
		town.Create(3, &crate.Prefab(), false);
		town.Remove(3);
		EXPECT_TRUE(takeEntityMarks().empty());
		town.Remove(1);
		EXPECT_EQ(takeEntityMarks(), (EntityMarks{"End:1"}));
		EXPECT_EQ(town.Reference(1).GetRuntimeObject(), nullptr);

		// No prefab, no script: no trigger, no tick.
		town.Create(4, nullptr);
		EXPECT_FALSE(town.Data(4).IsInitialized());
		town.Tick(0.25f);
		EXPECT_EQ(takeEntityMarks(), (EntityMarks{"Tick:2", "PostUpdate:2"}));
		town.Remove(4);
		EXPECT_TRUE(takeEntityMarks().empty());
	}

	// A pass's view may mix the entities of two pools: each entity runs the
	// script of its own record, in the view's order, whichever pool it is in.
	TEST_F(EntityScriptTest, UpdatePassesTickEachEntityOfAViewSpanningPools)
	{
		test::EntityScriptScene town(game, u"Town", 0x72);
		town.Create(1, &crate.Prefab());
		town.Create(2, &crate.Prefab());
		// Created without an update of the manager: these stay in its pool of new entities.
		ecs::EntityManager& manager = town.Manager();
		manager.CreateEntity(u"Entity", 3, &crate.Prefab(), 0);
		manager.CreateEntity(u"Entity", 4, &crate.Prefab(), 0);
		ecs::Entity* view[] = {manager.GetEntityByUID(3), manager.GetEntityByUID(1), manager.GetEntityByUID(4), manager.GetEntityByUID(2)};
		ASSERT_NE(&view[0]->GetPool(), &view[1]->GetPool());
		ASSERT_EQ(&view[0]->GetPool(), &view[2]->GetPool());
		town.Data(4).SetCanTick(false);
		takeEntityMarks();

		town.System().Update(ecs::BaseDataSystem::EntityView(view, 4), 0.25f);
		EXPECT_EQ(takeEntityMarks(), (EntityMarks{"Tick:3", "Tick:1", "Tick:2"}));
		EXPECT_EQ(town.Count(1), 1);
		EXPECT_EQ(town.Count(2), 1);
		EXPECT_EQ(town.Count(3), 1);
		EXPECT_EQ(town.Count(4), 0);
		// Taken into the scene, so that the scene's end removes them with the others.
		for (const int uid : {3, 4})
			manager.PostCreateEntity(*manager.GetEntityByUID(uid));
		manager.UpdateRuntimeState();
	}

	// Each entity is looked at on its turn: a handler's error is logged with
	// the trigger's text and the pass goes on, and a handler that turns off a
	// later entity's "CanTick" keeps that one from ticking in the same pass.
	TEST_F(EntityScriptTest, TickPassGoesOnPastAFailingHandlerAndSeesWhatEarlierHandlersChanged)
	{
		test::EntityScriptScene town(game, u"Town", 0x73);
		for (const int uid : {1, 2, 3, 4})
			town.Create(uid, &crate.Prefab());
		ecs::EntityManager& manager = town.Manager();
		ecs::Entity* view[] = {manager.GetEntityByUID(1), manager.GetEntityByUID(2), manager.GetEntityByUID(3), manager.GetEntityByUID(4)};
		takeEntityMarks();
		Stack& stack = g_interpreter.GetPrimaryStack();
		char* const before = stack.GetPosition();
		vl::test::LogCapture log;
		test::entityScriptTickHook() = [&](int uid)
		{
			if (uid == 1)
				town.Data(3).SetCanTick(false);
			if (uid == 2)
				throw std::runtime_error("tick failed");
		};

		town.System().Update(ecs::BaseDataSystem::EntityView(view, 4), 0.25f);
		test::entityScriptTickHook() = nullptr;
		EXPECT_EQ(takeEntityMarks(), (EntityMarks{"Tick:1", "Tick:2", "Tick:4"}));
		EXPECT_EQ(town.Count(2), 1);
		EXPECT_EQ(town.Count(3), 0);
		EXPECT_EQ(town.Count(4), 1);
		const std::vector<std::string> errors = log.Messages("EVENT");
		ASSERT_EQ(errors.size(), 1u);
		EXPECT_EQ(errors[0].rfind("Error: Exception while executing trigger 'EventTickTrigger(timestep)':\n\ntick failed\n", 0), 0u) << errors[0];
		EXPECT_EQ(stack.GetPosition(), before);
	}

	// "CanTick" as an entity variable, read and written by compiled script code.
	TEST_F(EntityScriptTest, CanTickIsAnEntityVariableOfScripts)
	{
		if (!Registry::GetEntry(GLOBAL_SCOPE, u"GetEntityCanTick"))
			EventData::OnRegister(u"Engine\\Event");
		const RegistryEntry* getter = Registry::GetEntry(GLOBAL_SCOPE, u"GetEntityCanTick");
		const RegistryEntry* setter = Registry::GetEntry(GLOBAL_SCOPE, u"SetEntityCanTick");
		ASSERT_NE(getter, nullptr);
		ASSERT_NE(setter, nullptr);

		test::EntityScriptScene town(game, u"Town", 0x71);
		town.Create(1, &crate.Prefab());
		town.Create(2, &crate.Prefab());
		takeEntityMarks();
		// The scene's references are not counted; a script value holding one counts it for its life.
		for (const int uid : {1, 2})
			core::ObjectHelper<ecs::EntityReference>::AddRef(&town.Reference(uid));
		const auto entityValue = [&](int uid)
		{
			ecs::EntityReference* reference = &town.Reference(uid);
			return core::Variable(core::ConstVariableView(&reference, core::typeIdOf<ecs::EntityReference*>()));
		};
		const game::SceneContext* context = &town.GetSceneContext();

		bind_test::runBound(*setter, {entityValue(1), core::Variable::FromValue(false)}, context);
		EXPECT_FALSE(town.Data(1).CanTick());
		EXPECT_TRUE(town.Data(2).CanTick());
		EXPECT_EQ(bind_test::runBound(*getter, {entityValue(1)}, context), core::Variable::FromValue(false));
		EXPECT_EQ(bind_test::runBound(*getter, {entityValue(2)}, context), core::Variable::FromValue(true));
		town.Tick(0.25f);
		EXPECT_EQ(takeEntityMarks(), (EntityMarks{"Tick:2", "PostUpdate:2"}));

		bind_test::runBound(*setter, {entityValue(1), core::Variable::FromValue(true)}, context);
		EXPECT_EQ(bind_test::runBound(*getter, {entityValue(1)}, context), core::Variable::FromValue(true));
		town.Tick(0.25f);
		EXPECT_EQ(takeEntityMarks(), (EntityMarks{"Tick:1", "Tick:2", "PostUpdate:1", "PostUpdate:2"}));
	}

	TEST_F(EntityScriptTest, PlacedEntitiesKeepTheirScriptStateAcrossRemovalAndSceneVisits)
	{
		const EventGameSystem& scripts = game.Scripts();
		const auto savedCount = [&](const char16_t* name) -> std::optional<std::int32_t>
		{
			const core::ConstVariableView value = scripts.TryGetCurrentVariable(u"Scene_0000000000000070", name, u"Count");
			if (!value.IsValid())
				return std::nullopt;
			return *static_cast<const std::int32_t*>(value.GetData());
		};
		{
			test::EntityScriptScene town(game, u"Town", 0x70);
			town.Create(5, &crate.Prefab());
			town.Create(6, &crate.Prefab(), true, false);
			town.Create(-1, &crate.Prefab());
			for (int tick = 0; tick < 3; ++tick)
				town.Tick(0.5f);
			EXPECT_EQ(savedCount(u"0000000000000070::5"), 3);
			// Serialization mode 0 registers nothing.
			EXPECT_EQ(savedCount(u"0000000000000070::6"), std::nullopt);
			EXPECT_EQ(savedCount(u"0000000000000070::-1"), 3);
			// Removal captures the placed entity's state and drops the temporary one's.
			town.Remove(5);
			town.Remove(-1);
			EXPECT_EQ(savedCount(u"0000000000000070::5"), 3);
			EXPECT_EQ(savedCount(u"0000000000000070::-1"), std::nullopt);
		}
		{
			test::EntityScriptScene cellar(game, u"Cellar", 0xCE);
			cellar.Create(5, &crate.Prefab());
			EXPECT_EQ(cellar.Count(5), 0);
		}
		test::EntityScriptScene town(game, u"Town", 0x70);
		town.Create(5, &crate.Prefab());
		town.Create(6, &crate.Prefab(), true, false);
		EXPECT_EQ(town.Count(5), 3);
		EXPECT_EQ(town.Count(6), 0);
	}

	TEST_F(EntityScriptTest, SceneReplacementConstructorsBuildTheirEntitiesScripts)
	{
		// Block data without content, then the entity table (entity 7: frame 0, storing 100) and an empty composite table.
		file::OutFileStreamStoreMemory out(false);
		writeEmptyBlockData(out);
		test::writePrefabTable(out, {.frames = 1, .keys = {{7, 0}}});
		test::writePrefabTable(out, {});
		const std::string sceneData = out.GetData().ToString();

		test::EntityScriptScene yard(game, u"Yard", 0x7A, &sceneData);
		yard.Create(7, &crate.Prefab());
		yard.Create(8, &crate.Prefab());
		EXPECT_EQ(yard.Count(7), 100);
		EXPECT_EQ(yard.Count(8), 0);
	}

	TEST_F(EntityScriptTest, TemporaryCompositeEntitiesTakeTheirOwnersChildConstructors)
	{
		// The shed prefab's child table: composite 0 runs frame 1 (Count 101), composite 1 frame 0 (Count 100).
		test::EntityScriptTypes::Get().AddBlock(u"ShedPrefabs");
		test::EntityScriptPrefab shed{u"Shed", 0xC5, code, code.MarkingTable(), nullptr, u"ShedPrefabs"};
		file::OutFileStreamStoreMemory out(false);
		test::writePrefabTable(out, {.frames = 2, .keys = {{0, 1}, {1, 0}}});
		const std::string table = out.GetData().ToString();
		file::InFileStream stream{sys::StringView(table)};
		shed.Script().GetChildConstructors().LoadBinary(stream);
		test::EntityScriptTypes::Get().storage.LinkBlocks();

		test::EntityScriptScene yard(game, u"Yard", 0x7B);
		yard.Create(1, &shed.Prefab());
		yard.Create(2, &crate.Prefab());
		const struct
		{
			const char* what;
			int uid;
			int owner;
			std::int32_t count;
		} entities[] = {
			{"placed composite 0 keeps its own constructor", 3, 1, 0},
			{"temporary composite 1", -1, 1, 100},
			{"temporary composite 2 without a key", -2, 1, 0},
			{"temporary composite of a prefab without a table", -3, 2, 0},
			{"temporary entity that is no composite", -4, 0, 0},
		};
		for (const auto& entity : entities)
			entity.owner ? yard.CreateComposite(entity.uid, &crate.Prefab(), entity.owner) : yard.Create(entity.uid, &crate.Prefab());
		for (const auto& entity : entities)
			EXPECT_EQ(yard.Count(entity.uid), entity.count) << entity.what;
	}

	namespace
	{
		const void* s_castAccessed = nullptr;

		void recordCastAccess(const ExecutionState& state) noexcept { s_castAccessed = state.pStack->Pop<const void*>(); }

		// The accessible object of the name that code of a script class owned by `ownerType` may use to reach a `target`.
		const BaseAccessibleObjectSupplier& accessSupplier(std::uint8_t ownerType, sys::WStringView name, core::SpecificType target)
		{
			const core::Object owner(nullptr, core::SpecificType(ownerType, 0xFFFF));
			for (const core::ObjectRegistry::AccessibleObject& object : core::ObjectRegistry::EnumAccessibleObjects(owner, target, true))
				if (object.second == name)
					if (const auto supplier = Registry::TryGetAccessibleObjectSupplier(object.first, ownerType))
						return supplier->get();
			throw std::runtime_error("no accessible object " + sys::toUtf8(name));
		}

		// Stands for a live composite: scripts only test that their reference names one.
		class CastTestComposite final : public ecs::BaseComposite
		{
		public:
			const ecs::CompositeDeclaration& GetDeclaration() const override { throw std::logic_error("no declaration"); }

		private:
			sys::SharedPtr<ecs::BaseComposite> OnClone() const override { return {}; }
			std::uint16_t QuerySubType() const override { return 0; }
			void OnInit(const game::SceneContext&, std::uint8_t) override {}
			void OnRun(float) override {}
		};

		// Compiles the access as code of a script class and runs it on `object`: what it left, or its error.
		struct CastAccessOutcome
		{
			const void* accessed = nullptr;
			std::string error;
		};

		CastAccessOutcome runEntityAccess(const BaseAccessibleObjectSupplier& supplier, core::SpecificType target, bool throwing, void* object)
		{
			static const sys::StringView record = [] {
				const sys::StringView name = SymbolRegistry::RegisterNativeCall("EntityCastAccessRecord", &recordCastAccess);
				SymbolRegistry::SetNativeCallStackEffect(name, 8, 0);
				return name;
			}();
			BytecodeGenerator writer;
			supplier.GenerateAccess(ObjectAccessContext(writer, nullptr), target, throwing);
			writer.WriteCallNative(record);
			writer.WriteReturn();
			test::JitProgram program;
			const IntermediateEntryFrame& frame = program.Add(u"EntityCastAccess", writer);
			program.Compile();
			CastAccessOutcome outcome;
			s_castAccessed = &outcome;
			try
			{
				EXPECT_FALSE(g_interpreter.Start(program.Entry(frame), 0.0f, object));
				outcome.accessed = s_castAccessed;
			}
			catch (const std::exception& error)
			{
				const std::string text = error.what();
				outcome.error = text.substr(0, text.find('\n'));
			}
			return outcome;
		}
	}

	// "PARENT (Cast)" in an entity's script and "OWNER (Cast)" in a
	// composite's, as compiled code: the entity when its script is of the
	// class asked for, else null (the throwing form: the cast error); no
	// parent or no live composite gives null either way; the plain forms
	// give the entity whatever its class.
	TEST_F(EntityScriptTest, CastParentAndOwnerGiveTheEntityOfTheClassAskedFor)
	{
		test::EntityScriptPrefab gate{u"CastGate", 0xCA1, code, code.QuietTable()};
		test::EntityScriptPrefab torch{u"CastTorch", 0xCA2, code, code.QuietTable()};
		// As linking gives them: each class's path, and a table that leads to
		// it in front of its objects (kept while the objects live).
		const void* gateTable[] = {nullptr, nullptr};
		const void* torchTable[] = {nullptr, nullptr};
		const std::pair<test::EntityScriptPrefab*, const void**> classes[] = {{&gate, gateTable}, {&torch, torchTable}};
		std::uint8_t index = 20;
		for (const auto& [prefab, table] : classes)
		{
			// The sub-type the prefab's asset type gives its class.
			prefab->Script().GetInstance()->UpdateSubType(0x700 + index);
			prefab->Runtime().ComputeTypeInformation(index++);
			ASSERT_NE(prefab->Runtime().GetTypeInfoData(), nullptr);
			table[0] = prefab->Runtime().GetTypeInfoData()->GetClassPath().Data();
			prefab->Runtime().m_ppVTable = const_cast<void* const*>(reinterpret_cast<const void* const*>(table + 1));
		}
		const core::SpecificType gateType = gate.Script().GetInstance()->GetOwnerType();
		ASSERT_TRUE(gateType.HasSubType());
		ASSERT_EQ(&Registry::GetInstanceByType(gateType), gate.Script().GetInstance());

		// 1 (CastGate) holds 2; 3 (CastTorch) holds 4.
		test::EntityScriptScene town(game, u"CastTown", 0x7C);
		town.Create(1, &gate.Prefab());
		town.Create(2, &crate.Prefab());
		town.Create(3, &torch.Prefab());
		town.Create(4, &crate.Prefab());
		for (const auto& [parent, child] : {std::pair{1, 2}, std::pair{3, 4}})
			ASSERT_TRUE(ecs::ParentData::Get(*town.Manager().GetEntityByUID(parent)).AddChild(town.Manager().GetHandleByUID(child)));

		const std::uint8_t entityType = core::ObjectHelper<ecs::EntityReference>::GetStaticType();
		const std::uint8_t compositeType = core::ObjectHelper<ecs::CompositeReference>::GetStaticType();
		// The plain forms are listed where any entity is wanted.
		const core::SpecificType anyEntity(entityType, 0xFFFF);
		const BaseAccessibleObjectSupplier& castParent = accessSupplier(entityType, u"PARENT (Cast)", gateType);
		const BaseAccessibleObjectSupplier& parent = accessSupplier(entityType, u"PARENT", anyEntity);
		const BaseAccessibleObjectSupplier& castOwner = accessSupplier(compositeType, u"OWNER (Cast)", gateType);
		const BaseAccessibleObjectSupplier& owner = accessSupplier(compositeType, u"OWNER", anyEntity);

		// Script objects of composites of 1 and 3, and of a reference that names no live composite.
		CastTestComposite live;
		std::vector<std::unique_ptr<ecs::CompositeReference>> composites;
		std::vector<RuntimeInstanceObject::Pointer> compositeObjects;
		for (const int uid : {1, 3, 1})
		{
			// A share for the composite reference's own: the scene keeps the entity's reference.
			town.Reference(uid).AddRef();
			auto& reference = *composites.emplace_back(std::make_unique<ecs::CompositeReference>(composites.size() + 1, town.Reference(uid)));
			if (composites.size() < 3)
				reference.SetOwnedObject(&live);
			compositeObjects.push_back(RuntimeInstanceObject::CreateObject(crate.Runtime(),
				core::Object(&reference, core::SpecificType(compositeType, 0xFFFF)), town.GetSceneContext(), code.Constructor()));
		}
		const auto entityObject = [&](int uid) -> void* { return &town.Data(uid).GetUnit().GetObject(); };
		struct Row
		{
			const char* what;
			const BaseAccessibleObjectSupplier* supplier;
			void* object;
			bool throwing;
			int result;
			const char* error;
		};
		const Row rows[] = {
			{"parent of the class", &castParent, entityObject(2), false, 1, ""},
			{"parent of the class, throwing", &castParent, entityObject(2), true, 1, ""},
			{"parent of another class", &castParent, entityObject(4), false, 0, ""},
			{"parent of another class, throwing", &castParent, entityObject(4), true, 0, "has an incompatible type (was: 'CastTorch')."},
			{"no parent", &castParent, entityObject(1), false, 0, ""},
			{"no parent, throwing", &castParent, entityObject(1), true, 0, ""},
			{"plain parent of another class", &parent, entityObject(4), false, 3, ""},
			{"owner of the class", &castOwner, compositeObjects[0].Get(), false, 1, ""},
			{"owner of the class, throwing", &castOwner, compositeObjects[0].Get(), true, 1, ""},
			{"owner of another class", &castOwner, compositeObjects[1].Get(), false, 0, ""},
			{"owner of another class, throwing", &castOwner, compositeObjects[1].Get(), true, 0, "has an incompatible type (was: 'CastTorch')."},
			{"composite gone", &castOwner, compositeObjects[2].Get(), false, 0, ""},
			{"plain owner of another class", &owner, compositeObjects[1].Get(), false, 3, ""},
		};
		for (const Row& row : rows)
		{
			SCOPED_TRACE(row.what);
			const CastAccessOutcome outcome = runEntityAccess(*row.supplier, gateType, row.throwing, row.object);
			if (*row.error)
			{
				EXPECT_NE(outcome.error.find("TypeCastException"), std::string::npos) << outcome.error;
				EXPECT_NE(outcome.error.find(row.error), std::string::npos) << outcome.error;
				continue;
			}
			EXPECT_EQ(outcome.error, "");
			EXPECT_EQ(outcome.accessed, row.result ? &town.Reference(row.result) : nullptr);
		}
		compositeObjects.clear();

		// A class that has no linked form cannot be cast to, and nothing is written.
		Instance* gateClass = gate.Script().GetInstance();
		gateClass->ClearRuntime();
		BytecodeGenerator writer;
		EXPECT_THROW(castOwner.GenerateAccess(ObjectAccessContext(writer, nullptr), gateType, false), VLRuntimeError);
		EXPECT_TRUE(writer.GetInstructions().IsEmpty());
		gateClass->SetRuntime(gate.Runtime());
	}
}


namespace vl::event
{
	namespace
	{
		const void* s_constantAccessed = nullptr;

		void recordConstantAccess(const ExecutionState& state) noexcept { s_constantAccessed = state.pStack->Pop<const void*>(); }

		// The stand-in registered under the name for code owned by `ownerType`: the cast
		// forms are listed where an entity of a class is wanted, the plain ones where any entity is.
		core::Object accessibleObject(std::uint8_t ownerType, sys::WStringView name)
		{
			const std::uint8_t entityType = core::ObjectHelper<ecs::EntityReference>::GetStaticType();
			const core::Object owner(nullptr, core::SpecificType(ownerType, 0xFFFF));
			for (const std::uint16_t subType : {std::uint16_t(0xFFFF), std::uint16_t(1)})
				for (const core::ObjectRegistry::AccessibleObject& object :
					core::ObjectRegistry::EnumAccessibleObjects(owner, core::SpecificType(entityType, subType), true))
					if (object.second == name)
						return object.first;
			throw std::runtime_error("no accessible object " + sys::toUtf8(name));
		}
	}

	// "PARENT" as the constant value of a node in an entity's script graph:
	// the compiler takes it for a named object and reaches the running
	// entity's parent through its supplier (null for a root, the error where
	// the node takes no null), instead of handing the node the stand-in
	// object itself. The other three stand-ins are named objects too.
	TEST_F(EntityScriptTest, ParentAsAConstantIsTheParentOfTheRunningEntity)
	{
		test::EntityScriptScene town(game, u"ParentTown", 0x7D);
		town.Create(1, &crate.Prefab());
		town.Create(2, &crate.Prefab());
		ASSERT_TRUE(ecs::ParentData::Get(*town.Manager().GetEntityByUID(1)).AddChild(town.Manager().GetHandleByUID(2)));

		const std::uint8_t entityType = core::ObjectHelper<ecs::EntityReference>::GetStaticType();
		const std::uint8_t compositeType = core::ObjectHelper<ecs::CompositeReference>::GetStaticType();
		const core::SpecificType anyEntity(entityType, 0xFFFF);
		for (const auto& [ownerType, name] : {std::pair{entityType, u"PARENT (Cast)"}, std::pair{compositeType, u"OWNER"},
				 std::pair{compositeType, u"OWNER (Cast)"}})
			EXPECT_TRUE(core::isUserPredefinedObject(accessibleObject(ownerType, name))) << sys::toUtf8(sys::WStringView(name));
		EXPECT_FALSE(core::isUserPredefinedObject(core::Object(&town.Reference(1), anyEntity)));

		const core::Object parent = accessibleObject(entityType, u"PARENT");
		ASSERT_TRUE(core::isUserPredefinedObject(parent));
		const core::Variable constant = core::Variable::FromObject(parent);
		static const sys::StringView record = [] {
			const sys::StringView stored = SymbolRegistry::RegisterNativeCall("EntityConstantAccessRecord", &recordConstantAccess);
			SymbolRegistry::SetNativeCallStackEffect(stored, 8, 0);
			return stored;
		}();
		const struct
		{
			const char* what;
			int uid;
			bool canBeNull;
			int result;
			const char* error;
		} rows[] = {
			{"child", 2, true, 1, ""},
			{"child, no null taken", 2, false, 1, ""},
			{"root", 1, true, 0, ""},
			{"root, no null taken", 1, false, 0, "was null."},
		};
		for (const auto& row : rows)
		{
			SCOPED_TRACE(row.what);
			test::ContextUnit unit;
			unit.world.instance.m_ownerType = core::TypeId(core::VariableType::Object, entityType, false, 0xFFFF);
			RuntimeAttributeDeclaration attribute = test::queryAttribute(core::TypeId(core::VariableType::Object, entityType, false, 0xFFFF));
			attribute.canBeNull = row.canBeNull ? 1 : 0;
			const RuntimeDeclaration declaration({attribute}, {}, 1, 1);
			test::CallbackEntry start([](CompilationContext& context) { context.CallEntryOutput(); });
			test::CallbackEntry node([](CompilationContext& context) {
				CallRecord call = context.BeginCall();
				CompilationContext body(context, call);
				body.AccessAttribute(0);
				body.Generator().WriteCallNative(record);
				body.ReleaseLocalList(call.vReleaseList, true);
				body.ExitFrame();
			});
			const std::vector<core::ConstVariableView> values{constant.ToView()};
			RuntimeCommand& reader = unit.Add({}, {.entry = &node, .declaration = &declaration, .vAttributeValues = values, .vFullAttributeValues = values});
			const RuntimeCommand& entry = unit.Add({}, {.entry = &start, .vOutputTargets = {{&reader, 0}}});
			unit.CompileFrame(entry);

			test::JitProgram program;
			const IntermediateEntryFrame& frame = program.Add(u"EntityConstantAccess", unit.generator);
			program.Compile();
			s_constantAccessed = &constant;
			std::string error;
			char* const before = g_interpreter.GetPrimaryStack().GetPosition();
			try
			{
				EXPECT_FALSE(g_interpreter.Start(program.Entry(frame), 0.0f, &town.Data(row.uid).GetUnit().GetObject()));
			}
			catch (const std::exception& thrown)
			{
				// A script error without handler leaves its frame on the primary stack.
				g_interpreter.GetPrimaryStack().SetPosition(before);
				error = thrown.what();
			}
			if (*row.error)
			{
				EXPECT_NE(error.find(row.error), std::string::npos) << error;
				continue;
			}
			EXPECT_EQ(error, "");
			EXPECT_EQ(s_constantAccessed, row.result ? &town.Reference(row.result) : nullptr);
		}
	}
}
