// A script class read from its text form whose static unit holds a small
// graph: at the initialisation trigger, a branch on whether the static Int
// "Gold" is 0; when it is, Gold becomes Gold + 5, otherwise 1. The graph is
// linked into commands, compiled and run as generated code on the class's
// static section.

#include "tests/engine/Event/Jit/JitProgramSupport.h"
#include "tests/engine/Event/Model/ClassTestSupport.h"
#include "tests/engine/Event/Model/EventModelTestSupport.h"
#include "tests/engine/Event/Runtime/LinkedRecordTestSupport.h"

#include "engine/Core/BaseTypeRegistry.h"
#include "engine/Event/Binding/LinkedGraph.h"
#include "engine/Event/Bytecode/BytecodeTypeGenerator.h"
#include "engine/Event/Compile/StaticTriggerCompilation.h"
#include "engine/Event/Integration/BuiltinTriggers.h"
#include "engine/Event/Model/IO.h"
#include "engine/Event/Nodes/BaseIntrinsics.h"
#include "engine/Event/Nodes/PrimitiveIntrinsics.h"
#include "engine/Event/Nodes/VariableNodes.h"
#include "engine/Event/Runtime/Interpreter.h"
#include "engine/Event/Runtime/RuntimeInstance.h"
#include "engine/Event/Runtime/StaticSectionData.h"
#include "engine/Event/Runtime/StaticSectionObject.h"
#include "engine/Game/SceneContext.h"
#include "sdk/System/Exception.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace vl::event::test
{
	namespace
	{
		constexpr std::uint32_t PURSE_SECTION = 7;
		constexpr std::uint32_t PURSE_GOLD_OFFSET = 64;

		std::string purseNode(const std::string& type, int uid, const std::string& pins)
		{
			return "        - " + type + ":\n            UID: " + std::to_string(uid) + "\n            Comment: ''\n" + pins;
		}

		std::string pursePin(const std::string& list, const std::string& target)
		{
			return "            " + list + ":\n              - Target: " + target + "\n";
		}

		std::string purseValue(const std::string& value) { return "              - Target: {}\n                Value: " + value + "\n"; }

		// The class "Purse" with its static Int "Gold" and the given static unit nodes (global, then the class's own).
		std::string purseDocument(const std::string& global, const std::string& own)
		{
			return "Event:\n  Variables:\n    Gold:\n      Visibility: Public\n      Type: Int\n      Value: 0\n      Properties: [IsStatic]\n"
				   "  Main:\n    UID: 1\n    Scopes: {}\n  Static:\n    UID: 2\n    Scopes:\n      Global:\n" +
				   global + (own.empty() ? "" : "      Self:\n" + own);
		}

		std::string purseGraph()
		{
			const std::string global =
				purseNode("EventInitTrigger", 1, pursePin("Output", "{UID: 2, Slot: 0}")) +
				purseNode("Condition", 2,
					"            Output:\n              - Target: {UID: 4, Slot: 0}\n              - Target: {UID: 6, Slot: 0}\n" +
						pursePin("Attribute", "{UID: 3, Slot: 0}")) +
				purseNode("IsEqual", 3,
					"            Attribute:\n              - Target: {UID: 7, Slot: 0}\n" + purseValue("0") +
						"            WildcardState:\n              Type: Int\n") +
				purseNode("AddInt", 5, "            Attribute:\n              - Target: {UID: 8, Slot: 0}\n" + purseValue("5"));
			const std::string own = purseNode("Purse::SetGold", 4, pursePin("Attribute", "{UID: 5, Slot: 0}")) +
									purseNode("Purse::SetGold", 6, "            Attribute:\n" + purseValue("1")) +
									purseNode("Purse::GetGold", 7, "") + purseNode("Purse::GetGold", 8, "");
			return purseDocument(global, own);
		}

		class StaticTriggerCompilationTest : public ClassWorld
		{
		protected:
			static void SetUpTestSuite()
			{
				ClassWorld::SetUpTestSuite();
				if (!core::BaseTypeRegistry::TypeIdFromString(u"Int").IsValid())
					core::BaseTypeRegistry::RegisterType(u"Int", core::TypeId(core::VariableType::Int));
				BytecodeTypeGenerator::Init();
				registerVariableNodeTypes();
				if (!Registry::GetEntry(GLOBAL_SCOPE, u"EventInitTrigger"))
					registerEventTriggers();
				if (!Registry::GetEntry(GLOBAL_SCOPE, u"Condition"))
					registerBaseIntrinsics();
				if (!Registry::GetEntry(GLOBAL_SCOPE, u"AddInt"))
					registerPrimitiveIntrinsics();
			}

			void SetUp() override { m_io.SetContext(engineContext()); }

			void TearDown() override
			{
				if (m_pSection)
				{
					g_interpreter.RemoveStaticSection(PURSE_SECTION);
					m_pSection = nullptr;
				}
				if (m_pPurse)
					m_pPurse->ClearRuntime();
				m_pRuntime.reset();
				ClassWorld::TearDown();
			}

			Instance& Load(const std::string& text)
			{
				m_pPurse = &MakeClass(u"Purse");
				m_io.LoadData(*m_pPurse, text);
				m_io.HandleFinishLoading();
				return *m_pPurse;
			}

			// The class's record read back, which gives Gold its place in the section, and a live section.
			const RuntimeInstance& Link()
			{
				const vl::test::LinkedClassSpec spec{.characters = u"PurseGold", .nameLength = 5, .typeName = u"Purse", .assetUID = 0x9E,
					.values = {0}, .statics = {{.nameLength = 4, .nameStart = 5, .offset = PURSE_GOLD_OFFSET, .symbol = u"Purse::Gold"}}};
				m_bytes = vl::test::writtenLinkedRecord(false, [&](file::OutFileStream& out)
					{ vl::test::writeLinkedClass(out, spec, [](file::OutFileStream&, std::uint32_t) {}); });
				file::InFileStream stream(m_bytes, false);
				m_pRuntime = std::make_unique<RuntimeInstance>(*m_pPurse, nullptr, m_section.GetID(), stream);
				m_pPurse->SetRuntime(*m_pRuntime);
				Registry::OnRuntimeDataCreated();
				m_section.m_staticMemorySize = 4;
				m_pSection = StaticSectionObject::CreateSection(m_section, m_sceneContext);
				if (g_interpreter.GetStaticSections().Size() <= PURSE_SECTION)
					g_interpreter.ResizeStaticSections(PURSE_SECTION + 1);
				g_interpreter.SetStaticSection(*m_pSection);
				return *m_pRuntime;
			}

			std::int32_t& Gold() { return *reinterpret_cast<std::int32_t*>(m_pSection->GetMemory()); }

			IO m_io;
			Instance* m_pPurse = nullptr;
			std::string m_bytes;
			std::unique_ptr<RuntimeInstance> m_pRuntime;
			StaticSectionData m_section{PURSE_SECTION, u"Game"};
			game::SceneContext m_sceneContext;
			StaticSectionObject::Pointer m_pSection;
		};
	}

	TEST_F(StaticTriggerCompilationTest, LinksTheNodesWithTheirPinsValuesAndConnections)
	{
		const Instance& purse = Load(purseGraph());
		const LinkedGraph graph(purse.GetStaticExecutionUnit());
		ASSERT_EQ(graph.GetCommands().Size(), 8u);
		const RuntimeCommand& trigger = *graph.FindCommand(1);
		const RuntimeCommand& branch = *graph.FindCommand(2);
		const RuntimeCommand& test = *graph.FindCommand(3);
		EXPECT_EQ(trigger.GetName().ToString(), u"EventInitTrigger");
		EXPECT_EQ(trigger.GetOutputTarget(0).command, &branch);
		ASSERT_EQ(branch.GetNumOutputTargets(), 2);
		EXPECT_EQ(branch.GetOutputTarget(0).command, graph.FindCommand(4));
		EXPECT_EQ(branch.GetOutputTarget(1).command, graph.FindCommand(6));
		EXPECT_EQ(branch.GetReturnTarget(0).command, &test);
		// The wildcard comparison works on Ints; a connected pin carries no constant.
		EXPECT_EQ(test.GetWildcardType(), core::TypeId(core::VariableType::Int));
		EXPECT_EQ(test.GetDeclaration(false).GetAttribute(1).type, core::TypeId(core::VariableType::Int));
		EXPECT_EQ(test.GetReturnTarget(0).command, graph.FindCommand(7));
		EXPECT_FALSE(test.GetAttributeValue(0, false).IsValid());
		EXPECT_EQ(*test.GetAttributeValue(1, false).TryGetValue<std::int32_t>(), 0);
		EXPECT_EQ(*graph.FindCommand(6)->GetAttributeValue(0, false).TryGetValue<std::int32_t>(), 1);
		EXPECT_EQ(graph.FindCommand(9), nullptr);
	}

	TEST_F(StaticTriggerCompilationTest, TheCompiledHandlerTakesTheBranchTheVariableSelects)
	{
		Instance& purse = Load(purseGraph());
		CompiledStaticTriggers compiled = compileStaticTriggers(purse, Link());
		ASSERT_EQ(compiled.triggers.size(), 1u);
		EXPECT_EQ(compiled.triggers[0].trigger, EventInitTrigger::GetTriggerType());
		EXPECT_EQ(compiled.triggers[0].frame.GetName().ToString(), u"Purse::EventInitTrigger");

		JitProgram program;
		const IntermediateEntryFrame& frame = program.Adopt(std::move(compiled.triggers[0].frame));
		program.Compile();
		const struct
		{
			std::int32_t before;
			std::int32_t after;
		} cases[] = {{0, 5}, {5, 1}, {-3, 1}};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.before);
			Gold() = c.before;
			JitTestObject object{};
			EXPECT_EQ(object.Start(program.Entry(frame)), "");
			EXPECT_EQ(Gold(), c.after);
		}
	}

	// A graph the link step cannot take yet names the class and the node; nothing is compiled.
	TEST_F(StaticTriggerCompilationTest, AGraphTheLinkStepCannotTakeIsRefusedByName)
	{
		const std::string global = purseNode("EventInitTrigger", 1, pursePin("Output", "{UID: 2, Slot: 0}")) +
								   purseNode("Condition", 2, pursePin("Attribute", "{UID: 3, Slot: 0}")) +
								   purseNode("BoolAnd", 3, "            Attribute:\n" + purseValue("1") + purseValue("1"));
		Instance& purse = Load(purseDocument(global, ""));
		try
		{
			compileStaticTriggers(purse, Link());
			FAIL() << "no error";
		}
		catch (const VLRuntimeError& error)
		{
			EXPECT_STREQ(error.what(), "The static unit of the script class 'Purse' cannot be compiled. "
									   "The node 'BoolAnd' (UID: 3) cannot be linked: it has repeated pins.");
		}
	}
}
