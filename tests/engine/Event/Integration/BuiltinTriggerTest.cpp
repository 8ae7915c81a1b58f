// The built-in triggers: their registration as script nodes with interrupt
// nodes, and their runs on static sections and script objects as generated code.

#include "tests/engine/Event/Binding/LinkedUnitTestSupport.h"
#include "tests/engine/Event/Compile/CompilationContextTestSupport.h"
#include "tests/engine/Event/Jit/JitProgramSupport.h"
#include "tests/engine/Event/Model/ClassTestSupport.h"
#include "tests/engine/Event/Runtime/LinkedRecordTestSupport.h"
#include "tests/support/LogCapture.h"

#include "engine/Core/BaseContext.h"
#include "engine/Core/Object.h"
#include "engine/Event/Binding/CompilerMessageSink.h"
#include "engine/Event/Binding/RuntimeCommand.h"
#include "engine/Event/Binding/ValidityContext.h"
#include "engine/Event/Bytecode/EvaluationContext.h"
#include "engine/Event/Model/Command.h"
#include "engine/Event/Model/DynamicDeclaration.h"
#include "engine/Event/Model/Instance.h"
#include "engine/Event/Model/Method.h"
#include "engine/Event/Model/UnitContext.h"
#include "engine/Event/Bytecode/Instructions.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "engine/Event/Integration/BuiltinTriggers.h"
#include "engine/Event/Model/FullScope.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Model/Variable.h"
#include "engine/Event/Runtime/RuntimeInstance.h"
#include "engine/Event/Runtime/RuntimeInstanceObject.h"
#include "engine/Event/Runtime/StaticSectionData.h"
#include "engine/Game/SceneContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace vl::event
{
	// Stands in for linking: a class with a trigger table of its own.
	struct RuntimeInstanceTestAccess
	{
		static void SetTriggerEntries(RuntimeInstance& instance, const CodeEntry* entries, std::uint32_t count)
		{
			instance.m_pTriggerEntries = entries;
			instance.m_numTriggerEntries = count;
		}
	};

	namespace
	{
		// What a trigger's graph saw: which graph ran, its object, its run's
		// time step and the first 12 bytes above its frame link (its inputs).
		struct TriggerRunSeen
		{
			int graph;
			void* object;
			float dt;
			unsigned char inputs[12];
		};
		std::vector<TriggerRunSeen> s_triggerRuns;

		template <int Graph>
		void recordTriggerRun(const ExecutionState& state)
		{
			TriggerRunSeen seen{Graph, state.pThis, state.dt, {}};
			// Up to 12 bytes: a run without inputs may sit at the top of the stack.
			const char* inputs = state.pFrame + 8;
			const std::size_t available = static_cast<std::size_t>(state.pStack->GetTop() - inputs);
			std::memcpy(seen.inputs, inputs, std::min(sizeof(seen.inputs), available));
			s_triggerRuns.push_back(seen);
		}

		void appendTriggerNative(BytecodeGenerator& writer, NativeCallFunction function)
		{
			InstructionList list;
			list.PushBack(sys::Pointer<BaseInstruction>(new CallNativeInstruction(SymbolRegistry::NativeCallEntry{function, false, "Native"})));
			writer.AppendInstructions(std::move(list));
		}

		// A graph that records its run; a failing one divides by zero afterwards.
		template <int Graph>
		CodeEntry addTriggerGraph(test::JitProgram& program, std::vector<const IntermediateEntryFrame*>& frames, bool fails = false)
		{
			BytecodeGenerator writer;
			appendTriggerNative(writer, &recordTriggerRun<Graph>);
			if (fails)
			{
				writer.WritePushIntConst(Graph);
				writer.WritePushIntConst(0);
				writer.WriteDivInt();
				writer.WritePop(4);
			}
			writer.WriteReturn();
			frames.push_back(&program.Add(sys::format(u"Graph{}", Graph), writer));
			return nullptr;
		}

		constexpr std::uint8_t TriggerTestEntityType = 233;

		// The entity owner type the triggers were registered with.
		void registerTriggersForTest()
		{
			if (getEntityReferenceObjectType() == core::NO_SPECIFIC_TYPE)
				setEntityReferenceObjectType(TriggerTestEntityType);
			Registry::RegisterScope(GLOBAL_SCOPE);
			registerEventTriggers();
		}

		struct BuiltinTriggerCase
		{
			const char16_t* name;
			std::uint8_t type;
			bool isStatic;
			std::uint8_t inputSize;
			bool canYield;
		};
	}

	TEST(BuiltinTriggerTest, RegistersElevenTriggersEachWithItsInterruptNode)
	{
		registerTriggersForTest();
		// In the order of registration; type indices count per owner kind.
		const std::uint8_t init = EventInitTrigger::GetTriggerType();
		const std::uint8_t postUpdate = EventPostUpdateTrigger::GetTriggerType();
		const BuiltinTriggerCase cases[] = {
			{u"EventInitTrigger", init, true, 0, true},
			{u"EventUpdateTrigger", std::uint8_t(init + 1), true, 4, true},
			{u"EventPostUpdateTrigger", postUpdate, false, 4, true},
			{u"EventPreStartTrigger", std::uint8_t(postUpdate + 1), false, 0, true},
			{u"EventStartTrigger", std::uint8_t(postUpdate + 2), false, 0, true},
			{u"EventEnableTrigger", std::uint8_t(postUpdate + 3), false, 0, true},
			{u"EventDisableTrigger", std::uint8_t(postUpdate + 4), false, 0, false},
			{u"EventTickTrigger", std::uint8_t(postUpdate + 5), false, 4, true},
			{u"EventEndTrigger", std::uint8_t(postUpdate + 6), false, 0, false},
			{u"EventSceneChangedTrigger", std::uint8_t(init + 2), true, 12, true},
			{u"EventSaveLoadedTrigger", std::uint8_t(init + 3), true, 0, true},
		};
		for (const BuiltinTriggerCase& trigger : cases)
		{
			SCOPED_TRACE(sys::toUtf8(trigger.name));
			const auto* entry = dynamic_cast<const BaseTriggerEntry*>(Registry::GetEntry(GLOBAL_SCOPE, trigger.name));
			ASSERT_NE(entry, nullptr);
			EXPECT_EQ(entry->GetFilter(), sys::WStringView(u"Application\\Event"));
			EXPECT_EQ(entry->GetTriggerIdentifier(), (TriggerIdentifier{trigger.type, std::uint8_t(trigger.isStatic ? 1 : 0)}));
			EXPECT_EQ(entry->GetInputSize(), trigger.inputSize);
			EXPECT_FALSE(entry->IsExcludedFromBuild());
			const std::uint8_t owner = trigger.isStatic ? 255 : getEntityReferenceObjectType();
			EXPECT_EQ(Registry::CanTriggerYield(owner, trigger.type), trigger.canYield);

			const auto* interrupt = dynamic_cast<const impl::BaseTriggerInterruptEntry*>(
				Registry::GetEntry(GLOBAL_SCOPE, sys::format(u"{}Interrupt", trigger.name)));
			ASSERT_NE(interrupt, nullptr);
			EXPECT_EQ(interrupt->GetTriggerIdentifier(), entry->GetTriggerIdentifier());
			EXPECT_EQ(interrupt->GetTargetType(), TargetType::Default);
		}
		// The outputs by name and type.
		const Declaration& sceneChanged = Registry::GetDeclaration(GLOBAL_SCOPE, u"EventSceneChangedTrigger");
		ASSERT_EQ(sceneChanged.GetReturn().Size(), 2u);
		EXPECT_EQ(sceneChanged.GetReturn()[0].GetName(), sys::WStringView(u"scene"));
		EXPECT_EQ(sceneChanged.GetReturn()[0].GetTypeId().GetType(), core::VariableType::Object);
		EXPECT_EQ(sceneChanged.GetReturn()[1].GetName(), sys::WStringView(u"isPrimary"));
		EXPECT_EQ(sceneChanged.GetReturn()[1].GetTypeId(), core::TypeId(core::VariableType::Bool));
	}

	TEST(BuiltinTriggerTest, StaticTriggersRunEveryHandlerOfTheSectionInOrder)
	{
		registerTriggersForTest();
		vl::test::LogCapture log;
		test::JitProgram program;
		std::vector<const IntermediateEntryFrame*> frames;
		addTriggerGraph<1>(program, frames);
		addTriggerGraph<2>(program, frames, true);
		addTriggerGraph<3>(program, frames);
		addTriggerGraph<4>(program, frames);
		program.Compile();

		StaticSectionData section(u"Game");
		section.ResizeStaticTriggers(EventSaveLoadedTrigger::GetTriggerType() + 1u);
		for (int i = 0; i < 3; ++i)
			section.AddStaticTrigger(EventInitTrigger::GetTriggerType(), program.Entry(*frames[i]));
		section.AddStaticTrigger(EventSceneChangedTrigger::GetTriggerType(), program.Entry(*frames[3]));

		s_triggerRuns.clear();
		char* const before = g_interpreter.GetPrimaryStack().GetPosition();
		EventInitTrigger::Call(section);
		EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
		ASSERT_EQ(s_triggerRuns.size(), 3u);
		for (int i = 0; i < 3; ++i)
		{
			EXPECT_EQ(s_triggerRuns[i].graph, i + 1);
			EXPECT_EQ(s_triggerRuns[i].object, nullptr);
		}
		int logged = 0;
		for (const vl::test::LoggedEntry& entry : log.Entries())
			logged += entry.message.find("Exception while executing trigger 'EventInitTrigger':\n\nDivisionByZeroException: Trying to divide 2 by 0.") !=
					  std::string::npos;
		EXPECT_EQ(logged, 1);

		// The scene's address lies above the flag; both are popped again.
		s_triggerRuns.clear();
		int sceneStandIn = 0;
		const auto& scene = *reinterpret_cast<const game::Scene*>(&sceneStandIn);
		EventSceneChangedTrigger::Call(section, scene, true);
		EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
		ASSERT_EQ(s_triggerRuns.size(), 1u);
		std::uint32_t flag;
		const void* address;
		std::memcpy(&flag, s_triggerRuns[0].inputs, 4);
		std::memcpy(&address, s_triggerRuns[0].inputs + 4, 8);
		EXPECT_EQ(flag, 1u);
		EXPECT_EQ(address, &sceneStandIn);
		EXPECT_EQ(s_triggerRuns[0].dt, 0.0f);

		// A trigger without handlers in the section runs nothing.
		s_triggerRuns.clear();
		EventSaveLoadedTrigger::Call(section);
		EXPECT_TRUE(s_triggerRuns.empty());
	}

	namespace
	{
		void writeTriggerClassBody(file::OutFileStream& out, std::uint32_t commands)
		{
			vl::test::LinkedUnitSpec unit;
			unit.declarations = {{}};
			for (std::uint32_t i = 0; i < commands; ++i)
				unit.commands.push_back({.id = i});
			vl::test::writeLinkedUnit(out, unit);
		}

		class ObjectTriggerWorld : public test::ClassWorld
		{
		protected:
			void SetUp() override
			{
				registerTriggersForTest();
				Instance& model = MakeClass(u"Ticker");
				m_bytes = vl::test::writtenLinkedRecord(false,
					[&](file::OutFileStream& out)
					{
						vl::test::writeLinkedClass(out, {.characters = u"Ticker", .nameLength = 6, .typeName = u"Ticker", .assetUID = 0xF7},
							writeTriggerClassBody);
					});
				file::InFileStream stream(m_bytes, false);
				ticker = std::make_unique<RuntimeInstance>(model, nullptr, section, stream);
			}

			void TearDown() override
			{
				objects.clear();
				ticker = nullptr;
				ClassWorld::TearDown();
			}

			RuntimeInstanceObject& Make()
			{
				objects.push_back(RuntimeInstanceObject::CreateObject(*ticker, owner, context, CodeEntry()));
				return *objects.back();
			}

			const StaticSectionID section{4, u"Game"};
			std::string m_bytes;
			std::unique_ptr<RuntimeInstance> ticker;
			game::SceneContext context;
			int ownerData = 0;
			core::Object owner{&ownerData, core::TypeId()};
			std::vector<RuntimeInstanceObject::Pointer> objects;
		};
	}

	TEST_F(ObjectTriggerWorld, EntityTriggersRunOnTheObjectWhoseClassHasThem)
	{
		test::JitProgram program;
		std::vector<const IntermediateEntryFrame*> frames;
		addTriggerGraph<7>(program, frames);
		addTriggerGraph<8>(program, frames, true);
		program.Compile();

		// Unlinked: no table, nothing runs.
		RuntimeInstanceObject& object = Make();
		s_triggerRuns.clear();
		EXPECT_FALSE(EventStartTrigger::Call(object));

		std::vector<CodeEntry> table(EventTickTrigger::GetTriggerType() + 1u, nullptr);
		table[EventTickTrigger::GetTriggerType()] = program.Entry(*frames[0]);
		table[EventEnableTrigger::GetTriggerType()] = program.Entry(*frames[1]);
		RuntimeInstanceTestAccess::SetTriggerEntries(*ticker, table.data(), static_cast<std::uint32_t>(table.size()));
		// A null slot, and a trigger type past the class's table.
		EXPECT_FALSE(EventStartTrigger::Call(object));
		EXPECT_FALSE(EventEndTrigger::Call(object));
		EXPECT_TRUE(s_triggerRuns.empty());

		// The tick's dt is the graph's output and its run's time step.
		char* const before = g_interpreter.GetPrimaryStack().GetPosition();
		EXPECT_TRUE(EventTickTrigger::Call(object, 0.25f));
		EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
		ASSERT_EQ(s_triggerRuns.size(), 1u);
		float output;
		std::memcpy(&output, s_triggerRuns[0].inputs, 4);
		EXPECT_EQ(output, 0.25f);
		EXPECT_EQ(s_triggerRuns[0].dt, 0.25f);
		EXPECT_EQ(s_triggerRuns[0].object, &object);

		// A failing run is logged and still counts as done.
		vl::test::LogCapture log;
		EXPECT_TRUE(EventEnableTrigger::Call(object));
		EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
		EXPECT_TRUE(log.Contains("Exception while executing trigger 'EventEnableTrigger':"));
		RuntimeInstanceTestAccess::SetTriggerEntries(*ticker, nullptr, 0);
	}

	namespace
	{
		void collectTriggerMessage(void* user, const CompilerMessage& message)
		{
			static_cast<std::vector<std::u16string>*>(user)->push_back(message.GetText().ToString());
		}

		bool triggerTextsContain(const std::vector<std::u16string>& texts, std::u16string_view part)
		{
			for (const std::u16string& text : texts)
				if (text.find(part) != std::u16string::npos)
					return true;
			return false;
		}

		class TriggerPlacementWorld : public test::ClassWorld
		{
		protected:
			static void SetUpTestSuite()
			{
				ClassWorld::SetUpTestSuite();
				registerTriggersForTest();
			}

			static const RegistryEntry& Entry(sys::WStringView name) { return *Registry::GetEntry(GLOBAL_SCOPE, name); }
		};
	}

	TEST_F(TriggerPlacementWorld, TriggersGoOnlyWhereTheirOwnerKindAllows)
	{
		Instance& entityClass = MakeClass(u"Walker", nullptr, u"Game", u"Scripts", core::SpecificType(getEntityReferenceObjectType()));
		Instance& otherClass = MakeClass(u"Door", nullptr, u"Game", u"Scripts", core::SpecificType(17));
		const Method& method = entityClass.AddMethod(u"Run", false, MethodType::Default);
		struct PlacementCase
		{
			const char* what;
			const char16_t* trigger;
			UnitContext unit;
			bool allowed;
		};
		const PlacementCase cases[] = {
			{"static trigger, static unit", u"EventInitTrigger", UnitContext(otherClass, true), true},
			{"static trigger, main unit", u"EventInitTrigger", UnitContext(entityClass, false), false},
			{"static trigger, method unit", u"EventUpdateTrigger", UnitContext(method), false},
			{"entity trigger, entity class main unit", u"EventStartTrigger", UnitContext(entityClass, false), true},
			{"entity trigger, entity class static unit", u"EventStartTrigger", UnitContext(entityClass, true), false},
			{"entity trigger, class of another owner", u"EventStartTrigger", UnitContext(otherClass, false), false},
			{"entity trigger, method unit", u"EventTickTrigger", UnitContext(method), false},
		};
		for (const PlacementCase& placement : cases)
			EXPECT_EQ(Entry(placement.trigger).CanAdd(placement.unit), placement.allowed) << placement.what;

		// One node per trigger and class.
		Registry::CreateDefaultCommand(GLOBAL_SCOPE, u"EventTickTrigger", entityClass.GetMainExecutionUnit(), {0, 0});
		EXPECT_FALSE(Entry(u"EventTickTrigger").CanAdd(UnitContext(entityClass, false)));
		EXPECT_TRUE(Entry(u"EventStartTrigger").CanAdd(UnitContext(entityClass, false)));
	}

	TEST_F(TriggerPlacementWorld, FinalizerAddsOneOutputAndAdmitsTheInterruptNode)
	{
		Instance& entityClass = MakeClass(u"Runner", nullptr, u"Game", u"Scripts", core::SpecificType(getEntityReferenceObjectType()));
		Command& tick = Registry::CreateDefaultCommand(GLOBAL_SCOPE, u"EventTickTrigger", entityClass.GetMainExecutionUnit(), {0, 0});
		const RegistryEntry& interrupt = Entry(u"EventTickTriggerInterrupt");
		const core::BaseContext context{};
		const auto outputsOf = [&]
		{
			const DynamicDeclarationResult result = tick.GetEntry().GenerateDynamicDeclaration(EvaluationContext(context, &tick), false);
			std::vector<std::u16string> names;
			const sys::ArrayView<const OutputDeclaration, std::uint8_t> outputs = (result.overrides & DynamicDeclarationResult::OUTPUTS)
																						  ? sys::ArrayView<const OutputDeclaration, std::uint8_t>(result.outputs)
																						  : tick.GetEntry().GetDeclaration().GetOutput();
			for (const OutputDeclaration& output : outputs)
				names.push_back(output.GetName().ToString());
			return names;
		};

		EXPECT_EQ(outputsOf(), (std::vector<std::u16string>{u""}));
		EXPECT_FALSE(interrupt.CanAdd(UnitContext(entityClass, false)));
		impl::TriggerCommandData::Get(tick).m_hasFinalizer = true;
		EXPECT_EQ(outputsOf(), (std::vector<std::u16string>{u"", u"finalizer"}));
		EXPECT_TRUE(interrupt.CanAdd(UnitContext(entityClass, false)));
		// Not in the static unit, and not for a trigger the class has no node of.
		EXPECT_FALSE(interrupt.CanAdd(UnitContext(entityClass, true)));
		EXPECT_FALSE(Entry(u"EventStartTriggerInterrupt").CanAdd(UnitContext(entityClass, false)));
	}

	TEST_F(ObjectTriggerWorld, SavedNodesAreReportedWhereTheyDoNotFit)
	{
		const std::uint8_t start = EventStartTrigger::GetTriggerType();
		// The class record's unit has four trigger slots.
		ASSERT_LT(start, 4u);
		Instance& model = MakeClass(u"Starter");
		const std::string bytes = vl::test::writtenLinkedRecord(false,
			[&](file::OutFileStream& out)
			{
				vl::test::writeLinkedClass(out,
					{.characters = u"Starter", .nameLength = 7, .typeName = u"Starter", .assetUID = 0xF8,
						.instanceUnit = {.bodyCommands = 1, .triggers = {{start, 0}}}},
					writeTriggerClassBody);
			});
		file::InFileStream stream(bytes, false);
		RuntimeInstance starter(model, nullptr, section, stream);
		ASSERT_NE(starter.TryGetTriggerCommand({start, 0}), nullptr);

		std::vector<std::u16string> texts;
		CompilerMessageSink messages{CompilerMessageContext::ForClass(starter)};
		messages.SetCallback(&texts, &collectTriggerMessage);
		const RuntimeCommand node{{}, u"Saved", 12};
		const auto check = [&](const char16_t* entry, bool isStatic)
		{
			texts.clear();
			ValidityContext context(messages, starter, nullptr, nullptr, node, isStatic, false);
			Registry::GetEntry(GLOBAL_SCOPE, entry)->CheckIsValidAt(context);
			return texts;
		};

		starter.m_ownerType = core::TypeId(core::VariableType::Object, 17);
		EXPECT_TRUE(triggerTextsContain(check(u"EventStartTrigger", false), u"Trigger cannot be used with that type."));
		starter.m_ownerType = core::TypeId(core::VariableType::Object, getEntityReferenceObjectType());
		EXPECT_TRUE(check(u"EventStartTrigger", false).empty());
		EXPECT_TRUE(check(u"EventInitTrigger", true).empty());
		EXPECT_FALSE(check(u"EventInitTrigger", false).empty());

		// The saved trigger node has no finalizer: its interrupt node is reported; without a trigger node nothing is.
		EXPECT_TRUE(triggerTextsContain(check(u"EventStartTriggerInterrupt", false),
			u"Cannot explicitely call Interrupt for trigger 'EventStartTrigger', at it is not marked to have a finalizer."));
		EXPECT_TRUE(check(u"EventEnableTriggerInterrupt", false).empty());
	}

	TEST(BuiltinTriggerTest, TriggerNodeTakesItsOutputsFromAboveTheFrameLink)
	{
		registerTriggersForTest();
		const RegistryEntry& entry = *Registry::GetEntry(GLOBAL_SCOPE, u"EventSceneChangedTrigger");
		const Declaration& declared = entry.GetDeclaration();
		const RuntimeDeclaration declaration(
			{}, {test::queryReturn(declared.GetReturn()[0].GetTypeId()), test::queryReturn(declared.GetReturn()[1].GetTypeId())}, 0, 1);
		test::ContextUnit unit;
		RuntimeCommand& node = unit.Add({}, {.entry = &entry, .declaration = &declaration, .vOutputTargets = {{}}});
		CompilationContext context = unit.Context(node);
		entry.Compile(context);
		// The flag was pushed last: right above the link; the scene's address above it.
		EXPECT_EQ(unit.state.GetSlotLocals().FindValueSlotLocal({&node, 0}).Format(), "%rbp+12");
		EXPECT_EQ(unit.state.GetSlotLocals().FindValueSlotLocal({&node, 1}).Format(), "%rbp+8");
	}
}
