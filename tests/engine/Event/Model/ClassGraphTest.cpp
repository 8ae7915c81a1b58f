#include "ClassTestSupport.h"
#include "EventModelTestSupport.h"
#include "tests/support/LogCapture.h"

#include "engine/Core/BaseTypeRegistry.h"
#include "engine/Event/Model/CommandData.h"
#include "engine/Event/Model/IO.h"
#include "engine/Event/Model/Method.h"
#include "engine/Event/Model/Registry.h"
#include "sdk/File/FileException.h"

#include <gtest/gtest.h>

#include <algorithm>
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

		struct GraphTestNodeType
		{
			const char16_t* name;
			Declaration (*declaration)();
			PolymorphicWildcardType polymorphic = PolymorphicWildcardType::None;
			std::uint8_t minRepeat = 0;
			sys::Pointer<BaseCommandData> (*createData)() = nullptr;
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
			};
			return types;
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
				GraphTestData::Register();
				GraphTestLoopData::Register();
				GraphTestIntData::Register();
				for (const GraphTestNodeType& type : graphTestNodeTypes())
				{
					auto entry = TestEntry::MakeFixed(type.declaration());
					entry->SetPolymorphicWildcardType(type.polymorphic);
					entry->SetNumMinRepeatSlots(type.minRepeat);
					entry->createData = type.createData;
					registerEntry(GLOBAL_SCOPE, std::move(entry), u"Tests");
				}
			}

			static void TearDownTestSuite()
			{
				for (const GraphTestNodeType& type : graphTestNodeTypes())
					Registry::Unregister(GLOBAL_SCOPE, type.name);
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
