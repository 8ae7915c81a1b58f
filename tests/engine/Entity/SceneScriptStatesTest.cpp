// The scene system's scoped state commands run as compiled script code:
// an outer and an inner scope on one entity, with probes that record the
// entity's active state inside each scope and after it.

#include "engine/Core/DynamicEnum.h"
#include "engine/Entity/Data/BaseComponent.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityReference.h"
#include "engine/Entity/Runtime/EntityWorld.h"
#include "engine/Entity/Runtime/SceneSystem.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "engine/Event/Model/FullScope.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Runtime/Stack.h"
#include "engine/Game/Scene.h"
#include "engine/Game/SceneRuntime.h"
#include "sdk/System/StringConversion.h"
#include "tests/engine/Entity/EntityTestSupport.h"
#include "tests/engine/Entity/SceneWorldTestSupport.h"
#include "tests/engine/Event/Binding/BindRunSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace vl;
using namespace vl::ecs;
using vl::test::ecs::EntityGame;

namespace
{
	const char* const STATES_WORLD = R"(World:
    UID: 3
    Entities:
        - UID: 1
          Name: Lamp
          Components:
              Health: {}
        - UID: 2
          Name: Door
        - UID: 3
          Name: Bell
          Components:
              Health: {}
)";

	// What the probes saw: "<probe> on" or "<probe> off".
	std::vector<std::string>& stateProbes()
	{
		static std::vector<std::string> probes;
		return probes;
	}
	Entity* g_pProbedEntity = nullptr;
	// A probed component type reports that component's state instead of the entity's.
	std::uint8_t g_probedComponent = BaseComponent::INVALID_TYPE;
	// Used by the probe numbered 9: the entity leaves the world at once.
	EntityGame* g_pStatesGame = nullptr;

	void recordStateProbe(const event::ExecutionState& state)
	{
		const std::uint32_t probe = state.pStack->Pop<std::uint32_t>();
		if (probe == 9)
		{
			g_pStatesGame->World().GetEntities().RemoveEntity(*g_pProbedEntity);
			g_pStatesGame->Entities().UpdateRuntimeState();
			stateProbes().push_back("removed");
			return;
		}
		const bool active =
			g_probedComponent == BaseComponent::INVALID_TYPE ? g_pProbedEntity->IsActive() : g_pProbedEntity->IsComponentActive(g_probedComponent);
		stateProbes().push_back(std::to_string(probe) + (active ? " on" : " off"));
	}

	const event::RegistryEntry& stateEntry(const char16_t* name)
	{
		const event::RegistryEntry* entry = event::Registry::GetEntry(event::GLOBAL_SCOPE, name);
		if (!entry)
			throw std::runtime_error("no entry " + sys::toUtf8(name));
		return *entry;
	}

	// The entity reference as a node's constant input.
	core::Variable scopedEntityInput(EntityReference* reference)
	{
		return core::Variable(core::ConstVariableView(&reference, core::typeIdOf<EntityReference*>()));
	}

	core::Variable componentTypeInput(std::uint8_t type)
	{
		return core::Variable(core::ConstVariableView(&type, core::DynamicEnum<BaseComponent>::GetTypeId()));
	}

	// A unit of the form start -> outer scope (inner scope (probe 1) then probe 2) then probe 3,
	// with the probes' numbers given; each scope's node and constant inputs are given.
	class ScopedStateRun
	{
	public:
		ScopedStateRun(const char16_t* node, std::vector<core::Variable> outerInputs, std::vector<core::Variable> innerInputs,
			std::uint32_t outerProbe = 2)
			: m_outer(std::move(outerInputs)), m_inner(std::move(innerInputs))
		{
			event::BytecodeTypeGenerator::Init();
			static const sys::StringView probeNative = event::SymbolRegistry::RegisterOrAccessNativeCall("RecordScopedStateProbe", &recordStateProbe);
			event::SymbolRegistry::SetNativeCallStackEffect(probeNative, 4, 0);
			for (std::uint32_t probe : {1u, outerProbe, 3u})
				m_probes.push_back(std::make_unique<event::test::CallbackEntry>([probe](event::CompilationContext& context)
					{
						context.Generator().WritePushIntConst(static_cast<std::int32_t>(probe));
						context.Generator().WriteCallNative(probeNative);
						// The last probe ends the frame (the test frame's exit needs a jump to it).
						if (probe == 3)
							context.ExitFrame();
					}));
			m_probeDeclaration = std::make_unique<event::RuntimeDeclaration>(std::vector<event::RuntimeAttributeDeclaration>{},
				std::vector<event::RuntimeReturnDeclaration>{}, 1, 0);
			std::vector<event::RuntimeCommand*> probes;
			for (const auto& probe : m_probes)
				probes.push_back(&m_unit.Add({}, {.entry = probe.get(), .declaration = m_probeDeclaration.get()}));

			const event::RegistryEntry& entry = stateEntry(node);
			std::vector<event::RuntimeAttributeDeclaration> attributes;
			for (const event::AttributeDeclaration& attribute : entry.GetDeclaration().GetAttributes())
				attributes.push_back(event::test::queryAttribute(attribute.GetTypeId()));
			m_scopeDeclaration = std::make_unique<event::RuntimeDeclaration>(attributes, std::vector<event::RuntimeReturnDeclaration>{}, 1, 2);
			const auto views = [](const std::vector<core::Variable>& values)
			{
				std::vector<core::ConstVariableView> made;
				for (const core::Variable& value : values)
					made.push_back(value.ToView());
				return made;
			};
			const std::vector<core::ConstVariableView> inner = views(m_inner);
			event::RuntimeCommand& innerScope = m_unit.Add({}, {.entry = &entry, .declaration = m_scopeDeclaration.get(),
				.vAttributeValues = inner, .vFullAttributeValues = inner, .vOutputTargets = {{probes[0], 0}, {probes[1], 0}}});
			m_unit.Record(innerScope).pScopeData = &m_innerData;
			const std::vector<core::ConstVariableView> outer = views(m_outer);
			event::RuntimeCommand& outerScope = m_unit.Add({}, {.entry = &entry, .declaration = m_scopeDeclaration.get(),
				.vAttributeValues = outer, .vFullAttributeValues = outer, .vOutputTargets = {{&innerScope, 0}, {probes[2], 0}}});
			m_unit.Record(outerScope).pScopeData = &m_outerData;
			m_start.compile = [](event::CompilationContext& context) { context.CallEntryOutput(); };
			m_pStart = &m_unit.Add({}, {.entry = &m_start, .vOutputTargets = {{&outerScope, 0}}});
		}

		// Compiles and runs the unit for the scene context.
		void Run(const game::SceneContext& context)
		{
			m_unit.CompileFrame(*m_pStart);
			event::IntermediateEntryFrame& frame = m_program.Add(u"ScopedStates", m_unit.generator);
			m_program.Compile();
			m_object.context = &context;
			char* const before = event::g_interpreter.GetPrimaryStack().GetPosition();
			try
			{
				event::g_interpreter.Start(m_program.Entry(frame), 0.0f, &m_object);
			}
			catch (...)
			{
				event::g_interpreter.GetPrimaryStack().SetPosition(before);
				throw;
			}
		}

	private:
		std::vector<core::Variable> m_outer;
		std::vector<core::Variable> m_inner;
		event::test::ContextUnit m_unit;
		event::test::CallbackEntry m_start;
		std::vector<std::unique_ptr<event::test::CallbackEntry>> m_probes;
		std::unique_ptr<event::RuntimeDeclaration> m_probeDeclaration;
		std::unique_ptr<event::RuntimeDeclaration> m_scopeDeclaration;
		event::CommandScopeData m_innerData;
		event::CommandScopeData m_outerData;
		const event::RuntimeCommand* m_pStart = nullptr;
		event::test::JitProgram m_program;
		event::bind_test::BindRunObject m_object;
	};

	class SceneScriptStatesTest : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			if (!event::Registry::GetEntry(event::GLOBAL_SCOPE, u"DoEntityState"))
				SceneSystem::OnRegister(u"Engine\\Entity");
		}

		SceneScriptStatesTest()
		{
			m_game.Enter(m_game.AddScene(0xC1, u"States", STATES_WORLD));
			g_pProbedEntity = m_game.Find(1);
			g_pStatesGame = &m_game;
			stateProbes().clear();
		}
		~SceneScriptStatesTest() override
		{
			g_pProbedEntity = nullptr;
			g_pStatesGame = nullptr;
			g_probedComponent = BaseComponent::INVALID_TYPE;
		}

		EntityGame m_game;
	};
}

