#include "ClassTestSupport.h"
#include "EventModelTestSupport.h"
#include "tests/support/LogCapture.h"

#include "engine/Asset2/Asset.h"
#include "engine/Core/BaseTypeRegistry.h"
#include "engine/Event/Model/CommandData.h"
#include "engine/Event/Model/IO.h"
#include "engine/Event/Model/Method.h"
#include "engine/Event/Model/Registry.h"
#include "engine/YAML/Doc.h"
#include "engine/YAML/ListNode.h"
#include "engine/YAML/MapNode.h"
#include "sdk/File/FileException.h"
#include "sdk/File/FileStream.h"
#include "sdk/File/FileStreamStore.h"
#include "sdk/System/Exception.h"
#include "sdk/System/StringConversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <unordered_set>
#include <string>
#include <vector>

namespace vl::event::test
{
	namespace
	{
		// Node data with two flags and a struct, as the stand-in node types carry it.
		struct GraphTestData final : CommandData<GraphTestData>
		{
			static CommandDataDeclaration GenerateDeclaration()
			{
				CommandDataDeclaration::Entries entries;
				entries.EmplaceBack(CommandDataDeclaration::MakeEntry(u"First", &GraphTestData::m_first, false));
				entries.EmplaceBack(CommandDataDeclaration::MakeEntry(u"Second", &GraphTestData::m_second, false));
				entries.EmplaceBack(CommandDataDeclaration::MakeEntry(u"Where", &GraphTestData::m_where, Point2{}));
				return CommandDataDeclaration(u"GraphTestData", std::move(entries), false, false);
			}
			bool m_first = false;
			bool m_second = false;
			Point2 m_where;
		};

		// A loop's data: its direction.
		struct GraphTestLoopData final : CommandData<GraphTestLoopData>
		{
			static CommandDataDeclaration GenerateDeclaration()
			{
				CommandDataDeclaration::Entries entries;
				entries.EmplaceBack(CommandDataDeclaration::MakeEntry(u"Reverse", &GraphTestLoopData::m_reverse, false));
				return CommandDataDeclaration(u"GraphTestLoopData", std::move(entries), false, false);
			}
			bool m_reverse = false;
		};

		// A cast's data whose second attribute is no Bool.
		struct GraphTestIntData final : CommandData<GraphTestIntData>
		{
			static CommandDataDeclaration GenerateDeclaration()
			{
				CommandDataDeclaration::Entries entries;
				entries.EmplaceBack(CommandDataDeclaration::MakeEntry(u"A", &GraphTestIntData::m_a, 0));
				entries.EmplaceBack(CommandDataDeclaration::MakeEntry(u"B", &GraphTestIntData::m_b, 0));
				return CommandDataDeclaration(u"GraphTestIntData", std::move(entries), false, false);
			}
			std::int32_t m_a = 0;
			std::int32_t m_b = 0;
		};

		const core::TypeId GRAPH_TEST_OBJECT(core::VariableType::Object, 77);

		struct GraphTestNodeType
		{
			const char16_t* name;
			Declaration (*declaration)();
			PolymorphicWildcardType polymorphic = PolymorphicWildcardType::None;
			std::uint8_t minRepeat = 0;
			sys::Pointer<BaseCommandData> (*createData)() = nullptr;
			bool canAdd = true;
			TargetType target = TargetType::Default;
		};

		template <class Data>
		sys::Pointer<BaseCommandData> createGraphTestData()
		{
			return CommandDataRegistry::CreateData(Data::GetStaticDeclaration());
		}

		const std::vector<GraphTestNodeType>& graphTestNodeTypes()
		{
			static const std::vector<GraphTestNodeType> types = {
				{u"CGStep", [] { return Declaration::CreateNonConst(u"CGStep", attributes(attribute(u"Count", INT)), {}); }},
				{u"CGValue", [] { return Declaration::CreateConst(u"CGValue", {}, returns(ReturnDeclaration(u"Value", INT, false))); }},
				{u"CGAdd",
					[] {
						return Declaration::CreateConst(u"CGAdd", attributes(attribute(u"A", INT), attribute(u"B", INT)),
							returns(ReturnDeclaration(u"Sum", INT, false)));
					}},
				{u"CGWild",
					[] {
						return Declaration::CreateConst(u"CGWild", attributes(attribute(u"In", WILDCARD)), returns(ReturnDeclaration(u"Out", WILDCARD, false)));
					},
					PolymorphicWildcardType::Both},
				{u"CGRepeat", [] { return Declaration::CreateConst(u"CGRepeat", attributes(attribute(u"Item", INT, true)), {}); }, PolymorphicWildcardType::None,
					2},
				{u"CGData", [] { return Declaration::CreateNonConst(u"CGData", {}, {}); }, PolymorphicWildcardType::None, 0,
					&createGraphTestData<GraphTestData>},
				{u"CGPoint",
					[] {
						return Declaration::CreateConst(u"CGPoint", attributes(attribute(u"Where", core::typeIdOf<Point2>()), attribute(u"Scale", FLOAT)),
							returns(ReturnDeclaration(u"Out", core::typeIdOf<Point2>(), false)));
					}},
				// The new node types of retired names.
				{u"IsEqual",
					[] {
						return Declaration::CreateConst(u"IsEqual", attributes(attribute(u"A", WILDCARD), attribute(u"B", WILDCARD)),
							returns(ReturnDeclaration(u"Result", BOOL, false)));
					},
					PolymorphicWildcardType::Array},
				{u"IsValid", [] { return Declaration::CreateConst(u"IsValid", attributes(attribute(u"Value", INT)), returns(ReturnDeclaration(u"Result", BOOL, false))); }},
				{u"IsDefault",
					[] { return Declaration::CreateConst(u"IsDefault", attributes(attribute(u"Value", INT)), returns(ReturnDeclaration(u"Result", BOOL, false))); }},
				{u"Conditional",
					[] { return Declaration::CreateConst(u"Conditional", attributes(attribute(u"Value", WILDCARD)), returns(ReturnDeclaration(u"Out", WILDCARD, false))); },
					PolymorphicWildcardType::Both},
				{u"TemporaryVariable",
					[] { return Declaration::CreateNonConst(u"TemporaryVariable", attributes(attribute(u"Value", WILDCARD)), {}); },
					PolymorphicWildcardType::Array},
				{u"SelectInt", [] { return Declaration::CreateConst(u"SelectInt", attributes(attribute(u"Index", INT)), {}); }, PolymorphicWildcardType::Array},
				{u"BlockUntil", [] { return Declaration::CreateNonConst(u"BlockUntil", {}, {}); }},
				{u"ForEachLoop", [] { return Declaration::CreateNonConst(u"ForEachLoop", {}, {}); }, PolymorphicWildcardType::None, 0,
					&createGraphTestData<GraphTestLoopData>},
				{u"CastInt", [] { return Declaration::CreateConst(u"CastInt", {}, {}); }, PolymorphicWildcardType::None, 0,
					&createGraphTestData<GraphTestData>},
				{u"CastNumber", [] { return Declaration::CreateConst(u"CastNumber", {}, {}); }, PolymorphicWildcardType::None, 0,
					&createGraphTestData<GraphTestIntData>},
				{u"CGObject", [] { return Declaration::CreateConst(u"CGObject", attributes(attribute(u"Target", GRAPH_TEST_OBJECT)), {}); }},
				{u"CGTrigger", [] { return Declaration::CreateNonConst(u"CGTrigger", {}, {}); }, PolymorphicWildcardType::None, 0, nullptr, true,
					TargetType::Trigger},
				{u"CGSink",
					[] {
						return Declaration::CreateNonConst(u"CGSink",
							attributes(attribute(u"Where", core::typeIdOf<Point2>()), attribute(u"Kind", core::typeIdOf<Visibility>())), {});
					}},
				{u"CGElsewhere", [] { return Declaration::CreateNonConst(u"CGElsewhere", {}, {}); }, PolymorphicWildcardType::None, 0, nullptr, false},
			};
			return types;
		}

