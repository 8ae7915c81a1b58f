#include "ClassTestSupport.h"

#include "engine/Event/Model/Method.h"
#include "engine/Event/Model/UnitContext.h"

#include <gtest/gtest.h>

namespace vl::event::test
{
	namespace
	{
		class UnitRulesTest : public ClassWorld
		{
		};

		enum class RuleOwner : std::uint8_t
		{
			Own,
			Base,
			Unrelated,
		};
	}

	TEST_F(UnitRulesTest, VisibilityConstAndStaticStepsAndTheGameToSceneRule)
	{
		Instance& base = MakeClass(u"RulesBase");
		Instance& own = MakeClass(u"RulesOwn", &base);
		Instance& unrelated = MakeClass(u"RulesUnrelated");
		Method& constMethod = own.AddMethod(u"Look", true, MethodType::Default);
		const UnitContext main(own, false);
		const UnitContext staticUnit(own, true);
		const UnitContext inConst(constMethod);

		struct Row
		{
			const UnitContext* unit;
			RuleOwner owner;
			Visibility visibility;
			bool foreign;
			bool isConst;
			bool isStatic;
			bool belongs;
			bool canAdd;
		};
		const Row rows[] = {
			// The own class sees everything.
			{&main, RuleOwner::Own, Visibility::Private, false, false, false, true, true},
			{&main, RuleOwner::Own, Visibility::Protected, true, false, false, true, true},
			// A base class hides its Private members only.
			{&main, RuleOwner::Base, Visibility::Private, true, false, false, false, false},
			{&main, RuleOwner::Base, Visibility::Protected, false, false, false, true, true},
			{&main, RuleOwner::Base, Visibility::Public, false, false, false, true, true},
			// An unrelated class: Public through the foreign path, nothing else.
			{&main, RuleOwner::Unrelated, Visibility::Public, true, false, false, true, true},
			{&main, RuleOwner::Unrelated, Visibility::Public, false, false, false, false, false},
			{&main, RuleOwner::Unrelated, Visibility::Protected, true, false, false, false, false},
			// Const and static come before visibility: even the own class is refused.
			{&inConst, RuleOwner::Own, Visibility::Public, false, false, false, true, false},
			{&inConst, RuleOwner::Own, Visibility::Public, false, true, false, true, true},
			{&staticUnit, RuleOwner::Own, Visibility::Public, false, false, false, true, false},
			{&staticUnit, RuleOwner::Own, Visibility::Public, false, true, true, true, true},
			{&staticUnit, RuleOwner::Base, Visibility::Private, false, false, true, false, false},
		};
		for (const Row& row : rows)
		{
			const Instance& owner = row.owner == RuleOwner::Own ? own : row.owner == RuleOwner::Base ? base : unrelated;
			SCOPED_TRACE(testing::Message() << "owner " << static_cast<int>(row.owner) << ", visibility " << static_cast<int>(row.visibility)
											<< ", foreign " << row.foreign << ", const " << row.isConst << ", static " << row.isStatic);
			EXPECT_EQ(row.unit->BelongsToInstance(owner, row.visibility, row.foreign), row.belongs);
			EXPECT_EQ(row.unit->CanAdd(row.isConst, row.isStatic, owner, row.visibility, row.foreign), row.canAdd);
		}

		// Public members of "Game" classes reach no "Scene" class through the
		// foreign path; a scene block ("Scene_" and a UID) is another block.
		Instance& gameClass = MakeClass(u"RulesGame", nullptr, u"Game");
		Instance& sceneClass = MakeClass(u"RulesScene", nullptr, u"Scene");
		Instance& sceneBlockClass = MakeClass(u"RulesSceneBlock", nullptr, u"Scene_CW1");
		EXPECT_FALSE(UnitContext(sceneClass, false).CanAdd(true, true, gameClass, Visibility::Public, true));
		EXPECT_TRUE(UnitContext(sceneClass, false).BelongsToInstance(gameClass, Visibility::Public, true));
		EXPECT_TRUE(UnitContext(sceneBlockClass, false).CanAdd(true, true, gameClass, Visibility::Public, true));
		EXPECT_TRUE(UnitContext(gameClass, false).CanAdd(true, true, sceneClass, Visibility::Public, true));
	}

	TEST_F(UnitRulesTest, ScopesOfMainStaticAndMethodUnits)
	{
		Instance& owner = MakeClass(u"RulesScopes");
		Method& method = owner.AddMethod(u"Walk", false, MethodType::Default);
		EXPECT_EQ(UnitContext(owner, false).GetScope(), u"RulesScopes");
		EXPECT_EQ(UnitContext(owner, true).GetScope(), u"RulesScopes");
		EXPECT_EQ(UnitContext(method).GetScope(), u"RulesScopes::Walk");
	}
}