TEST_F(SceneScriptStatesTest, RegistersTheScopedCommandsAndForceUpdate)
{
	for (const char16_t* name : {u"DoComponentState", u"DoEntityState", u"ForceUpdateEntityChildren"})
	{
		SCOPED_TRACE(sys::toUtf8(name));
		EXPECT_EQ(stateEntry(name).GetFilter(), sys::WStringView(u"Engine\\Entity"));
	}
	const event::Declaration& scoped = stateEntry(u"DoEntityState").GetDeclaration();
	ASSERT_EQ(scoped.GetOutput().Size(), 2u);
	EXPECT_EQ(scoped.GetOutput()[1].GetName(), sys::WStringView(u"then"));
	ASSERT_EQ(scoped.GetAttributes().Size(), 2u);
	EXPECT_EQ(scoped.GetAttributes()[0].GetName(), sys::WStringView(u"entity"));
	EXPECT_EQ(scoped.GetAttributes()[1].GetName(), sys::WStringView(u"isActive"));
	// The component pin is a value of the enumeration of component types.
	const event::Declaration& component = stateEntry(u"DoComponentState").GetDeclaration();
	ASSERT_EQ(component.GetAttributes().Size(), 3u);
	EXPECT_EQ(component.GetAttributes()[1].GetName(), sys::WStringView(u"component"));
	EXPECT_EQ(component.GetAttributes()[1].GetTypeId(), core::DynamicEnum<BaseComponent>::GetTypeId());
	EXPECT_EQ(component.GetAttributes()[2].GetTypeId(), core::TypeId(core::VariableType::Bool));
}