		std::vector<sys::SharedPtr<RegistryEntry>>& displacedGraphTestEntries()
		{
			static std::vector<sys::SharedPtr<RegistryEntry>> entries;
			return entries;
		}

		class ClassGraphTest : public ClassWorld
		{
		protected:
			static void SetUpTestSuite()
			{
				ClassWorld::SetUpTestSuite();
				registerTestStructs();
				for (const auto& [name, kind] : {std::pair{u"Int", core::VariableType::Int}, std::pair{u"Float", core::VariableType::Float}})
					if (!core::BaseTypeRegistry::TypeIdFromString(name).IsValid())
						core::BaseTypeRegistry::RegisterType(name, core::TypeId(kind));
				if (!core::BaseTypeRegistry::TypeIdFromString(u"GraphTestThing").IsValid())
					core::BaseTypeRegistry::RegisterType(u"GraphTestThing", GRAPH_TEST_OBJECT);
				GraphTestData::Register();
				GraphTestLoopData::Register();
				GraphTestIntData::Register();
				for (const GraphTestNodeType& type : graphTestNodeTypes())
				{
					// A library node of the same name (ForEachLoop) steps aside while these tests run.
					if (const RegistryEntry* library = Registry::GetEntry(GLOBAL_SCOPE, type.name))
					{
						displacedGraphTestEntries().push_back(sys::SharedPtr<RegistryEntry>(const_cast<RegistryEntry*>(library)));
						Registry::Unregister(GLOBAL_SCOPE, type.name);
					}
					auto entry = sys::SharedPtr<TestEntry>(new TestEntry(type.declaration(), type.target));
					entry->SetPolymorphicWildcardType(type.polymorphic);
					entry->SetNumMinRepeatSlots(type.minRepeat);
					entry->createData = type.createData;
					entry->canAdd = type.canAdd;
					registerEntry(GLOBAL_SCOPE, std::move(entry), u"Tests");
				}
			}

			static void TearDownTestSuite()
			{
				for (const GraphTestNodeType& type : graphTestNodeTypes())
					Registry::Unregister(GLOBAL_SCOPE, type.name);
				for (sys::SharedPtr<RegistryEntry>& library : displacedGraphTestEntries())
				{
					const std::u16string filter(library->GetFilter());
					Registry::Register(GLOBAL_SCOPE, std::move(library), filter);
				}
				displacedGraphTestEntries().clear();
				ClassWorld::TearDownTestSuite();
			}

			static void CountChange(void* user, Instance&) { ++*static_cast<int*>(user); }

			void SetUp() override
			{
				m_io.SetContext(engineContext());
				m_io.SetInstanceChangedHook({&m_changes, &ClassGraphTest::CountChange});
			}

			// Reads a document and runs its second phase.
			Instance& Load(const std::string& text, std::u16string name = u"GraphClass")
			{
				Instance& instance = MakeClass(std::move(name));
				m_io.LoadData(instance, text);
				m_io.HandleFinishLoading();
				return instance;
			}

			IO m_io;
			int m_changes = 0;
		};

		// A class whose main unit holds the given node lines (each node of scope "Global").
		std::string graphTestDocument(const std::string& nodes, const std::string& rest = {}, const std::string& mainKeys = {})
		{
			return "Event:\n  Main:\n    UID: 40\n" + mainKeys + "    Scopes:\n      Global:\n" + nodes + "  Static:\n    UID: 41\n" + rest;
		}

		std::string graphTestNode(const std::string& type, int uid, const std::string& keys = {})
		{
			return "        - " + type + ":\n            UID: " + std::to_string(uid) + "\n            Comment: ''\n" + keys;
		}

		// An "Attribute" list of unconnected pins without values.
		std::string graphTestPins(int count)
		{
			std::string pins = "            Attribute:\n";
			for (int i = 0; i < count; ++i)
				pins += "              - Target: {}\n";
			return pins;
		}

		const Command& graphTestFind(const Instance& instance, std::uint32_t uid)
		{
			const Command* node = instance.GetMainExecutionUnit().FindNode(uid);
			if (!node)
				throw std::runtime_error("no node " + std::to_string(uid));
			return *node;
		}

		bool graphTestLogged(const std::vector<std::string>& messages, const std::string& text)
		{
			return std::any_of(messages.begin(), messages.end(), [&](const std::string& message) { return message.find(text) != std::string::npos; });
		}
	}

