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

	TEST_F(UnitRulesTest, KindsFlagsAndStateCompatibility)
	{
		const UnitContext none;
		EXPECT_FALSE(none.IsValid());
		EXPECT_FALSE(none.IsMain());
		EXPECT_EQ(none.GetType(), ContextType::Invalid);
		EXPECT_EQ(none.GetBaseMethodSafe(), nullptr);

		Instance& owner = MakeClass(u"RulesKinds");
		Method& look = owner.AddMethod(u"Look", true, MethodType::Default);
		Macro& wave = owner.AddMacro(u"Wave", 0, MacroType::Instance);
		const UnitContext main(owner, false);
		const UnitContext statics(owner, true);
		const UnitContext inMethod = UnitContext::FromBaseMethod(look);
		const UnitContext inMacro = UnitContext::FromBaseMethod(wave);
		EXPECT_TRUE(main.IsMain() && main.IsValid() && !main.IsStatic() && !main.IsConst());
		EXPECT_TRUE(statics.IsMain() && statics.IsStatic());
		EXPECT_TRUE(inMethod.IsMethod() && inMethod.IsConst() && inMethod.IsBaseMethod());
		EXPECT_EQ(inMethod.GetMethodSafe(), &look);
		EXPECT_EQ(inMethod.GetMacroSafe(), nullptr);
		EXPECT_TRUE(inMethod.IsSameMethod(look));
		EXPECT_TRUE(inMacro.IsMacro() && inMacro.IsSameMacro(wave) && !inMacro.IsSameMethod(look));
		EXPECT_EQ(inMacro.GetMethodNameSafe(), sys::WStringView(u"Wave"));
		EXPECT_EQ(main.GetMethodNameSafe(), sys::WStringView());
		EXPECT_EQ(&inMacro.GetUnit(), &wave.GetExecutionUnit());
		EXPECT_TRUE(main == UnitContext(owner, false));
		EXPECT_FALSE(main == statics);
		EXPECT_EQ(inMacro.GetScope(), u"RulesKinds::Wave");

		// Const nodes go anywhere, static nodes too; the others only where the unit is not const or not static.
		struct Row
		{
			const UnitContext* unit;
			bool isConst;
			bool isStatic;
			bool compatible;
		};
		const Row rows[] = {
			{&main, false, false, true}, {&main, true, false, true}, {&main, false, true, true}, {&main, true, true, true},
			{&statics, false, false, false}, {&statics, true, false, false}, {&statics, false, true, true}, {&statics, true, true, true},
			{&inMethod, false, false, false}, {&inMethod, true, false, true}, {&inMethod, false, true, false}, {&inMethod, true, true, true},
		};
		for (const Row& row : rows)
		{
			SCOPED_TRACE(testing::Message() << "static unit " << row.unit->IsStatic() << ", const unit " << row.unit->IsConst() << ", const " << row.isConst << ", static " << row.isStatic);
			EXPECT_EQ(row.unit->IsStateCompatible(row.isConst, row.isStatic), row.compatible);
		}

		// A method given execution pins is no longer const once the context is refreshed.
		UnitContext refreshed(look);
		look.AddInput(u"");
		EXPECT_TRUE(refreshed.IsConst());
		refreshed.Refresh();
		EXPECT_FALSE(refreshed.IsConst());
		refreshed.Clear();
		EXPECT_FALSE(refreshed.IsValid());
	}
}