TEST_F(SceneScriptStatesTest, ScopesRestoreInReverseAndEqualStatesPassThrough)
{
	struct Row
	{
		const char* name;
		bool outer;
		bool inner;
		std::vector<std::string> probes;
	};
	// Probe 1 runs inside both scopes, probe 2 inside the outer one only, probe 3 after both.
	const std::vector<Row> rows = {
		{"off, then on inside", false, true, {"1 on", "2 off", "3 on"}},
		{"on as it already is, then off", true, false, {"1 off", "2 on", "3 on"}},
		{"off twice", false, false, {"1 off", "2 off", "3 on"}},
	};
	const std::uint8_t health = vl::test::ecs::Health::GetStaticType();
	for (const bool component : {false, true})
	{
		g_probedComponent = component ? health : BaseComponent::INVALID_TYPE;
		for (const Row& row : rows)
		{
			SCOPED_TRACE(std::string(component ? "component: " : "entity: ") + row.name);
			stateProbes().clear();
			const core::Variable entity = scopedEntityInput(&m_game.Entities().GetReference(1));
			const auto inputs = [&](bool state)
			{
				if (component)
					return std::vector<core::Variable>{entity, componentTypeInput(health), core::Variable::FromValue(state)};
				return std::vector<core::Variable>{entity, core::Variable::FromValue(state)};
			};
			ScopedStateRun run(component ? u"DoComponentState" : u"DoEntityState", inputs(row.outer), inputs(row.inner));
			run.Run(m_game.Runtime().GetContext());
			EXPECT_EQ(stateProbes(), row.probes);
			EXPECT_TRUE(m_game.Find(1)->IsActive());
			EXPECT_TRUE(m_game.Find(1)->IsComponentActive(health));
		}
	}
}

TEST_F(SceneScriptStatesTest, AnEntityRemovedInsideTheScopeMakesTheFinalizerThrowAndRestoreNothing)
{
	const std::uint8_t health = vl::test::ecs::Health::GetStaticType();
	struct Row
	{
		const char16_t* node;
		int uid;
	};
	for (const Row& row : {Row{u"DoEntityState", 1}, Row{u"DoComponentState", 3}})
	{
		SCOPED_TRACE(sys::toUtf8(row.node));
		g_pProbedEntity = m_game.Find(row.uid);
		g_probedComponent = row.uid == 3 ? health : BaseComponent::INVALID_TYPE;
		stateProbes().clear();
		const core::Variable entity = scopedEntityInput(&m_game.Entities().GetReference(row.uid));
		const auto inputs = [&](bool state)
		{
			if (g_probedComponent != BaseComponent::INVALID_TYPE)
				return std::vector<core::Variable>{entity, componentTypeInput(health), core::Variable::FromValue(state)};
			return std::vector<core::Variable>{entity, core::Variable::FromValue(state)};
		};
		// Removed inside the outer scope, after the inner one ended.
		ScopedStateRun run(row.node, inputs(false), inputs(true), 9);
		std::string error;
		try
		{
			run.Run(m_game.Runtime().GetContext());
		}
		catch (const std::exception& raised)
		{
			error = raised.what();
		}
		const std::string expected = "Entity '" + std::to_string(row.uid) + "' does not exist anymore.";
		EXPECT_NE(error.find(expected), std::string::npos) << error;
		EXPECT_EQ(stateProbes(), (std::vector<std::string>{"1 on", "removed"}));
		EXPECT_EQ(m_game.Find(row.uid), nullptr);
	}
}

TEST_F(SceneScriptStatesTest, ComponentScopeKeepsACountedShareOfTheEntity)
{
	Entity& lamp = *m_game.Find(1);
	const core::DynamicEnum<BaseComponent> health(vl::test::ecs::Health::GetStaticType());
	ASSERT_TRUE(lamp.IsComponentActive(health.GetValue()));
	SceneSystem& system = m_game.Entities();
	const std::uint32_t shares = system.GetReference(1).NumRefs();
	{
		const SceneSystem::ComponentStateScope outer = system.DoComponentState(lamp, health, false);
		const SceneSystem::ComponentStateScope inner = system.DoComponentState(lamp, health, false);
		// Each scope holds a share of the reference while it lasts.
		EXPECT_EQ(system.GetReference(1).NumRefs(), shares + 2);
		system.DoComponentStateFinalizer(inner);
		EXPECT_FALSE(lamp.IsComponentActive(health.GetValue()));
		system.DoComponentStateFinalizer(outer);
		EXPECT_TRUE(lamp.IsComponentActive(health.GetValue()));
	}
	EXPECT_EQ(system.GetReference(1).NumRefs(), shares);
}
