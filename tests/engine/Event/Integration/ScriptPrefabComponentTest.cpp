// The script prefab component: the prefab's class and its base, the
// attributes entities of the prefab show, the packed defaults block, the
// spawn variables, and the replacement-constructor tables (names, lookup,
// binary form and damaged data).

#include "tests/engine/Event/Integration/EntityScriptTestSupport.h"
#include "tests/engine/Event/Binding/BindRunSupport.h"

#include "engine/Asset2/Context.h"
#include "engine/Asset2/Storage.h"
#include "engine/Event/Compile/CompilationContext.h"
#include "engine/Event/Runtime/Interpreter.h"

#include "engine/Core/Object.h"
#include "engine/Core/String.h"
#include "engine/Core/VariableView.h"
#include "engine/Entity/Data/BaseComposite.h"
#include "engine/Entity/Data/CompositeData.h"
#include "engine/Entity/Data/CompositeDeclaration.h"
#include "engine/Event/Bytecode/BytecodeStream.h"
#include "engine/Entity/Data/CompositeGetter.h"
#include "engine/Event/Integration/EventCompositeUnits.h"
#include "sdk/File/FileException.h"
#include "sdk/File/FileStreamStore.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace vl::event
{
	namespace
	{
		Variable& addPrefabVariable(EventPrefabComponent& component, const char16_t* name, core::TypeId type, bool exposed = true)
		{
			Instance& instance = *component.GetInstance();
			Variable& variable = instance.AddVariable(sys::Pointer<Variable>(new Variable(name, type, Visibility::Public, instance)));
			variable.SetIsExposed(exposed);
			return variable;
		}

		// The stream of the given tables, in order.
		std::string prefabTables(bool debug, std::initializer_list<test::PrefabTableSpec> tables)
		{
			file::OutFileStreamStoreMemory out(debug);
			for (const test::PrefabTableSpec& table : tables)
				test::writePrefabTable(out, table);
			return out.GetData().ToString();
		}

		class PrefabScriptCompositeDeclaration final : public ecs::CompositeDeclaration
		{
		public:
			PrefabScriptCompositeDeclaration() : CompositeDeclaration(u"PrefabScriptComposite", {}) {}

		private:
			sys::SharedPtr<ecs::BaseComposite> OnCreateComposite() const override;
			bool QueryAbstract() const override { return false; }
		};

		// A script composite that names its own integration unit.
		class PrefabScriptComposite final : public ecs::BaseComposite
		{
		public:
			static const ecs::CompositeDeclaration& Declaration()
			{
				static const PrefabScriptCompositeDeclaration declaration;
				return declaration;
			}
			const ecs::CompositeDeclaration& GetDeclaration() const override { return Declaration(); }
			IntegrationUnit unit;

		private:
			sys::SharedPtr<ecs::BaseComposite> OnClone() const override { return sys::SharedPtr<ecs::BaseComposite>(new PrefabScriptComposite()); }
			std::uint16_t QuerySubType() const override { return 0; }
			void OnInit(const game::SceneContext&, std::uint8_t) override {}
			void OnRun(float) override {}
		};

		sys::SharedPtr<ecs::BaseComposite> PrefabScriptCompositeDeclaration::OnCreateComposite() const
		{
			return sys::SharedPtr<ecs::BaseComposite>(new PrefabScriptComposite());
		}

		const BaseIntegrationUnit* prefabCompositeUnit(const ecs::BaseComposite& composite) noexcept
		{
			const auto* script = dynamic_cast<const PrefabScriptComposite*>(&composite);
			return script ? &script->unit : nullptr;
		}

		ecs::EntityReference* s_pKeptComposite = nullptr;

		void keepGetterComposite(const ExecutionState& state) { s_pKeptComposite = state.pStack->Pop<ecs::EntityReference*>(); }

		// Compiles a unit calling the getter node and keeping its result, and runs it on the script object
		// (an entity's): what the getter returned.
		ecs::EntityReference* runCompositeGetter(const RegistryEntry& getter, const RuntimeInstanceObject& object)
		{
			static const sys::StringView keep = []
			{
				const sys::StringView stored = SymbolRegistry::RegisterOrAccessNativeCall("KeepGetterComposite", &keepGetterComposite);
				SymbolRegistry::SetNativeCallStackEffect(stored, 8, 0);
				return stored;
			}();
			bind_test::BoundRun run(getter, {});
			run.Keeper().compile = [](CompilationContext& context)
			{
				CallRecord call = context.BeginCall();
				CompilationContext body(context, call);
				body.AccessAttribute(0);
				body.Generator().WriteCallNative(keep);
				body.ReleaseLocalList(call.vReleaseList, true);
				body.ExitFrame();
			};
			test::JitProgram program;
			IntermediateEntryFrame& frame = run.AddTo(program, u"CompositeGetterRun");
			program.Compile();
			s_pKeptComposite = reinterpret_cast<ecs::EntityReference*>(std::uintptr_t(1));
			g_interpreter.Start(program.Entry(frame), 0.0f, const_cast<RuntimeInstanceObject*>(&object));
			return s_pKeptComposite;
		}

		class ScriptPrefabComponentTest : public ::testing::Test
		{
		protected:
			test::EntityScriptCode code;
			test::EntityScriptPrefab lamp{u"Lamp", 0x1A, code, code.MarkingTable()};
		};
	}

	TEST_F(ScriptPrefabComponentTest, ClassFollowsTheParentAndEntitiesShowItsVariables)
	{
		test::EntityScriptPrefab redLamp{u"RedLamp", 0x1B, code, code.MarkingTable(), &lamp.Prefab()};
		EXPECT_EQ(redLamp.Script().GetInstance()->GetBase(), lamp.Script().GetInstance());
		EXPECT_EQ(redLamp.Script().GetInstance()->GetOwnerType(), lamp.Prefab().GetFullOwnerType().GetId() == 255
				? redLamp.Script().GetInstance()->GetOwnerType()
				: redLamp.Prefab().GetFullOwnerType());

		// "CanTick", then the inherited "Count"; reads and writes go through the entity's script data.
		const EventPrefabComponent::DeclarationView entries = redLamp.Script().GetDeclaration();
		ASSERT_EQ(entries.Size(), 2u);
		EXPECT_EQ(entries[0].GetName(), sys::WStringView(u"CanTick"));
		EXPECT_EQ(entries[1].GetName(), sys::WStringView(u"Count"));
		EventData& data = redLamp.TemplateData();
		entries[1].SetValue(data, core::Variable::FromValue(std::int32_t(12)));
		const Variable& count = *lamp.Script().GetInstance()->GetVariable(u"Count");
		EXPECT_EQ(*static_cast<const std::int32_t*>(data.GetVariable(count).GetData()), 12);
		EXPECT_THROW(entries[1].SetValue(data, core::Variable::FromValue(1.5f)), VLRuntimeError);

		// The data declaration answers with the prefab's list for an entity of a loaded prefab.
		test::EntityScriptGame game;
		test::EntityScriptScene hall(game, u"Hall", 0x40);
		const ecs::Entity& instance = hall.Create(1, &redLamp.Prefab());
		const ecs::DataDeclaration& declaration = EventData::GetStaticDeclaration();
		EXPECT_EQ(declaration.GetName(), sys::WStringView(u"Event"));
		EXPECT_EQ(declaration.GetEntries(instance).Size(), 2u);
		redLamp.Prefab().SetIsLoaded(false);
		EXPECT_EQ(declaration.GetEntries(instance).Size(), 1u);
		redLamp.Prefab().SetIsLoaded(true);

		// The value the prefab gives: its own (12 against the parent's 0), one equal to the
		// parent's but not the default, and none where both templates hold the default.
		EXPECT_TRUE(redLamp.Script().GetPrefabValue(count).IsValid());
		lamp.TemplateData().SetVariable(count, core::Variable::FromValue(std::int32_t(12)));
		EXPECT_TRUE(redLamp.Script().GetPrefabValue(count).IsValid());
		lamp.TemplateData().SetVariable(count, core::Variable::FromValue(std::int32_t(0)));
		redLamp.TemplateData().SetVariable(count, core::Variable::FromValue(std::int32_t(0)));
		EXPECT_FALSE(redLamp.Script().GetPrefabValue(count).IsValid());
	}

	TEST_F(ScriptPrefabComponentTest, DefaultsArePackedWithoutGapsAndEndInPlace)
	{
		EventPrefabComponent& script = lamp.Script();
		Variable& label = addPrefabVariable(script, u"Label", core::TypeId(core::VariableType::String));
		Variable& level = addPrefabVariable(script, u"Level", core::TypeId(core::VariableType::Byte));
		addPrefabVariable(script, u"Hidden", core::TypeId(core::VariableType::Int), false);
		script.InitEntity(*lamp.Entities().GetEntity());
		EventData& data = lamp.TemplateData();
		data.SetVariable(label, core::Variable::FromValue(core::String(u"A label longer than an inline buffer holds")));
		data.SetVariable(level, core::Variable::FromValue(std::uint8_t(7)));

		EXPECT_EQ(script.GetDefaults(), nullptr);
		script.InitDefaults(data);
		const char* block = static_cast<const char*>(script.GetDefaults());
		ASSERT_NE(block, nullptr);
		// Count (4 bytes), then the string's 32, then the byte right behind it.
		EXPECT_EQ(reinterpret_cast<const core::String*>(block + 4)->ToView(), sys::WStringView(u"A label longer than an inline buffer holds"));
		EXPECT_EQ(static_cast<std::uint8_t>(block[36]), 7u);

		// A second build ends the first block's values; the end leaves the buffer for the next build.
		script.InitDefaults(data);
		script.ClearDefaults();
		EXPECT_NE(script.GetDefaults(), nullptr);
		script.ClearDefaults();

		// A class without default variables keeps the block it had (and builds none from nothing).
		test::EntityScriptPrefab bare{u"Bare", 0x1C, code, code.MarkingTable()};
		bare.Script().GetInstance()->RemoveVariable(*bare.Script().GetInstance()->GetVariable(u"Count"));
		bare.Script().InitDefaults(bare.TemplateData());
		EXPECT_EQ(bare.Script().GetDefaults(), nullptr);
	}

	TEST_F(ScriptPrefabComponentTest, SpawnVariablesLeaveOnceThePrefabSetsThem)
	{
		EventPrefabComponent& script = lamp.Script();
		Variable& colour = addPrefabVariable(script, u"Colour", core::TypeId(core::VariableType::Int));
		colour.SetUseOnSpawn(true);
		Variable& power = addPrefabVariable(script, u"Power", core::TypeId(core::VariableType::Int));
		power.SetUseOnSpawn(true);
		script.InitEntity(*lamp.Entities().GetEntity());
		EventData& data = lamp.TemplateData();
		EXPECT_EQ(script.CountSpawnVariables(data), 2u);
		data.SetVariable(colour, core::Variable::FromValue(std::int32_t(3)));
		EXPECT_EQ(script.CountSpawnVariables(data), 1u);
		std::vector<Variable*> offered;
		for (Variable* variable : script.EnumSpawnVariables(data))
			offered.push_back(variable);
		EXPECT_EQ(offered, std::vector<Variable*>{&power});
	}

	TEST_F(ScriptPrefabComponentTest, ConstructorTablesNameTheirObjectsAndResolveAfterLinking)
	{
		setCompositeUnitAccessor(&prefabCompositeUnit);
		// Two nested Lamps, and a script composite with UID 3 on the template entity.
		RuntimeStorage& storage = test::EntityScriptTypes::Get().storage;
		RuntimeBlock& hallBlock = test::EntityScriptTypes::Get().AddBlock(u"HallPrefabs");
		test::EntityScriptPrefab hall{u"Hall", 0x4A, code, code.MarkingTable(), nullptr, u"HallPrefabs"};
		auto& entityIO = static_cast<ecs::EntityPrefabComponentIO&>(ecs::PrefabRegistry::GetIO(u"Entity"));
		const ecs::EntityHandle root = hall.Entities().GetEntityHandle();
		entityIO.AddComposite(hall.Entities(), u"Left", &lamp.Prefab(), root);
		entityIO.AddComposite(hall.Entities(), u"Right", &lamp.Prefab(), root);
		ecs::Entity& templateEntity = *hall.Entities().GetEntity();
		auto composite = sys::SharedPtr<ecs::BaseComposite>(new PrefabScriptComposite());
		composite->SetUID(3);
		templateEntity.GetPool().GetData<ecs::CompositeData>(templateEntity).AddComposite(composite);

		std::vector<std::u16string> names;
		for (const auto& entry : hall.Script().GetChildConstructors().EnumSourceEntries())
			names.push_back(hall.Script().GetChildConstructors().GetEntryName(entry.key));
		for (const auto& entry : hall.Script().GetCompositeConstructors().EnumSourceEntries())
			names.push_back(hall.Script().GetCompositeConstructors().GetEntryName(entry.key));
		const std::u16string prefix = u"Prefab_" + hall.Prefab().GetUIDString() + u"/";
		EXPECT_EQ(names, (std::vector<std::u16string>{prefix + u"ChildComposite_0", prefix + u"ChildComposite_1", prefix + u"Root::Composite_3"}));
		setCompositeUnitAccessor(nullptr);

		// A read table: frames link with the prefab's block; a key without a frame gives nothing.
		EXPECT_EQ(&hallBlock, hall.Script().GetChildConstructors().GetBlock());
		const std::string table = prefabTables(false, {{.frames = 2, .keys = {{0, 1}, {1, 0}}}});
		file::InFileStream stream{sys::StringView(table)};
		hall.Script().GetChildConstructors().LoadBinary(stream);
		EXPECT_EQ(hall.Script().GetChildCompositeConstructor(0), nullptr);
		storage.LinkBlocks();
		EXPECT_NE(hall.Script().GetChildCompositeConstructor(0), nullptr);
		EXPECT_NE(hall.Script().GetChildCompositeConstructor(0), hall.Script().GetChildCompositeConstructor(1));
		EXPECT_EQ(hall.Script().GetChildCompositeConstructor(2), nullptr);
		EXPECT_EQ(hall.Script().GetCompositeConstructor(0xFFFFFFFF, 3), nullptr);
	}

	TEST_F(ScriptPrefabComponentTest, BinaryTablesRoundTripAndDamagedOnesAreRefusedWhole)
	{
		for (const bool debug : {false, true})
		{
			SCOPED_TRACE(debug ? "debug" : "plain");
			const std::string tables = prefabTables(debug, {{}, {.frames = 2, .keys = {{0, 1}, {1, 0}}}});
			file::InFileStream stream{sys::StringView(tables)};
			lamp.Script().LoadConstructorTables(stream);
			file::OutFileStreamStoreMemory written(debug);
			lamp.Script().SaveConstructorTables(written);
			test::EntityScriptPrefab copy{u"LampCopy", 0x1D, code, code.MarkingTable()};
			file::InFileStream reread{written.GetData()};
			copy.Script().LoadConstructorTables(reread);
			EXPECT_EQ(copy.Script().GetChildConstructors().GetKeys(), lamp.Script().GetChildConstructors().GetKeys());
			EXPECT_EQ(copy.Script().GetChildConstructors().GetNumFrames(), 2u);
			EXPECT_EQ(copy.Script().GetCompositeConstructors().GetNumFrames(), 0u);
		}

		struct DamagedPrefabTable
		{
			const char* what;
			std::string data;
			const char* message;
		};
		const DamagedPrefabTable cases[] = {
			{"frame count past the data", prefabTables(false, {{}, {.declaredFrames = 0x7FFFFFFF}}), "2147483647"},
			{"frame index past the frames", prefabTables(false, {{}, {.frames = 1, .keys = {{0, 1}}}}), "frame 1 among 1"},
			{"key count other than the frames", prefabTables(true, {{}, {.frames = 1, .keys = {{0, 0}}, .checkedCount = 2}}),
				"Invalid custom-stored valued."},
		};
		for (const DamagedPrefabTable& damaged : cases)
		{
			SCOPED_TRACE(damaged.what);
			impl::PrefabChildReplacementConstructors& children = lamp.Script().GetChildConstructors();
			const std::string good = prefabTables(false, {{.frames = 1, .keys = {{4, 0}}}});
			file::InFileStream goodStream{sys::StringView(good)};
			children.LoadBinary(goodStream);
			ASSERT_EQ(children.GetNumFrames(), 1u);
			file::InFileStream stream{sys::StringView(damaged.data)};
			try
			{
				lamp.Script().LoadConstructorTables(stream);
				ADD_FAILURE() << "damaged data was read";
			}
			catch (const file::FileException& error)
			{
				EXPECT_NE(std::string(error.what()).find(damaged.message), std::string::npos) << error.what();
			}
			EXPECT_EQ(children.GetNumFrames(), 0u);
			EXPECT_TRUE(children.GetKeys().empty());
		}
	}

	TEST_F(ScriptPrefabComponentTest, CompositeEntitiesGetGettersInThePrefabClass)
	{
		test::EntityScriptPrefab hall{u"Porch", 0x4B, code, code.MarkingTable()};
		auto& entityIO = static_cast<ecs::EntityPrefabComponentIO&>(ecs::PrefabRegistry::GetIO(u"Entity"));
		const ecs::EntityHandle root = hall.Entities().GetEntityHandle();
		entityIO.AddComposite(hall.Entities(), u"Door", nullptr, root);
		entityIO.AddComposite(hall.Entities(), u"Lamp", nullptr, root);
		const FullScope scope = hall.Script().GetInstance()->GetFullScope();
		const auto getters = [&]
		{
			std::vector<bool> present;
			for (const char16_t* name : {u"GetDoorComposite", u"GetLampComposite"})
				present.push_back(Registry::GetEntry(scope, name) != nullptr);
			return present;
		};

		ecs::registerCompositeEvents(hall.Prefab());
		EXPECT_EQ(getters(), (std::vector<bool>{true, true}));
		const Declaration& lampGetter = Registry::GetDeclaration(scope, u"GetLampComposite");
		EXPECT_TRUE(lampGetter.IsConst());
		EXPECT_TRUE(lampGetter.GetAttributes().IsEmpty());
		ASSERT_EQ(lampGetter.GetReturn().Size(), 1u);
		EXPECT_EQ(lampGetter.GetReturn()[0].GetName(), sys::WStringView(u"Lamp"));
		EXPECT_EQ(lampGetter.GetReturn()[0].GetTypeId().GetId(), core::ObjectHelper<ecs::EntityReference>::GetStaticType());
		ecs::unregisterCompositeEvents(hall.Prefab());
		EXPECT_EQ(getters(), (std::vector<bool>{false, false}));
		ecs::registerCompositeEvents(hall.Prefab());
		EXPECT_EQ(getters(), (std::vector<bool>{true, true}));

		// At run time the index addresses the owner's own composite entities.
		test::EntityScriptGame game;
		test::EntityScriptScene porch(game, u"Porch", 0x90);
		porch.Create(1, &lamp.Prefab());
		porch.Create(2, nullptr);
		porch.Create(3, nullptr);
		ecs::EntityManager& manager = porch.Manager();
		ecs::ParentData& record = ecs::ParentData::Get(*manager.GetEntityByUID(1));
		record.AddComposite(manager.GetHandleByUID(2));
		record.AddComposite(manager.GetHandleByUID(3));
		const RuntimeInstanceObject& object = porch.Data(1).GetUnit().GetObject();
		EXPECT_EQ(ecs::impl::getEntityComposite(object, 1), &porch.Reference(3));
		EXPECT_EQ(ecs::impl::getEntityComposite(object, 0), &porch.Reference(2));
		EXPECT_EQ(ecs::impl::getEntityComposite(object, 2), nullptr);

		// Compiled into a script and run on the entity's object.
		const RegistryEntry& doorGetter = *Registry::GetEntry(scope, u"GetDoorComposite");
		const RegistryEntry& lampGetterEntry = *Registry::GetEntry(scope, u"GetLampComposite");
		EXPECT_EQ(runCompositeGetter(doorGetter, object), &porch.Reference(2));
		EXPECT_EQ(runCompositeGetter(lampGetterEntry, object), &porch.Reference(3));
		// An instance with fewer composite entities than its prefab: past its list, null.
		porch.Create(4, &lamp.Prefab());
		porch.Create(5, nullptr);
		ecs::ParentData::Get(*manager.GetEntityByUID(4)).AddComposite(manager.GetHandleByUID(5));
		const RuntimeInstanceObject& shortObject = porch.Data(4).GetUnit().GetObject();
		EXPECT_EQ(runCompositeGetter(doorGetter, shortObject), &porch.Reference(5));
		EXPECT_EQ(runCompositeGetter(lampGetterEntry, shortObject), nullptr);

		porch.Remove(3);
		EXPECT_EQ(ecs::impl::getEntityComposite(object, 1), nullptr);
		EXPECT_EQ(runCompositeGetter(lampGetterEntry, porch.Data(1).GetUnit().GetObject()), nullptr);
		ecs::unregisterCompositeEvents(hall.Prefab());
	}

	TEST_F(ScriptPrefabComponentTest, GameStartAndScenePreparationBuildTheirBlocksDefaultsAndEndThemInPlace)
	{
		static constexpr const char16_t* cellarBlock = u"Scene_00000000000000B1";
		test::EntityScriptTypes::Get().AddBlock(cellarBlock);
		test::EntityScriptPrefab cellarLamp{u"CellarLamp", 0x1E, code, code.MarkingTable(), nullptr, cellarBlock};
		// Count, a label, and a counted reference to a prefab: each value in a defaults block holds a share of it.
		test::EntityScriptPrefab model{u"Model", 0x1F, code, code.MarkingTable()};
		if (!core::ObjectHelper<ecs::Prefab>::IsRegistered())
			core::ObjectHelper<ecs::Prefab>::Register();
		const core::TypeId prefabType(core::VariableType::Object, core::ObjectHelper<ecs::Prefab>::GetStaticType());
		const std::u16string text = u"A label longer than an inline buffer holds";
		for (const test::EntityScriptPrefab* prefab : {&lamp, &cellarLamp})
		{
			Variable& label = addPrefabVariable(prefab->Script(), u"Label", core::TypeId(core::VariableType::String));
			Variable& shape = addPrefabVariable(prefab->Script(), u"Shape", prefabType);
			prefab->Script().InitEntity(*prefab->Entities().GetEntity());
			prefab->TemplateData().SetVariable(label, core::Variable::FromValue(core::String(text)));
			ecs::Prefab* shapePrefab = &model.Prefab();
			prefab->TemplateData().SetVariable(shape, core::Variable(core::ConstVariableView(&shapePrefab, prefabType)));
		}
		const std::uint16_t templateShares = model.Prefab().NumRefs();
		asset2::Storage prefabs{asset2::Storage::CreateDelegate()};
		prefabs.AddLoadedAsset(lamp.Prefab(), std::string());
		prefabs.AddLoadedAsset(cellarLamp.Prefab(), std::string());
		asset2::Context assets{nullptr, &prefabs, nullptr};
		test::EntityScriptGame game{&assets};
		test::EntityScriptScene cellar(game, u"Cellar", 0xB1);
		ASSERT_EQ(game::makeSceneAssetBlockName(cellar.Scene()), std::u16string(cellarBlock));
		const auto label = [](const test::EntityScriptPrefab& prefab)
		{ return reinterpret_cast<const core::String*>(static_cast<const char*>(prefab.Script().GetDefaults()) + 4)->ToView(); };

		for (int round = 0; round < 2; ++round)
		{
			SCOPED_TRACE(round);
			game.Scripts().Start();
			ASSERT_NE(lamp.Script().GetDefaults(), nullptr);
			EXPECT_EQ(label(lamp), sys::WStringView(text));
			EXPECT_EQ(model.Prefab().NumRefs(), templateShares + 1);
			// The game builds its own block's prefabs only.
			if (round == 0)
			{
				EXPECT_EQ(cellarLamp.Script().GetDefaults(), nullptr);
			}
			cellar.SceneScripts().PrepareStart();
			ASSERT_NE(cellarLamp.Script().GetDefaults(), nullptr);
			EXPECT_EQ(label(cellarLamp), sys::WStringView(text));
			EXPECT_EQ(model.Prefab().NumRefs(), templateShares + 2);

			// The ends destroy the values where they lie and keep the buffers for the next build.
			const void* gameDefaults = lamp.Script().GetDefaults();
			const void* sceneDefaults = cellarLamp.Script().GetDefaults();
			cellar.SceneScripts().End();
			EXPECT_EQ(model.Prefab().NumRefs(), templateShares + 1);
			game.Scripts().End();
			EXPECT_EQ(model.Prefab().NumRefs(), templateShares);
			EXPECT_EQ(lamp.Script().GetDefaults(), gameDefaults);
			EXPECT_EQ(cellarLamp.Script().GetDefaults(), sceneDefaults);
		}
		prefabs.RemoveAsset(cellarLamp.Prefab());
		prefabs.RemoveAsset(lamp.Prefab());
		// The templates let go of the model before it goes.
		ecs::Prefab* none = nullptr;
		for (const test::EntityScriptPrefab* prefab : {&lamp, &cellarLamp})
			prefab->TemplateData().SetVariable(*prefab->Script().GetInstance()->GetVariable(u"Shape"), core::Variable(core::ConstVariableView(&none, prefabType)));
	}
}