	TEST_F(ClassGraphTest, GraphRoundTripsToTheSameText)
	{
		const std::string text = graphTestDocument(
			graphTestNode("CGStep", 1,
				"            Position: {X: 10, Y: -20}\n"
				"            Output:\n              - Target: {UID: 2, Slot: 0}\n"
				"            Attribute:\n              - Target: {UID: 3, Slot: 0}\n") +
				graphTestNode("CGData", 2,
					"            Output:\n              - Target: {}\n"
					"            Data:\n              Attributes:\n                Second: 1\n                Where: {X: 1.5, Y: 0}\n") +
				graphTestNode("CGAdd", 3,
					"            Attribute:\n              - Target: {}\n                Value: 7\n              - Target: {UID: 4, Slot: 0}\n") +
				graphTestNode("CGValue", 4, "            IsPinnedCall: 1\n            CheckReturn: 1\n            CheckReturnSequence: 1\n") +
				graphTestNode("CGWild", 5,
					"            Attribute:\n              - Target: {}\n                Value: 3\n"
					"            WildcardState:\n              Type: Int\n              IsArray: 0\n              IsReference: 0\n") +
				graphTestNode("CGRepeat", 6,
					"            Attribute:\n              - Target: {}\n              - Target: {}\n              - Target: {}\n"
					"              - Target: {}\n                Value: 9\n            Repeat: 3\n") +
				graphTestNode("CGPoint", 7,
					"            Attribute:\n              - Target: {}\n                Value: 2.5\n              - Target: {}\n              - Target: {}\n"
					"                Value: 4\n"
					"            BrokenAttributes:\n              0: 1\n            BrokenReturns:\n              0: 1\n"),
			"  Methods:\n    Run:\n      IsConst: 0\n      CallConst: 0\n      CanYield: 0\n      Visibility: Public\n"
			"      Type: Static\n      IsFinal: 0\n      UID: 8\n      Scopes:\n        Global:\n"
			"          - CGAdd:\n              UID: 2\n              Comment: 'sum'\n"
			"              Attribute:\n                - Target: {}\n                - Target: {}\n",
			"    LastCamera: {X: 5, Y: -3}\n    Comments:\n      - UID: 9\n        Metrics: {X: 1, Y: 2, Width: 30, Height: 40}\n        Text: 'note'\n");

		vl::test::LogCapture log;
		Instance& first = Load(text, u"GraphFirst");
		EXPECT_EQ(log.Messages("EVENT"), std::vector<std::string>{});
		EXPECT_EQ(log.Messages("CORE"), std::vector<std::string>{});
		EXPECT_EQ(m_changes, 0);

		const ExecutionUnit& unit = first.GetMainExecutionUnit();
		ASSERT_EQ(unit.GetNodes().size(), 7u);
		EXPECT_EQ(unit.GetUID(), 40u);
		EXPECT_EQ(unit.GetLastCamera().x, 5);
		EXPECT_EQ(unit.GetComments().size(), 1u);
		const Command& step = graphTestFind(first, 1);
		EXPECT_EQ(step.GetPosition().y, -20);
		EXPECT_EQ(step.GetOutputTarget(0), core::InputTarget(2, 0));
		EXPECT_EQ(step.GetReturnTarget(0), core::InputTarget(3, 0));
		const Command& data = graphTestFind(first, 2);
		EXPECT_TRUE(static_cast<const GraphTestData&>(data.GetData()).m_second);
		EXPECT_EQ(static_cast<const GraphTestData&>(data.GetData()).m_where.x, 1.5f);
		const Command& add = graphTestFind(first, 3);
		EXPECT_EQ(*add.GetAttributeValues()[0].ToView().TryGetValue<int>(), 7);
		EXPECT_EQ(add.GetReturnTarget(1), core::InputTarget(4, 0));
		const Command& value = graphTestFind(first, 4);
		EXPECT_TRUE(value.IsPinnedCall() && value.IsReturnChecked() && value.IsReturnCheckedSequence());
		const Command& wild = graphTestFind(first, 5);
		EXPECT_EQ(wild.GetWildcardType(), INT);
		EXPECT_FALSE(wild.IsWildcardReference());
		EXPECT_EQ(*wild.GetAttributeValues()[0].ToView().TryGetValue<int>(), 3);
		EXPECT_EQ(graphTestFind(first, 6).GetRepeatCount(), 3);
		const Command& point = graphTestFind(first, 7);
		EXPECT_TRUE(point.IsAttributeBroken(0) && point.IsReturnBroken(0));
		ASSERT_EQ(point.GetAttributeValues().Size(), 2u);
		const Point2* where = point.GetAttributeValues()[0].ToView().TryGetValue<Point2>();
		ASSERT_NE(where, nullptr);
		EXPECT_EQ(*where, (Point2{2.5f, 0.0f}));
		EXPECT_EQ(*point.GetAttributeValues()[1].ToView().TryGetValue<float>(), 4.0f);
		const Method& run = *first.GetMethodSafe(u"Run");
		ASSERT_EQ(run.GetExecutionUnit().GetNodes().size(), 1u);
		EXPECT_EQ(run.GetExecutionUnit().FindNode(2)->GetComment(), u"sum");

		const std::string saved = m_io.SaveData(first);
		for (const char* key : {"Second: 1", "Value: 7", "Value: 9", "Repeat: 3", "CheckReturnSequence: 1", "BrokenReturns:", "Text: 'note'"})
			EXPECT_NE(saved.find(key), std::string::npos) << key << "\n" << saved;
		EXPECT_EQ(saved.find("First:"), std::string::npos) << "a data attribute at its default is not written";
		Instance& second = Load(saved, u"GraphSecond");
		EXPECT_EQ(m_io.SaveData(second), saved);
		EXPECT_EQ(m_changes, 0);
	}
}

namespace vl::event::test
{
	namespace
	{
		struct GraphTestCase
		{
			std::string nodes;
			std::string message;
			bool changed;
			std::function<void(const Instance&)> check;
		};

		template <class Data>
		const Data& graphTestData(const Command& node)
		{
			return static_cast<const Data&>(node.GetData());
		}
	}

