#include "tests/engine/Event/Model/ClassTestSupport.h"
#include "tests/engine/Event/Runtime/LinkedRecordTestSupport.h"

#include "engine/Event/Binding/BaseBindRegistryEntry.h"
#include "engine/Event/Binding/CompilerMessageSink.h"
#include "engine/Event/Binding/RuntimeCommand.h"
#include "engine/Event/Binding/ValidityContext.h"
#include "engine/Event/Model/InstanceObject.h"
#include "engine/Event/Model/Method.h"
#include "engine/Event/Model/UnitContext.h"
#include "engine/Event/Runtime/InstanceDeserializationContext.h"
#include "engine/Event/Runtime/RuntimeInstance.h"
#include "engine/Event/Runtime/RuntimeMacro.h"
#include "engine/Event/Runtime/RuntimeMethod.h"
#include "engine/Event/Runtime/StaticSectionID.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vl::event::test
{
	namespace
	{
		void collectPlacementMessage(void* user, const CompilerMessage& message)
		{
			static_cast<std::vector<CompilerMessage>*>(user)->push_back(message);
		}

		std::u16string placementText(const char16_t* detail, const char16_t* node, std::uint32_t uid)
		{
			return sys::format(u"{}: Command is not valid in this unit: {} (at '{}' ({}))", getCompileErrorTitle(CompileError::InvalidPlacement),
				detail, node, uid);
		}

		// Linked classes: a base and a derived class in no block, a "Game" and a "Scene" class; a method "Jump" and a macro "Wave".
		struct PlacementWorld
		{
			PlacementWorld()
			{
				base.m_strName = u"PlacementBase";
				derived.m_strName = u"PlacementDerived";
				derived.m_pBase = &base;
				gameClass.m_pSectionID = &gameSection;
				sceneClass.m_pSectionID = &sceneSection;
				messages.SetCallback(&received, &collectPlacementMessage);

				const std::string bytes = vl::test::writtenLinkedRecord(false,
					[](file::OutFileStream& out)
					{
						vl::test::writeLinkedMethod(out, {.nameLength = 4}, [](file::OutFileStream&) {});
						vl::test::writeLinkedHeader(out, false, 4, 4);
						for (int flag = 0; flag < 6; ++flag)
							out.WriteBool(false);
					});
				file::InFileStream stream(bytes, false);
				InstanceDeserializationContext reader(stream, names.pool);
				method.emplace(reader);
				macro.emplace(reader);
			}

			std::vector<std::u16string> Texts() const
			{
				std::vector<std::u16string> texts;
				for (const CompilerMessage& message : received)
					texts.push_back(message.GetText().ToString());
				return texts;
			}

			StaticSectionID gameSection{1, u"Game"};
			StaticSectionID sceneSection{2, u"Scene"};
			RuntimeInstance base;
			RuntimeInstance derived;
			RuntimeInstance gameClass;
			RuntimeInstance sceneClass;
			vl::test::LinkedRecordPool names{u"JumpWave"};
			std::optional<RuntimeMethod> method;
			std::optional<RuntimeMacro> macro;
			RuntimeCommand node{{}, u"Placed", 12};
			// Placed by the container node 40.
			RuntimeCommand contained{{}, u"Contained", 13, 40};
			CompilerMessageSink messages{CompilerMessageContext::ForClass(derived)};
			std::vector<CompilerMessage> received;
		};
	}

	TEST(ValidityContextTest, PlacementChecksReportWhatTheyRefuse)
	{
		struct Row
		{
			const char* what;
			// The unit: derived's main unit unless the method, macro or a class of a block is named.
			bool inMethod = false;
			bool inMacro = false;
			bool inScene = false;
			bool unitStatic = false;
			bool unitConst = false;
			std::function<bool(ValidityContext&, PlacementWorld&)> check;
			bool passed = true;
			std::vector<const char16_t*> reports{};
		};
		const Row rows[] = {
			{.what = "main-unit node in the main unit", .check = [](ValidityContext& c, PlacementWorld&) { return c.CheckMainUnit(false); }},
			{.what = "main-unit node in a macro unit", .inMacro = true, .check = [](ValidityContext& c, PlacementWorld&) { return c.CheckMainUnit(false); }},
			{.what = "main-unit node in a method unit", .inMethod = true, .check = [](ValidityContext& c, PlacementWorld&) { return c.CheckMainUnit(false); },
				.passed = false, .reports = {u"Node can only be placed in main-unit."}},
			{.what = "static node in the main unit", .check = [](ValidityContext& c, PlacementWorld&) { return c.CheckMainUnit(true); }, .passed = false,
				.reports = {u"Node can only be placed in static unit."}},
			{.what = "instance node in the static unit", .unitStatic = true,
				.check = [](ValidityContext& c, PlacementWorld&) { return c.CheckMainUnit(false); }, .passed = false,
				.reports = {u"Node cannot be placed in static unit."}},
			{.what = "own macro", .inMacro = true, .check = [](ValidityContext& c, PlacementWorld& w) { return c.CheckMacro(*w.macro); }},
			{.what = "another unit's macro", .check = [](ValidityContext& c, PlacementWorld& w) { return c.CheckMacro(*w.macro); }, .passed = false,
				.reports = {u"Node is only valid in macro 'Wave'"}},
			{.what = "another unit's method", .check = [](ValidityContext& c, PlacementWorld& w) { return c.CheckMethod(*w.method); }, .passed = false,
				.reports = {u"Node is only valid in method 'Jump'"}},
			{.what = "non-const node in a const unit", .unitConst = true,
				.check = [](ValidityContext& c, PlacementWorld&) { return c.CheckStaticConst(false, true); }, .passed = false,
				.reports = {u"Command is not const."}},
			{.what = "non-static node in a static unit", .unitStatic = true,
				.check = [](ValidityContext& c, PlacementWorld&) { return c.CheckStaticConst(true, false); }, .passed = false,
				.reports = {u"Command is not static."}},
			{.what = "protected member of the base", .check = [](ValidityContext& c, PlacementWorld& w)
				{ return c.CheckInstanceAccess(false, false, w.base, Visibility::Protected, false) && c.CheckMemberVisible(w.base, Visibility::Protected); }},
			{.what = "private member of the base", .check = [](ValidityContext& c, PlacementWorld& w)
				{ return c.CheckInstanceAccess(false, false, w.base, Visibility::Private, false) | c.CheckMemberVisible(w.base, Visibility::Private); },
				.passed = false, .reports = {u"Command is not visible.", u"Command is not visible."}},
			{.what = "public external member of a Game class in a Scene class", .inScene = true,
				.check = [](ValidityContext& c, PlacementWorld& w) { return c.CheckInstanceAccess(false, false, w.gameClass, Visibility::Public, true); },
				.passed = false, .reports = {u"Command is not visible."}},
			{.what = "several refusals for one node", .inMethod = true, .unitConst = true, .check = [](ValidityContext& c, PlacementWorld& w)
				{ return c.CheckMainUnit(false) | c.CheckStaticConst(false, false) | c.CheckMacro(*w.macro); },
				.passed = false,
				.reports = {u"Node can only be placed in main-unit.", u"Command is not const.", u"Node is only valid in macro 'Wave'"}},
		};
		for (const Row& row : rows)
		{
			SCOPED_TRACE(row.what);
			PlacementWorld world;
			const RuntimeInstance& unitClass = row.inScene ? world.sceneClass : world.derived;
			ValidityContext context(world.messages, unitClass, row.inMethod ? &*world.method : nullptr, row.inMacro ? &*world.macro : nullptr, world.node,
				row.unitStatic, row.unitConst);
			EXPECT_EQ(row.check(context, world), row.passed);
			EXPECT_EQ(context.HasFailed(), !row.passed);
			std::vector<std::u16string> expected;
			for (const char16_t* report : row.reports)
				expected.push_back(placementText(report, u"Placed", 12));
			EXPECT_EQ(world.Texts(), expected);
			for (const CompilerMessage& message : world.received)
				EXPECT_EQ(message.GetNumber(), static_cast<std::uint8_t>(CompileError::InvalidPlacement) + 1);
		}
	}

	TEST(ValidityContextTest, ExternalAccessFromAContainerCountsAsPublicAndSceneMayUseGame)
	{
		PlacementWorld world;
		// A protected member of an unrelated class, reached by a node that a container placed.
		ValidityContext inContainer(world.messages, world.derived, nullptr, nullptr, world.contained, false, false);
		EXPECT_TRUE(inContainer.CheckInstanceAccess(false, false, world.gameClass, Visibility::Protected, true));
		ValidityContext plain(world.messages, world.derived, nullptr, nullptr, world.node, false, false);
		EXPECT_FALSE(plain.CheckInstanceAccess(false, false, world.gameClass, Visibility::Protected, true));
		// The reverse of the Game-to-Scene rule holds.
		ValidityContext inGame(world.messages, world.gameClass, nullptr, nullptr, world.node, false, false);
		EXPECT_TRUE(inGame.CheckInstanceAccess(false, false, world.sceneClass, Visibility::Public, true));
		EXPECT_EQ(world.received.size(), 1u);
		EXPECT_EQ(inGame.GetBlockName(), sys::WStringView(u"Game"));
	}

	namespace
	{
		class PlacementBindEntry final : public BaseBindRegistryEntry
		{
		public:
			explicit PlacementBindEntry(bool isConst)
				: BaseBindRegistryEntry(isConst ? TargetType::Const : TargetType::Default, NO_WATCHED_SLOT, false, recordSourceDefinition(),
					  Declaration::Create(isConst, u"Bound", {}, {}))
			{
			}
		};

		class BindPlacementTest : public ClassWorld
		{
		};
	}

	TEST_F(BindPlacementTest, BoundNodesFollowTheConstStateOfTheUnit)
	{
		Instance& owner = MakeClass(u"BindPlacement");
		Method& look = owner.AddMethod(u"Look", true, MethodType::Default);
		const UnitContext inConst(look);
		const UnitContext statics(owner, true);
		const PlacementBindEntry constEntry(true);
		const PlacementBindEntry plainEntry(false);
		EXPECT_TRUE(constEntry.CanAdd(inConst));
		EXPECT_FALSE(plainEntry.CanAdd(inConst));
		EXPECT_TRUE(plainEntry.CanAdd(statics));
		EXPECT_TRUE(plainEntry.CanAdd(UnitContext(owner, false)));

		PlacementWorld world;
		ValidityContext constUnit(world.messages, world.derived, &*world.method, nullptr, world.node, false, true);
		constEntry.CheckIsValidAt(constUnit);
		EXPECT_FALSE(constUnit.HasFailed());
		plainEntry.CheckIsValidAt(constUnit);
		EXPECT_TRUE(constUnit.HasFailed());
		ValidityContext staticUnit(world.messages, world.derived, nullptr, nullptr, world.node, true, false);
		plainEntry.CheckIsValidAt(staticUnit);
		EXPECT_FALSE(staticUnit.HasFailed());
		EXPECT_EQ(world.Texts(), std::vector<std::u16string>{placementText(u"Command is not const.", u"Placed", 12)});
	}
}