	// The retired node names, the repairs of the node reader and their messages, as one table.
	TEST_F(ClassGraphTest, RetiredNamesAndRepairsLogTheirTextAndFallBack)
	{
		const std::vector<GraphTestCase> cases = {
			{graphTestNode("ConditionalArray", 1, graphTestPins(1)), "Warning: Converting legacy-command 'ConditionalArray' to new version 'Conditional'.", false,
				[](const Instance& c) { EXPECT_TRUE(graphTestFind(c, 1).IsWildcardArray()); }},
			{graphTestNode("TemporaryVariableArray", 1, graphTestPins(1)), "Warning: Converting legacy-command 'TemporaryVariableArray' to new version 'TemporaryVariable'.",
				false, [](const Instance& c) { EXPECT_TRUE(graphTestFind(c, 1).IsWildcardArray()); }},
			{graphTestNode("EqualsInt", 1, graphTestPins(2)), "Warning: Converting legacy-command 'EqualsInt' to new version 'IsEqual'.", false,
				[](const Instance& c) {
					EXPECT_EQ(graphTestFind(c, 1).GetWildcardType(), INT);
					EXPECT_FALSE(graphTestFind(c, 1).IsWildcardArray());
				}},
			{graphTestNode("EqualsFloat", 1, graphTestPins(2)), "Warning: Converting legacy-command 'EqualsFloat' to new version 'IsEqual'.", false,
				[](const Instance& c) { EXPECT_EQ(graphTestFind(c, 1).GetWildcardType(), FLOAT); }},
			{graphTestNode("IsArrayEqual", 1, graphTestPins(2)), "Warning: Converting legacy-command 'IsArrayEqual' to new version 'IsEqual'.", false,
				[](const Instance& c) { EXPECT_TRUE(graphTestFind(c, 1).IsWildcardArray()); }},
			{graphTestNode("SelectIntArray", 1, graphTestPins(1)), "Warning: Converting legacy-command 'SelectIntArray' to new version 'SelectInt'.", false,
				[](const Instance& c) {
					EXPECT_EQ(graphTestFind(c, 1).GetName(), u"SelectInt");
					EXPECT_TRUE(graphTestFind(c, 1).IsWildcardArray());
				}},
			{graphTestNode("ForceCastInt", 1, "            Data:\n              Attributes:\n                First: 1\n"),
				"Warning: Converting legacy-command 'ForceCastInt' to new version 'CastInt'.", false,
				[](const Instance& c) {
					EXPECT_TRUE(graphTestData<GraphTestData>(graphTestFind(c, 1)).m_first);
					EXPECT_TRUE(graphTestData<GraphTestData>(graphTestFind(c, 1)).m_second);
				}},
			// The second data attribute is no Bool: nothing is written past it.
			{graphTestNode("ForceCastNumber", 1, "            Data:\n              Attributes:\n                B: 5\n"),
				"Warning: Legacy-command 'ForceCastNumber' converted to 'CastNumber' has no Bool data attribute in second place; the node is kept as read.",
				false, [](const Instance& c) { EXPECT_EQ(graphTestData<GraphTestIntData>(graphTestFind(c, 1)).m_b, 5); }},
			{graphTestNode("Block", 1), "Warning: Converting legacy-command 'Block' to new version 'BlockUntil'.", false,
				[](const Instance& c) { EXPECT_EQ(graphTestFind(c, 1).GetName(), u"BlockUntil"); }},
			// A stored "Reverse" of 0 is still a reversed loop.
			{graphTestNode("ForEachReverseLoop", 1, "            Data:\n              Attributes:\n                Reverse: 0\n"),
				"Warning: Converting legacy-command 'ForEachReverseLoop' to new version 'ForEachLoop'.", false,
				[](const Instance& c) { EXPECT_TRUE(graphTestData<GraphTestLoopData>(graphTestFind(c, 1)).m_reverse); }},
			// A longer name that begins with a retired one matches no rule.
			{graphTestNode("BlockLonger", 1), "Error: Failed to load event command 'BlockLonger'. Command does not exist (in event 'GraphRepair').", false,
				[](const Instance& c) { EXPECT_TRUE(c.GetMainExecutionUnit().GetNodes().empty()); }},
			{graphTestNode("CheckEqual", 1, graphTestPins(2) + "            Data:\n              Attributes:\n                IsSequence: 1\n"),
				"Warning: Converting legacy-command 'CheckEqual' to new version 'IsEqual'.", false,
				[](const Instance& c) {
					const Command& node = graphTestFind(c, 1);
					EXPECT_TRUE(node.IsPinnedCall() && node.IsReturnChecked() && node.IsReturnCheckedSequence());
				}},
			{graphTestNode("CheckValid", 1, graphTestPins(1)), "Warning: Converting legacy-command 'CheckValid' to new version 'IsValid'.", false,
				[](const Instance& c) {
					const Command& node = graphTestFind(c, 1);
					EXPECT_TRUE(node.IsPinnedCall() && node.IsReturnChecked());
					EXPECT_FALSE(node.IsReturnCheckedSequence());
				}},
			{graphTestNode("CheckDefault", 1, graphTestPins(1)), "Warning: Converting legacy-command 'CheckDefault' to new version 'IsDefault'.", false,
				[](const Instance& c) { EXPECT_TRUE(graphTestFind(c, 1).IsReturnChecked()); }},
			// Repairs.
			{graphTestNode("CGRepeat", 1, graphTestPins(2) + "            Repeat: 0\n"), "Warning: Command 'CGRepeat' (uid: 1) had too little repeat-slots (requires 2, had 0)",
				true, [](const Instance& c) { EXPECT_EQ(graphTestFind(c, 1).GetRepeatCount(), 2); }},
			{graphTestNode("CGElsewhere", 1), "Warning: Loaded event-command 'CGElsewhere' in a scope where it cannot normally be added.", false,
				[](const Instance& c) { EXPECT_EQ(c.GetMainExecutionUnit().GetNodes().size(), 1u); }},
			{graphTestNode("CGObject", 1, "            Attribute:\n              - Target: {}\n                Value: SELF\n"),
				"Error: Error while parsing attribute for command 'Failed to convert object of type 'SELF' from string.", false, nullptr},
			{graphTestNode("CGAdd", 1, "            Attribute:\n              - Target: {}\n              - Target: {}\n            Data:\n              Attributes: {}\n"),
				"", true, nullptr},
			{graphTestNode("Conditional", 1, "            Data:\n              Attributes:\n                IsArray: 1\n"), "", true,
				[](const Instance& c) {
					EXPECT_TRUE(graphTestFind(c, 1).IsWildcardArray());
					EXPECT_FALSE(graphTestFind(c, 1).IsWildcardReference());
				}},
			{graphTestNode("CGWild", 1,
				 "            Attribute:\n              - Target: {}\n            Wildcard:\n              Type: Int\n"
				 "            Data:\n              Attributes:\n                IsReference: 1\n"),
				"", true,
				[](const Instance& c) {
					EXPECT_EQ(graphTestFind(c, 1).GetWildcardType(), INT);
					EXPECT_TRUE(graphTestFind(c, 1).IsWildcardReference());
				}},
			// Fewer stored attribute pins than declared: defaults, and the document is written again.
			{graphTestNode("CGAdd", 1, "            Attribute:\n              - Target: {}\n                Value: 4\n"), "", true,
				[](const Instance& c) {
					ASSERT_EQ(graphTestFind(c, 1).GetAttributeValues().Size(), 2u);
					EXPECT_EQ(*graphTestFind(c, 1).GetAttributeValues()[0].ToView().TryGetValue<int>(), 4);
				}},
			// A struct's members directly among the data attributes.
			{graphTestNode("CGData", 1, "            Data:\n              Attributes:\n                Y: 2.5\n"), "", false,
				[](const Instance& c) { EXPECT_EQ(graphTestData<GraphTestData>(graphTestFind(c, 1)).m_where, (Point2{0.0f, 2.5f})); }},
			{graphTestNode("CGPoint", 1,
				 "            Attribute:\n              - Target: {}\n              - Target: {}\n            BrokenAttributes:\n              7: 1\n"
				 "            BrokenReturn: 1\n"),
				"", false,
				[](const Instance& c) {
					EXPECT_FALSE(graphTestFind(c, 1).IsAnyAttributeBroken());
					EXPECT_TRUE(graphTestFind(c, 1).IsReturnBroken(0));
				}},
		};
		for (const GraphTestCase& repair : cases)
		{
			SCOPED_TRACE(repair.nodes);
			m_changes = 0;
			vl::test::LogCapture log;
			Instance& instance = Load(graphTestDocument(repair.nodes), u"GraphRepair");
			const std::vector<std::string> messages = log.Messages("EVENT");
			if (repair.message.empty())
				EXPECT_EQ(messages, std::vector<std::string>{});
			else
				EXPECT_TRUE(graphTestLogged(messages, repair.message)) << (messages.empty() ? std::string("nothing logged") : messages.front());
			EXPECT_EQ(m_changes > 0, repair.changed);
			if (repair.check)
				repair.check(instance);
			DestroyClass(instance);
		}
	}

	TEST_F(ClassGraphTest, UnknownNodeDropsOnlyItselfAndConnectionsToIt)
	{
		vl::test::LogCapture log;
		Instance& instance = Load(graphTestDocument(graphTestNode("CGStep", 1,
																  "            Output:\n              - Target: {UID: 2, Slot: 0}\n"
																  "            Attribute:\n              - Target: {UID: 3, Slot: 4}\n") +
													graphTestNode("CGNoSuchNode", 2) + graphTestNode("CGValue", 3)),
			u"GraphUnknown");
		const ExecutionUnit& unit = instance.GetMainExecutionUnit();
		EXPECT_EQ(unit.GetNodes().size(), 2u);
		EXPECT_EQ(graphTestFind(instance, 1).GetOutputTarget(0), core::BaseNode::INVALID_TARGET);
		EXPECT_EQ(graphTestFind(instance, 1).GetReturnTarget(0), core::BaseNode::INVALID_TARGET);
		const std::vector<std::string> events = log.Messages("EVENT");
		EXPECT_TRUE(graphTestLogged(events, "Error: Failed to load event command 'CGNoSuchNode'. Command does not exist (in event 'GraphUnknown')."));
		EXPECT_TRUE(graphTestLogged(events, "Error: Errors while loading main-unit of instance 'GraphUnknown' (is static: "));
		const std::vector<std::string> core = log.Messages("CORE");
		EXPECT_TRUE(graphTestLogged(core, "Warning: Failed to create 'CGNoSuchNode' in scope Global (UID: 2)"));
		EXPECT_TRUE(graphTestLogged(core, "Warning: Invalid connection for node 'CGStep' in scope Global (UID: 1) to node UNKNOWN (Slot #0). Node not found."));
		EXPECT_TRUE(graphTestLogged(core, "(Slot #4). Target has not enough pins."));

		// Written back, the connections are gone and the unknown node is not in the text.
		const std::string saved = m_io.SaveData(instance);
		EXPECT_EQ(saved.find("CGNoSuchNode"), std::string::npos);
		EXPECT_EQ(saved.find("UID: 2, Slot"), std::string::npos);
	}

	// One wildcard group between an Int output and a Float input cannot be
	// typed: the load logs it and the class's other group still gets its type.
	TEST_F(ClassGraphTest, AnUntypableWildcardGroupIsLoggedAndTheOthersResolve)
	{
		vl::test::LogCapture log;
		Instance& instance = Load(graphTestDocument(graphTestNode("CGValue", 1) +
														graphTestNode("CGWild", 2, "            Attribute:\n              - Target: {UID: 1, Slot: 0}\n") +
														graphTestNode("CGPoint", 3,
															"            Attribute:\n              - Target: {}\n              - Target: {UID: 2, Slot: 0}\n") +
														graphTestNode("CGValue", 4) +
														graphTestNode("CGWild", 5, "            Attribute:\n              - Target: {UID: 4, Slot: 0}\n")),
			u"GraphUntypable");
		EXPECT_TRUE(graphTestLogged(log.Messages("EVENT"), "Warning: Failed to resolve global wildcard state (at instance 'GraphUntypable')."))
			<< ::testing::PrintToString(log.Messages());
		EXPECT_EQ(graphTestFind(instance, 5).GetWildcardType(), INT);
		EXPECT_FALSE(graphTestFind(instance, 2).GetWildcardType().IsValid());
	}

	// Malformed and hostile bodies: each is refused or repaired with its
	// message, and the block's other classes complete.
	TEST_F(ClassGraphTest, HostileBodiesAreRefusedAndOtherClassesComplete)
	{
		struct Hostile
		{
			std::string document;
			std::string message;
		};
		std::string manyPins = "            Attribute:\n";
		for (int i = 0; i < 256; ++i)
			manyPins += "              - Target: {}\n";
		const std::vector<Hostile> cases = {
			{graphTestDocument(graphTestNode("CGAdd", 1) + graphTestNode("CGValue", 1)),
				"Error: Dropped node 'CGValue' in scope Global (UID: 1): its UID is taken by another node of the unit."},
			{graphTestDocument(graphTestNode("CGRepeat", 1, "            Repeat: 255\n")), "Error: "},
			{graphTestDocument(graphTestNode("ForceCastMissing", 1)),
				"Error: Failed to load event command 'CastMissing'. Command does not exist (in event 'GraphHostile')."},
			{"Event:\n  Main:\n    UID: 1\n    Scopes: 3\n  Static:\n    UID: 2\n", "Error: Failed to read the bodies of script class"},
			{"Event:\n  Main:\n    UID: 1\n    Scopes:\n      Global: 3\n  Static:\n    UID: 2\n", "Error: Failed to read the bodies of script class"},
			{"Event:\n  Main:\n    UID: 1\n    Scopes:\n      Global:\n        - CGAdd: 3\n  Static:\n    UID: 2\n",
				"Error: Failed to read the bodies of script class"},
			{"Event:\n  Main:\n    UID: 1\n    Scopes:\n      Global:\n        - {}\n  Static:\n    UID: 2\n", "Error: Failed to read the bodies of script class"},
			{graphTestDocument(graphTestNode("CGAdd", 1, "            Attribute: 3\n")), "Error: Failed to read the bodies of script class"},
			{graphTestDocument(graphTestNode("CGAdd", 1, "            Attribute:\n              - Target: 5\n")),
				"Error: Failed to read the bodies of script class"},
			{graphTestDocument(graphTestNode("CGAdd", 1, manyPins)), "Error: Failed to read the bodies of script class"},
			{graphTestDocument("        - CGAdd:\n            Comment: ''\n"), "Error: Failed to read the bodies of script class"},
		};
		for (const Hostile& hostile : cases)
		{
			SCOPED_TRACE(hostile.document.substr(0, 200));
			vl::test::LogCapture log;
			Instance& bad = MakeClass(u"GraphHostile");
			Instance& good = MakeClass(u"GraphGood");
			m_io.LoadData(bad, hostile.document);
			m_io.LoadData(good, graphTestDocument(graphTestNode("CGValue", 1)));
			m_io.HandleFinishLoading();
			EXPECT_FALSE(m_io.HasPendingLoad(bad) || m_io.HasPendingLoad(good));
			EXPECT_EQ(good.GetMainExecutionUnit().GetNodes().size(), 1u);
			std::vector<std::string> messages = log.Messages("EVENT");
			const std::vector<std::string> core = log.Messages("CORE");
			messages.insert(messages.end(), core.begin(), core.end());
			EXPECT_TRUE(graphTestLogged(messages, hostile.message)) << (messages.empty() ? std::string("nothing logged") : messages.front());
			DestroyClass(good);
			DestroyClass(bad);
		}
	}
}

namespace vl::event::test
{
	// A variable value the parser refuses is reported with the class and marks the class changed.
	TEST_F(ClassGraphTest, InvalidVariableValueIsReportedAndMarksTheClass)
	{
		vl::test::LogCapture log;
		const Instance& instance = Load(graphTestDocument(graphTestNode("CGValue", 1),
			"  Variables:\n    Target:\n      Visibility: Public\n      Type: GraphTestThing\n      Value: SELF\n      Properties: [IsStatic]\n"),
			u"GraphVariable");
		EXPECT_TRUE(graphTestLogged(log.Messages("EVENT"),
			"Error: Encountered invalid value while parsing event variable 'Target' in instance 'GraphVariable': 'Failed to convert object of type 'SELF' "
			"from string. 'SELF' is not allowed in current context. Returning 'NULL' instead.'"));
		EXPECT_EQ(m_changes, 1);
		ASSERT_NE(instance.GetVariable(u"Target"), nullptr);
		EXPECT_EQ(instance.GetVariable(u"Target")->GetVariable().GetTypeId(), GRAPH_TEST_OBJECT);
	}
}

namespace vl::event::test
{
	// From the main unit's triggers through outputs and attribute sources; the rest is reported.
	TEST_F(ClassGraphTest, NodesToBuildAreThoseReachedFromTheEntries)
	{
		const Instance& instance = Load(graphTestDocument(graphTestNode("CGTrigger", 1, "            Output:\n              - Target: {UID: 2, Slot: 0}\n") +
				graphTestNode("CGStep", 2, "            Attribute:\n              - Target: {UID: 3, Slot: 0}\n") +
				graphTestNode("CGAdd", 3, graphTestPins(2)) + graphTestNode("CGValue", 4)),
			u"GraphBuild");
		vl::test::LogCapture log;
		const std::vector<const Command*> nodes = IO::QueryNodesToBuild(UnitContext(instance, false));
		std::vector<std::uint32_t> uids;
		for (const Command* node : nodes)
			uids.push_back(node->GetUID());
		EXPECT_EQ(uids, (std::vector<std::uint32_t>{1, 2, 3}));
		EXPECT_TRUE(graphTestLogged(log.Messages("EVENT"), "Warning: Unused commands detected when building unit in instance 'GraphBuild'."));
	}

	// Node 4 feeds both attributes of node 3 (two paths) and is taken once;
	// the unconnected pins of node 4 are never looked up, though a node
	// carries the UID that an unconnected target names.
	TEST_F(ClassGraphTest, TheWalkTakesANodeOfTwoPathsOnceAndLooksUpNoUnconnectedTarget)
	{
		const Instance& instance = Load(graphTestDocument(graphTestNode("CGTrigger", 1, "            Output:\n              - Target: {UID: 2, Slot: 0}\n") +
				graphTestNode("CGStep", 2, "            Attribute:\n              - Target: {UID: 3, Slot: 0}\n") +
				graphTestNode("CGAdd", 3, "            Attribute:\n              - Target: {UID: 4, Slot: 0}\n              - Target: {UID: 4, Slot: 0}\n") +
				graphTestNode("CGAdd", 4, graphTestPins(2)) + "        - CGValue:\n            UID: 4294967295\n            Comment: ''\n"),
			u"GraphWalk");
		ASSERT_NE(instance.GetMainExecutionUnit().FindNode(0xFFFFFFFFu), nullptr);
		std::unordered_set<const Command*> nodes;
		const Command& trigger = graphTestFind(instance, 1);
		impl::visitTargets(instance.GetMainExecutionUnit(), nodes, trigger.GetConnections(PinType::Output));
		std::vector<std::uint32_t> uids;
		for (const Command* node : nodes)
			uids.push_back(node->GetUID());
		std::sort(uids.begin(), uids.end());
		EXPECT_EQ(uids, (std::vector<std::uint32_t>{2, 3, 4}));
	}
}

namespace vl::event::test
{
	TEST_F(ClassGraphTest, DeclarationEntriesAndUnitHeaders)
	{
		// Attribute declarations: references only where allowed, not-null only where the type can carry it.
		yaml::InDoc document = yaml::InDoc::LoadData(
			"- {Name: A, Type: Int, IsReference: 1, NotNull: 1}\n- {Name: B, Type: GraphTestThing, NotNull: 1, DefaultValue: NULL}\n");
		const yaml::ListNode& list = *document.Root()->As<yaml::ListNode>();
		const AttributeContainer::Attributes plain = impl::readAttributeDeclarations(list, false);
		const AttributeContainer::Attributes referenced = impl::readAttributeDeclarations(list, true);
		ASSERT_EQ(plain.Size(), 2u);
		EXPECT_FALSE(plain[0].IsReference());
		EXPECT_TRUE(referenced[0].IsReference());
		EXPECT_TRUE(plain[0].CanBeNull());
		EXPECT_FALSE(plain[1].CanBeNull());
		EXPECT_TRUE(plain[0].GetDefault().IsDefault());

		// A reference written without reference flags reads back as none.
		auto [out, map] = yaml::createRootDoc(u"Entry");
		impl::writeDeclarationEntry(map, u"R", INT, true, false);
		EXPECT_FALSE(map.HasNode(u"IsReference"));
		EXPECT_FALSE(impl::readDelegateArgument(map).reference);

		Instance& instance = MakeClass(u"GraphHeaders");
		Method& method = instance.AddMethod(u"Run", false, MethodType::Static, 0);
		Macro& macro = instance.AddMacro(u"Twice", 0, MacroType::Static);
		EXPECT_EQ(impl::makeUnitErrorHeader(UnitContext(instance, true)), "Errors while loading main-unit of instance 'GraphHeaders' (is static: 1).");
		EXPECT_EQ(impl::makeUnitErrorHeader(UnitContext(method)), "Errors while loading method 'Run' of instance 'GraphHeaders'.");
		EXPECT_EQ(impl::makeUnitErrorHeader(UnitContext(macro)), "Errors while loading macro 'Twice' of instance 'GraphHeaders'.");
	}
}

namespace vl::event::test
{
	namespace
	{
		// A trigger-rooted graph with node data, a wildcard, a broken struct
		// pin and an unreached node.
		std::string graphBinaryDocument()
		{
			return graphTestDocument(graphTestNode("CGTrigger", 1, "            Output:\n              - Target: {UID: 2, Slot: 0}\n") +
				graphTestNode("CGSink", 2,
					"            Attribute:\n              - Target: {UID: 3, Slot: 0}\n              - Target: {}\n"
					"            Output:\n              - Target: {UID: 4, Slot: 0}\n") +
				graphTestNode("CGPoint", 3,
					"            Attribute:\n              - Target: {}\n                Value: 2.5\n              - Target: {}\n"
					"              - Target: {}\n                Value: 4\n"
					"            BrokenAttributes:\n              0: 1\n") +
				graphTestNode("CGData", 4,
					"            Output:\n              - Target: {UID: 5, Slot: 0}\n"
					"            Data:\n              Attributes:\n                Second: 1\n                Where: {X: 1.5, Y: 0}\n") +
				graphTestNode("CGStep", 5, "            Attribute:\n              - Target: {UID: 6, Slot: 0}\n") +
				graphTestNode("CGAdd", 6, "            Attribute:\n              - Target: {}\n                Value: 7\n              - Target: {UID: 7, Slot: 0}\n") +
				graphTestNode("CGWild", 7,
					"            Attribute:\n              - Target: {}\n                Value: 3\n"
					"            WildcardState:\n              Type: Int\n              IsArray: 0\n              IsReference: 0\n") +
				graphTestNode("CGValue", 8));
		}

		std::string saveGraphUnitBinary(IO& io, const Instance& instance, bool debug)
		{
			IO::StoreUnitContext(UnitContext(instance, false));
			file::OutFileStreamStoreMemory store(debug);
			io.SaveUnitBinary(instance.GetMainExecutionUnit(), store);
			return store.TakeData();
		}

		void loadGraphUnitBinary(IO& io, Instance& instance, const std::string& bytes)
		{
			IO::StoreUnitContext(UnitContext(instance, false));
			file::InFileStream stream{sys::StringView(bytes)};
			io.LoadUnitBinary(const_cast<ExecutionUnit&>(instance.GetMainExecutionUnit()), stream);
		}
	}

	TEST_F(ClassGraphTest, UnitsWrittenThroughTheBinaryFrameReadBackTheirReachedNodes)
	{
		Instance& source = Load(graphBinaryDocument(), u"GraphBinarySource");
		const_cast<Command&>(graphTestFind(source, 2)).SetAttributeValue(1, core::Variable::FromValue(Visibility::Protected));

		for (const bool debug : {false, true})
		{
			vl::test::LogCapture log;
			const std::string bytes = saveGraphUnitBinary(m_io, source, debug);
			EXPECT_TRUE(graphTestLogged(log.Messages("EVENT"), "Unused commands detected when building unit in instance 'GraphBinarySource'."));
			Instance& copy = MakeClass(debug ? u"GraphBinaryDebug" : u"GraphBinaryPlain");
			loadGraphUnitBinary(m_io, copy, bytes);

			const ExecutionUnit& unit = copy.GetMainExecutionUnit();
			EXPECT_EQ(unit.GetUID(), 40u);
			ASSERT_EQ(unit.GetNodes().size(), 7u) << "the unreached node is not written";
			EXPECT_EQ(unit.FindNode(8), nullptr);
			for (std::uint32_t uid = 1; uid <= 7; ++uid)
			{
				const Command& original = graphTestFind(source, uid);
				const Command& read = graphTestFind(copy, uid);
				EXPECT_EQ(read.GetName(), original.GetName());
				for (const PinType kind : {PinType::Output, PinType::Attribute})
				{
					const auto a = original.GetConnections(kind);
					const auto b = read.GetConnections(kind);
					ASSERT_EQ(a.Size(), b.Size()) << uid;
					for (std::uint8_t slot = 0; slot < a.Size(); ++slot)
						EXPECT_EQ(a[slot], b[slot]) << uid;
				}
			}
			const Command& sink = graphTestFind(copy, 2);
			EXPECT_EQ(*sink.GetAttributeValue(1).TryGetValue<Visibility>(), Visibility::Protected);
			const Command& point = graphTestFind(copy, 3);
			EXPECT_TRUE(point.IsAttributeBroken(0));
			ASSERT_EQ(point.GetAttributeValues().Size(), 2u);
			const Point2* where = point.GetAttributeValues()[0].ToView().TryGetValue<Point2>();
			ASSERT_NE(where, nullptr);
			EXPECT_EQ(*where, (Point2{2.5f, 0.0f})) << "the member pins fill one struct value";
			EXPECT_EQ(*point.GetAttributeValues()[1].ToView().TryGetValue<float>(), 4.0f);
			const auto& data = static_cast<const GraphTestData&>(graphTestFind(copy, 4).GetData());
			EXPECT_TRUE(data.m_second);
			EXPECT_FALSE(data.m_first);
			EXPECT_EQ(data.m_where.x, 1.5f);
			EXPECT_EQ(*graphTestFind(copy, 6).GetAttributeValues()[0].ToView().TryGetValue<int>(), 7);
			const Command& wild = graphTestFind(copy, 7);
			EXPECT_EQ(wild.GetWildcardType(), INT);
			EXPECT_EQ(*wild.GetAttributeValues()[0].ToView().TryGetValue<int>(), 3);
			EXPECT_EQ(saveGraphUnitBinary(m_io, copy, debug), bytes) << "written again byte for byte";
		}
	}

	TEST_F(ClassGraphTest, BinaryUnitBuildErrorsAreLoggedBeforeTheyAreThrown)
	{
		{
			Instance& source = Load(graphBinaryDocument(), u"GraphBinaryEnum");
			const_cast<Command&>(graphTestFind(source, 2)).SetAttributeValue(1, core::Variable::FromValue(static_cast<Visibility>(9)));
			vl::test::LogCapture log;
			EXPECT_THROW(saveGraphUnitBinary(m_io, source, false), VLBuildError);
			EXPECT_TRUE(graphTestLogged(log.Messages("EVENT"), "Error while building attributes for event-command 'CGSink (UID: 2)'"));
		}

		Instance& hidden = MakeClass(u"GraphBinaryHidden");
		hidden.AddCustomTrigger(u"OnPing", false, false);
		const_cast<asset2::BaseAsset&>(hidden.GetAsset()).SetExcludeFromBuild(true);
		ExecutionUnit& unit = const_cast<ExecutionUnit&>(hidden.GetMainExecutionUnit());
		sys::Pointer<Command> handler = Registry::CreateCommand(hidden.GetFullScope(), u"OnPing");
		handler->SetUID(1);
		unit.AddNode(std::move(handler));
		vl::test::LogCapture log;
		try
		{
			saveGraphUnitBinary(m_io, hidden, false);
			ADD_FAILURE() << "a member of an excluded class was written";
		}
		catch (const VLBuildError& error)
		{
			const std::string expected = "Instance of asset '" + sys::toUtf8(asset2::makeAssetIdentifier(hidden.GetAsset())) +
				"' is referenced in a builded instance, while being set to ExcludeFromBuild.";
			EXPECT_EQ(error.what(), expected);
			EXPECT_TRUE(graphTestLogged(log.Messages("EVENT"), expected));
		}
	}

	TEST_F(ClassGraphTest, DamagedBinaryUnitsAreRefusedWithAFileError)
	{
		Instance& source = Load(graphBinaryDocument(), u"GraphBinaryDamaged");
		const std::string bytes = saveGraphUnitBinary(m_io, source, true);
		// Every cut of the data, and a node name that is not registered.
		for (std::size_t cut = 0; cut < bytes.size(); cut += 7)
		{
			Instance& copy = MakeClass(u"GraphBinaryCut" + sys::widenString(std::to_string(cut)));
			IO::StoreUnitContext(UnitContext(copy, false));
			EXPECT_ANY_THROW({
				file::InFileStream stream{sys::StringView(bytes.data(), cut)};
				m_io.LoadUnitBinary(const_cast<ExecutionUnit&>(copy.GetMainExecutionUnit()), stream);
			}) << cut;
			DestroyClass(copy);
		}
		std::string renamed = bytes;
		const std::u16string name = u"CGStep";
		const std::string needle(reinterpret_cast<const char*>(name.data()), name.size() * 2);
		renamed.replace(renamed.find(needle), needle.size(), std::string(reinterpret_cast<const char*>(u"CGStop"), 12));
		Instance& copy = MakeClass(u"GraphBinaryRenamed");
		IO::StoreUnitContext(UnitContext(copy, false));
		file::InFileStream stream{sys::StringView(renamed)};
		EXPECT_THROW(m_io.LoadUnitBinary(const_cast<ExecutionUnit&>(copy.GetMainExecutionUnit()), stream), file::FileException);
	}
}
