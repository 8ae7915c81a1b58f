#include "ClassTestSupport.h"
#include "EventModelTestSupport.h"

#include "tests/support/LogCapture.h"

#include "engine/Core/EnumRegistry.h"
#include "engine/Event/Model/InstanceEntries.h"
#include "engine/Event/Model/UnitContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace vl::event::test
{
	namespace
	{
		class ClassInstanceTest : public ClassWorld
		{
		};

		std::vector<std::u16string> classNames(sys::Generator<Instance*> classes)
		{
			std::vector<std::u16string> result;
			for (const Instance* instance : classes)
				result.push_back(instance->GetName().ToString());
			return result;
		}

		template <class Map>
		std::vector<std::u16string> sortedKeys(const Map& map)
		{
			std::vector<std::u16string> result;
			for (const auto& [key, value] : map)
				result.push_back(sys::WStringView(key).ToString());
			std::sort(result.begin(), result.end());
			return result;
		}

		Command& placeNode(const FullScope& scope, sys::WStringView name, ExecutionUnit& unit)
		{
			return Registry::CreateDefaultCommand(scope, name, unit, math::Vector2<int>{0, 0});
		}
	}

	TEST_F(ClassInstanceTest, QueriesOverABaseChain)
	{
		Instance& base = MakeClass(u"ChainBase");
		Instance& middle = MakeClass(u"ChainMiddle", &base);
		Instance& leaf = MakeClass(u"ChainLeaf", &middle);
		base.AddMethod(u"Foo", false, MethodType::Virtual).SetVisibility(Visibility::Public);
		base.AddMethod(u"Secret", false, MethodType::Default);
		Method& middleFoo = middle.AddMethod(u"Foo", false, MethodType::Default);
		middleFoo.SetVisibility(Visibility::Protected);
		base.AddDelegate(u"Hidden", false);
		base.AddCustomTrigger(u"OnBase", false, false);
		AddClassVariable(base, u"Health", INT);
		AddClassVariable(base, u"Private", INT, Visibility::Private);

		struct Chain
		{
			const Instance* instance;
			std::uint8_t depth;
		};
		for (const Chain& c : {Chain{&base, 0}, Chain{&middle, 1}, Chain{&leaf, 2}})
			EXPECT_EQ(c.instance->GetHierachyDepth(), c.depth);
		struct Relation
		{
			const Instance* a;
			const Instance* b;
			bool isBaseOf, isOnlyBaseOf;
		};
		const Relation relations[] = {
			{&base, &base, true, false},
			{&base, &leaf, true, true},
			{&middle, &leaf, true, true},
			{&leaf, &base, false, false},
		};
		for (const Relation& r : relations)
		{
			EXPECT_EQ(r.a->IsBaseOf(*r.b), r.isBaseOf);
			EXPECT_EQ(r.a->IsOnlyBaseOf(*r.b), r.isOnlyBaseOf);
		}

		EXPECT_EQ(sortedKeys(leaf.GetAllMethods(false)), (std::vector<std::u16string>{u"Foo"}));
		EXPECT_EQ(sortedKeys(leaf.GetAllMethods(true)), (std::vector<std::u16string>{u"Foo", u"Secret"}));
		EXPECT_EQ(leaf.GetAllMethods(false).at(u"Foo"), &middleFoo);
		EXPECT_EQ(sortedKeys(leaf.GetAllDelegates()), (std::vector<std::u16string>{u"Hidden"}));
		EXPECT_EQ(sortedKeys(leaf.GetAllVariables()), (std::vector<std::u16string>{u"Health"}));
		EXPECT_EQ(sortedKeys(base.GetAllVariables()), (std::vector<std::u16string>{u"Health", u"Private"}));
		EXPECT_EQ(leaf.GetMethodSafe(u"Secret")->GetInstance().GetName(), u"ChainBase");

		EXPECT_EQ(leaf.GetMethodSafe(u"ChainBase::Foo"), &middleFoo);
		EXPECT_FALSE(leaf.HasMethod(u"ChainBase::Foo"));
		EXPECT_TRUE(leaf.HasMethod(u"Foo"));

		struct NameRule
		{
			ObjectType type;
			const char16_t* name;
			bool canAdd;
		};
		const NameRule rules[] = {
			{ObjectType::Method, u"GetHealth", false},
			{ObjectType::Macro, u"SetHealth", false},
			{ObjectType::Method, u"Health", true},
			{ObjectType::Method, u"Foo", false},
			{ObjectType::Variable, u"Health", false},
			{ObjectType::Variable, u"Mana", true},
			{ObjectType::CustomTrigger, u"OnBase", true},
			{ObjectType::Delegate, u"Hidden", false},
			{ObjectType::Delegate, u"Other", true},
		};
		for (const NameRule& rule : rules)
		{
			SCOPED_TRACE(sys::toUtf8(rule.name));
			EXPECT_EQ(leaf.CanAddObject(rule.type, rule.name), rule.canAdd);
		}
	}

	TEST_F(ClassInstanceTest, TakenNamesAndA256thVariableAreRefused)
	{
		Instance& base = MakeClass(u"RefuseBase");
		Instance& owner = MakeClass(u"RefuseOwner", &base);
		AddClassVariable(base, u"Health", INT);
		owner.AddMethod(u"Run", false, MethodType::Default);
		owner.AddCustomTrigger(u"OnRun", false, false);
		owner.AddDelegate(u"Done", false);
		Macro& blink = owner.AddMacro(u"Blink", 0, MacroType::Instance);

		EXPECT_THROW(owner.AddMethod(u"Run", true, MethodType::Default), VLRuntimeError);
		EXPECT_THROW(owner.AddMacro(u"Run", 0, MacroType::Static), VLRuntimeError);
		EXPECT_THROW(owner.AddMethod(u"GetHealth", true, MethodType::Default), VLRuntimeError);
		EXPECT_THROW(owner.AddCustomTrigger(u"OnRun", true, false), VLRuntimeError);
		EXPECT_THROW(owner.AddDelegate(u"Done", true), VLRuntimeError);
		EXPECT_THROW(AddClassVariable(owner, u"Health", FLOAT), VLRuntimeError);
		EXPECT_THROW(owner.RenameMacro(blink, u"Run"), VLRuntimeError);
		EXPECT_EQ(blink.GetName(), u"Blink");
		EXPECT_EQ(owner.GetMethods().size(), 1u);
		EXPECT_EQ(owner.GetMacros().size(), 1u);
		// A base method's name is free: that is an override.
		EXPECT_NO_THROW(base.AddMethod(u"Jump", false, MethodType::Virtual));
		EXPECT_NO_THROW(owner.AddMethod(u"Jump", false, MethodType::Default));

		for (int i = 0; i < 255; ++i)
			AddClassVariable(owner, sys::format(u"V{}", i), INT);
		try
		{
			AddClassVariable(owner, u"V255", INT);
			ADD_FAILURE() << "a 256th variable was taken";
		}
		catch (const VLRuntimeError& error)
		{
			EXPECT_NE(std::string(error.what()).find("RefuseOwner"), std::string::npos);
			EXPECT_NE(std::string(error.what()).find("V255"), std::string::npos);
		}
		EXPECT_EQ(owner.GetVariables().Size(), 255u);
	}

	TEST_F(ClassInstanceTest, BaseLoopsAreRefusedAndTheOldBaseStays)
	{
		Instance& a = MakeClass(u"LoopA");
		Instance& b = MakeClass(u"LoopB", &a);
		Instance& c = MakeClass(u"LoopC", &b);
		EXPECT_THROW(a.SetBase(&c), VLRuntimeError);
		EXPECT_THROW(a.SetBase(&a), VLRuntimeError);
		EXPECT_EQ(a.GetBase(), nullptr);
		EXPECT_EQ(c.GetHierachyDepth(), 2u);
		EXPECT_EQ(classNames(Registry::EnumChildInstances(a)), (std::vector<std::u16string>{u"LoopB", u"LoopC"}));

		// A destroyed base leaves its derived classes without a base.
		DestroyClass(b);
		EXPECT_EQ(c.GetBase(), nullptr);
		EXPECT_EQ(c.GetHierachyDepth(), 0u);
		EXPECT_EQ(Registry::GetParentScope(c.GetFullScope()), FullScope{});
	}

	TEST_F(ClassInstanceTest, RegistrationTablesAndBaseChanges)
	{
		const core::SpecificType typed(9, 4);
		Instance& first = MakeClass(u"FiledFirst", nullptr, u"Game", u"Scripts", typed);
		Instance& untyped = MakeClass(u"FiledUntyped", nullptr, u"Game", u"Scripts", core::SpecificType(10));
		EXPECT_EQ(Registry::GetInstance(FullScope{u"Game", u"FiledFirst"}), &first);
		EXPECT_EQ(&Registry::GetInstanceByAssetUID(first.GetAssetUID()), &first);
		EXPECT_EQ(Registry::TryGetInstanceByAssetUID(0xDEAD), nullptr);
		EXPECT_THROW(Registry::GetInstanceByAssetUID(0xDEAD), std::out_of_range);
		EXPECT_EQ(&Registry::GetInstanceByType(typed), &first);
		EXPECT_THROW(Registry::GetInstanceByType(untyped.GetOwnerType()), std::out_of_range);
		untyped.UpdateSubType(2);
		EXPECT_EQ(untyped.GetOwnerType().GetId(), 10u);
		EXPECT_EQ(&Registry::GetInstanceByType(core::SpecificType(10, 2)), &untyped);

		Instance& baseA = MakeClass(u"FiledBaseA");
		Instance& baseB = MakeClass(u"FiledBaseB");
		Instance& child = MakeClass(u"FiledChild", &baseA);
		Registry::Register(baseA.GetFullScope(), TestEntry::MakeFixed(Declaration::CreateConst(u"OnlyInA", {}, {})), u"Tests");
		Registry::Register(baseB.GetFullScope(), TestEntry::MakeFixed(Declaration::CreateConst(u"OnlyInB", {}, {})), u"Tests");
		EXPECT_NE(Registry::GetEntry(child.GetFullScope(), u"OnlyInA"), nullptr);
		EXPECT_EQ(Registry::GetEntry(child.GetFullScope(), u"OnlyInB"), nullptr);

		child.SetBase(&baseB);
		EXPECT_TRUE(classNames(Registry::EnumDirectChildInstances(baseA)).empty());
		EXPECT_EQ(classNames(Registry::EnumDirectChildInstances(baseB)), (std::vector<std::u16string>{u"FiledChild"}));
		EXPECT_EQ(Registry::GetEntry(child.GetFullScope(), u"OnlyInA"), nullptr);
		EXPECT_NE(Registry::GetEntry(child.GetFullScope(), u"OnlyInB"), nullptr);
		child.SetBase(nullptr);
		EXPECT_EQ(Registry::GetEntry(child.GetFullScope(), u"OnlyInB"), nullptr);

		// A retyped class keeps its old record too; unregistering drops both.
		first.UpdateSubType(5);
		EXPECT_EQ(&Registry::GetInstanceByType(core::SpecificType(9, 5)), &first);
		EXPECT_EQ(&Registry::GetInstanceByType(typed), &first);
		DestroyClass(first);
		EXPECT_EQ(Registry::GetInstance(FullScope{u"Game", u"FiledFirst"}), nullptr);
		EXPECT_THROW(Registry::GetInstanceByType(typed), std::out_of_range);
		EXPECT_THROW(Registry::GetInstanceByType(core::SpecificType(9, 5)), std::out_of_range);
		// A type another class holds stays with it.
		Instance& second = MakeClass(u"FiledSecond", nullptr, u"Game", u"Scripts", core::SpecificType(10, 2));
		DestroyClass(second);
		EXPECT_EQ(&Registry::GetInstanceByType(core::SpecificType(10, 2)), &untyped);
	}

	TEST_F(ClassInstanceTest, RenamingAClassMovesItsMemberScopesAndKeepsDerivedClasses)
	{
		Instance& base = MakeClass(u"RenameOld");
		Instance& derived = MakeClass(u"RenameDerived", &base);
		Method& fire = base.AddMethod(u"Fire", false, MethodType::Default);
		fire.SetVisibility(Visibility::Public);
		fire.AddLocalVariable(u"Shots", INT);

		Registry::UpdateInstanceName(base, u"RenameNew");
		const_cast<asset2::BaseAsset&>(base.GetAsset()).GetAssetData().Rename(u"RenameNew");
		Registry::PostUpdateInstanceName(base);

		EXPECT_EQ(Registry::GetInstance(FullScope{u"Game", u"RenameNew"}), &base);
		EXPECT_EQ(Registry::GetInstance(FullScope{u"Game", u"RenameOld"}), nullptr);
		const FullScope methodScope{u"Game", u"RenameNew::Fire"};
		EXPECT_EQ(fire.GetFullScope().GetValue(), methodScope);
		ASSERT_NE(Registry::GetEntry(methodScope, u"In"), nullptr);
		EXPECT_EQ(Registry::GetEntry(methodScope, u"In")->GetFullScope(), methodScope);
		EXPECT_NE(Registry::GetEntry(methodScope, u"GetShots"), nullptr);
		EXPECT_FALSE(Registry::IsScopeRegistered(FullScope{u"Game", u"RenameOld::Fire"}));
		// The derived class still resolves through its base.
		EXPECT_NE(Registry::GetEntry(derived.GetFullScope(), u"Fire"), nullptr);
		EXPECT_TRUE(Registry::IsParentScopeOf(derived.GetFullScope(), FullScope{u"Game", u"RenameNew"}));

		base.RenameMethod(fire, u"Blast");
		const FullScope blastScope{u"Game", u"RenameNew::Blast"};
		EXPECT_NE(Registry::GetEntry(blastScope, u"In"), nullptr);
		EXPECT_NE(Registry::GetEntry(derived.GetFullScope(), u"Blast"), nullptr);
		EXPECT_EQ(Registry::GetEntry(derived.GetFullScope(), u"Fire"), nullptr);
		EXPECT_EQ(base.GetMethodSafe(u"Blast"), &fire);
	}

	TEST_F(ClassInstanceTest, RenameMovesMacroScopesAddsMissingChildParentsAndKeepsAFiledScope)
	{
		Instance& base = MakeClass(u"RekeyOld");
		Instance& child = MakeClass(u"RekeyChild", &base);
		Macro& spin = base.AddMacro(u"Spin", 0, MacroType::Instance);
		base.AddMethod(u"Turn", false, MethodType::Default);
		// A child whose parent record went missing gets one.
		Registry::UnregisterScope(child.GetFullScope(), true);

		Registry::UpdateInstanceName(base, u"RekeyNew");
		const FullScope newScope{u"Game", u"RekeyNew"};
		EXPECT_EQ(Registry::GetParentScope({u"Game", u"RekeyNew::Spin"}), newScope);
		EXPECT_EQ(Registry::GetParentScope({u"Game", u"RekeyNew::Turn"}), newScope);
		EXPECT_TRUE(Registry::IsScopeRegistered({u"Game", u"RekeyNew::Spin"}));
		EXPECT_FALSE(Registry::IsScopeRegistered({u"Game", u"RekeyOld::Spin"}));
		EXPECT_EQ(Registry::GetParentScope(child.GetFullScope()), newScope);
		const_cast<asset2::BaseAsset&>(base.GetAsset()).GetAssetData().Rename(u"RekeyNew");
		Registry::PostUpdateInstanceName(base);
		ASSERT_NE(Registry::GetEntry({u"Game", u"RekeyNew::Spin"}, u"In"), nullptr);
		EXPECT_EQ(Registry::GetEntry({u"Game", u"RekeyNew::Spin"}, u"In")->GetFullScope(), (FullScope{u"Game", u"RekeyNew::Spin"}));
		EXPECT_EQ(spin.GetFullScope().GetValue(), (FullScope{u"Game", u"RekeyNew::Spin"}));

		// Onto a scope that is filed already: its entries stay, the error names both scopes.
		Registry::Register({u"Game", u"RekeyTaken"}, TestEntry::MakeFixed(Declaration::CreateConst(u"Resident", {}, {})), u"Tests");
		vl::test::LogCapture log;
		Registry::UpdateInstanceName(base, u"RekeyTaken");
		EXPECT_NE(Registry::GetEntry({u"Game", u"RekeyTaken"}, u"Resident"), nullptr);
		EXPECT_EQ(Registry::GetEntry({u"Game", u"RekeyTaken"}, u"Turn"), nullptr);
		EXPECT_EQ(log.Messages("EVENT"),
			(std::vector<std::string>{"Error: Scope 'Game::RekeyNew' cannot be renamed to 'Game::RekeyTaken', which is filed already: the "
									  "entries filed there stay and those of the renamed scope are dropped."}));
		const_cast<asset2::BaseAsset&>(base.GetAsset()).GetAssetData().Rename(u"RekeyTaken");
		Registry::PostUpdateInstanceName(base);
	}

	TEST_F(ClassInstanceTest, EnumerationsOfClassesAndBlocks)
	{
		Instance& root = MakeClass(u"EnumRoot");
		Instance& a = MakeClass(u"EnumA", &root);
		MakeClass(u"EnumA1", &a);
		MakeClass(u"EnumB", &root);
		EXPECT_EQ(classNames(Registry::EnumChildInstances(root)), (std::vector<std::u16string>{u"EnumA", u"EnumA1", u"EnumB"}));

		MakeClass(u"EnumScene", nullptr, u"Scene_CW1");
		EXPECT_TRUE(classNames(Registry::EnumInstancesVisibleFromBlock(u"")).empty());
		const auto visible = classNames(Registry::EnumInstancesVisibleFromBlock(u"Scene_CW1"));
		ASSERT_FALSE(visible.empty());
		EXPECT_EQ(visible.front(), u"EnumScene");
		EXPECT_EQ(visible.size(), 1u + classNames(Registry::EnumInstancesOfBlock(u"Game")).size());
		const auto derived = classNames(Registry::EnumInstancesVisibleFromBlockDerived(u"Game"));
		EXPECT_EQ(std::count(derived.begin(), derived.end(), u"EnumScene"), 1);
		EXPECT_EQ(std::count(derived.begin(), derived.end(), u"EnumRoot"), 2);

		Instance& configurable = MakeClass(u"EnumConfigurable");
		AddClassVariable(configurable, u"Difficulty", INT).SetConfigurable(true);
		AddClassVariable(root, u"Plain", INT);
		EXPECT_EQ(classNames(Registry::EnumConfigurableInstances()), (std::vector<std::u16string>{u"EnumConfigurable"}));
	}

	TEST_F(ClassInstanceTest, ReflectionRunsForTheClassAndEveryDerivedClassParentsFirst)
	{
		Instance& base = MakeClass(u"ReflectBase");
		Instance& middle = MakeClass(u"ReflectMiddle", &base);
		Instance& leaf = MakeClass(u"ReflectLeaf", &middle);
		std::vector<std::u16string> order;
		struct Hook
		{
			std::vector<std::u16string>* order;
			const char16_t* name;
		};
		Hook hooks[] = {{&order, u"base"}, {&order, u"middle"}, {&order, u"leaf"}};
		const auto run = [](void* object)
		{
			auto* hook = static_cast<Hook*>(object);
			hook->order->push_back(hook->name);
		};
		base.SetReflectionHook({&hooks[0], run});
		middle.SetReflectionHook({&hooks[1], run});
		leaf.SetReflectionHook({&hooks[2], run});

		struct Case
		{
			const char* what;
			bool exposed, isStatic;
			std::vector<std::u16string> expected;
		};
		const Case cases[] = {
			{"exposed", true, false, {u"base", u"middle", u"leaf"}},
			{"unexposed", false, false, {}},
			{"static", true, true, {}},
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.what);
			sys::Pointer<Variable> variable(new Variable(u"Shown", INT, Visibility::Public, base));
			variable->SetStatic(c.isStatic);
			if (c.exposed && !c.isStatic)
				variable->SetIsExposed(true);
			order.clear();
			Variable& added = base.AddVariable(std::move(variable));
			EXPECT_EQ(order, c.expected);
			order.clear();
			base.RemoveVariable(added);
			EXPECT_EQ(order, c.expected);
		}
		// Exposing a variable later tells the subtree through its change signal.
		Variable& later = AddClassVariable(base, u"Later", INT);
		order.clear();
		later.SetIsExposed(true);
		EXPECT_EQ(order, (std::vector<std::u16string>{u"base", u"middle", u"leaf"}));
	}

	namespace
	{
		// A trigger placeable in the main or static unit, as its identifier says.
		class ClassTestTriggerEntry final : public BaseTriggerEntry
		{
		public:
			ClassTestTriggerEntry(TriggerIdentifier identifier, Declaration declaration) : BaseTriggerEntry(std::move(declaration), identifier, false) {}

			bool CanAdd(const UnitContext& unit) const override { return CanAddImpl(unit, IsTriggerStatic()) != nullptr; }
			void CheckIsValidAt(ValidityContext&) const override {}
		};
	}

	TEST_F(ClassInstanceTest, TriggerBookkeepingAndDependencies)
	{
		Instance& base = MakeClass(u"TriggerBase");
		Instance& derived = MakeClass(u"TriggerDerived", &base);
		const TriggerIdentifier update{3, 0};
		const TriggerIdentifier startup{3, 1};
		Registry::Register(base.GetFullScope(),
			sys::SharedPtr<RegistryEntry>(new ClassTestTriggerEntry(update, Declaration(u"TriggerUpdate", {}, {}, {}, {}))), u"Tests");
		Registry::Register(base.GetFullScope(),
			sys::SharedPtr<RegistryEntry>(new ClassTestTriggerEntry(startup, Declaration(u"TriggerStartup", {}, {}, {}, {}))), u"Tests");

		Command& first = placeNode(base.GetFullScope(), u"TriggerUpdate", base.GetMainExecutionUnit());
		placeNode(base.GetFullScope(), u"TriggerUpdate", base.GetMainExecutionUnit());
		EXPECT_EQ(base.TryGetTriggerCommandBase(update), &first);
		Command& staticHandler = placeNode(base.GetFullScope(), u"TriggerStartup", base.GetStaticExecutionUnit());
		EXPECT_TRUE(base.HasAnyStaticTrigger());
		EXPECT_TRUE(derived.HasTrigger(update));
		EXPECT_FALSE(derived.HasTrigger(startup));
		EXPECT_EQ(derived.TryGetTriggerCommandBase(startup), &staticHandler);
		EXPECT_FALSE(derived.HasAnyStaticTrigger());
		base.GetMainExecutionUnit().RemoveNode(first.GetUID());
		EXPECT_FALSE(base.HasTrigger(update));

		CustomTrigger& hit = base.AddCustomTrigger(u"OnHit", false, true);
		placeNode(derived.GetFullScope(), u"OnHit", derived.GetMainExecutionUnit());
		EXPECT_TRUE(derived.HasCustomTriggerDefined(CustomTriggerIdentifier{u"OnHit", false}));
		EXPECT_FALSE(base.HasCustomTriggerDefined(CustomTriggerIdentifier{u"OnHit", false}));
		EXPECT_FALSE(derived.HasCustomTriggerDefined(CustomTriggerIdentifier{u"OnHit", true}));
		EXPECT_TRUE(derived.HasInterruptibleCustomTrigger(false));
		EXPECT_FALSE(derived.HasInterruptibleCustomTrigger(true));
		EXPECT_NE(hit.GetActivationNode(derived.GetMainExecutionUnit()), nullptr);
		EXPECT_EQ(hit.GetActivationNode(base.GetMainExecutionUnit()), nullptr);

		// Dependencies: a macro of the derived class calls a method of another class.
		Instance& helper = MakeClass(u"TriggerHelper");
		helper.AddMethod(u"Assist", false, MethodType::Default).SetVisibility(Visibility::Public);
		Macro& relay = derived.AddMacro(u"Relay", 0, MacroType::Instance);
		placeNode(helper.GetFullScope(), u"Assist", relay.GetExecutionUnit());
		derived.CacheDependencies();
		EXPECT_TRUE(derived.DependsOn(base));
		EXPECT_FALSE(derived.DependsOn(helper));
		placeNode(derived.GetFullScope(), u"TriggerDerived::Relay", derived.GetMainExecutionUnit());
		derived.CacheDependencies();
		EXPECT_TRUE(derived.DependsOn(helper));
		EXPECT_FALSE(derived.DependsOn(derived));
	}

	TEST_F(ClassInstanceTest, UnitContextsScopesAndPlacement)
	{
		Instance& owner = MakeClass(u"UnitOwner");
		Instance& derived = MakeClass(u"UnitDerived", &owner);
		Method& method = owner.AddMethod(u"Step", false, MethodType::Default);
		owner.AddMethod(u"Only", false, MethodType::Static).SetVisibility(Visibility::Public);
		const UnitContext inMethod(method);
		const UnitContext inMain(derived, false);
		const UnitContext inStatic(derived, true);

		EXPECT_EQ(calculateScope(u"Global", inMethod), u"Global");
		EXPECT_EQ(calculateScope(u"Self", inMethod), u"UnitOwner::Step");
		EXPECT_EQ(calculateScope(u"Self", inMain), u"UnitDerived");
		EXPECT_EQ(calculateScope(u"Other", inMain), u"Other");

		Registry::Register(GLOBAL_SCOPE, TestEntry::MakeFixed(Declaration::CreateConst(u"UnitGlobalNode", {}, {})), u"Tests");
		const sys::Pointer<Command> global = Registry::CreateCommand(GLOBAL_SCOPE, u"UnitGlobalNode");
		const sys::Pointer<Command> in = Registry::CreateCommand(method.GetFullScope(), u"In");
		const sys::Pointer<Command> call = Registry::CreateCommand(owner.GetFullScope(), u"Step");
		EXPECT_EQ(makeScopeReference(*global, inMethod), u"Global");
		EXPECT_EQ(makeScopeReference(*in, inMethod), u"Self");
		EXPECT_EQ(makeScopeReference(*call, inMethod), u"UnitOwner");
		// The base class's scope lies on the main unit's parent chain.
		EXPECT_EQ(makeScopeReference(*call, inMain), u"Self");

		std::vector<std::u16string> placeable;
		for (const RegistryEntry* entry : Registry::GetRegisteredCanAdd(inStatic))
			if (entry->GetScope().StartsWith(u"Unit"))
				placeable.push_back(entry->GetName().ToString());
		std::sort(placeable.begin(), placeable.end());
		// A static unit takes the static method's class form only; a method's In node only its own body.
		EXPECT_EQ(placeable, (std::vector<std::u16string>{u"UnitOwner::Only"}));

		placeable.clear();
		for (const RegistryEntry* entry : Registry::GetRegisteredCanAdd(inMethod))
			if (entry->GetScope() == u"UnitOwner::Step")
				placeable.push_back(entry->GetName().ToString());
		std::sort(placeable.begin(), placeable.end());
		// The method already has its In node.
		EXPECT_EQ(placeable, (std::vector<std::u16string>{u"Out"}));
	}

	TEST_F(ClassInstanceTest, TwoClassesSharingAScopeKeepTheirOwnRecords)
	{
		vl::test::LogCapture shareLog;
		Instance& first = MakeClass(u"Shared", nullptr, u"Game", u"FolderOne");
		first.AddMethod(u"Act", false, MethodType::Default).SetVisibility(Visibility::Public);
		Instance& second = MakeClass(u"Shared", nullptr, u"Game", u"FolderTwo");
		second.AddMethod(u"Act", false, MethodType::Default);
		second.AddMethod(u"Own", false, MethodType::Default);
		EXPECT_TRUE(shareLog.Contains("Game\\FolderOne\\Shared.vasset2"));
		EXPECT_TRUE(shareLog.Contains("Game\\FolderTwo\\Shared.vasset2"));
		EXPECT_EQ(Registry::GetInstance(first.GetFullScope()), &first);

		DestroyClass(second);
		EXPECT_EQ(Registry::GetInstance(first.GetFullScope()), &first);
		const RegistryEntry* act = Registry::GetEntry(first.GetFullScope(), u"Act");
		ASSERT_NE(act, nullptr);
		EXPECT_EQ(&static_cast<const BaseInstanceObjectRegistryEntry*>(act)->GetInstance(), &first);
		EXPECT_NE(Registry::GetEntry(FullScope{u"Game", u"Shared::Act"}, u"In"), nullptr);
		EXPECT_EQ(Registry::GetEntry(first.GetFullScope(), u"Own"), nullptr);
		EXPECT_EQ(&Registry::GetInstanceByAssetUID(first.GetAssetUID()), &first);
		first.AddMethod(u"Later", false, MethodType::Default);
		EXPECT_NE(Registry::GetEntry(first.GetFullScope(), u"Later"), nullptr);
	}

	TEST_F(ClassInstanceTest, CopyTakesBaseUnitsAndMembers)
	{
		Instance& base = MakeClass(u"CopyBase");
		Instance& source = MakeClass(u"CopySource", &base);
		AddClassVariable(source, u"Speed", FLOAT);
		source.AddMethod(u"Run", false, MethodType::Default);
		source.AddCustomTrigger(u"OnRun", false, false).SetInvokable(true);
		source.AddDelegate(u"Done", false);
		source.AddMacro(u"Blink", 0, MacroType::Instance);
		Instance& target = MakeClass(u"CopyTarget");
		target.OnCopy(source);
		EXPECT_EQ(target.GetBase(), &base);
		EXPECT_EQ(classNames(Registry::EnumDirectChildInstances(base)), (std::vector<std::u16string>{u"CopySource", u"CopyTarget"}));
		ASSERT_NE(target.GetVariable(u"Speed"), nullptr);
		EXPECT_TRUE(target.GetVariable(u"Speed")->BelongsTo(target));
		EXPECT_TRUE(target.GetMethodSafe(u"Run")->BelongsTo(target));
		EXPECT_EQ(target.GetMethodSafe(u"Run")->GetExecutionUnit().GetNodes().size(), 1u);
		EXPECT_FALSE(target.GetCustomTriggerSafe(u"OnRun")->IsInvokable());
		EXPECT_TRUE(target.HasDelegate(u"Done"));
		EXPECT_NE(target.GetMacroSafe(u"Blink"), nullptr);
		EXPECT_NE(Registry::GetEntry(FullScope{u"Game", u"CopyTarget::Run"}, u"In"), nullptr);

		// The copied body's nodes outlive the source class (clean under ASan).
		DestroyClass(source);
		const Command* in = target.GetMethodSafe(u"Run")->GetReferenceNode();
		ASSERT_NE(in, nullptr);
		EXPECT_EQ(in->GetEntry().GetTargetType(), TargetType::MethodIn);
	}

	TEST_F(ClassInstanceTest, PackageEnumerationsAndOwnerContexts)
	{
		struct Case
		{
			std::uint8_t type;
			const char16_t* text;
			std::int32_t value;
		};
		const Case cases[] = {
			{core::EnumHelper<Visibility>::GetStaticType(), u"Protected", 1},
			{core::EnumHelper<GetterVisibility>::GetStaticType(), u"Auto", 0},
			{core::EnumHelper<GetterVisibility>::GetStaticType(), u"Private", 3},
			{core::EnumHelper<MethodType>::GetStaticType(), u"PureVirtual", 2},
			{core::EnumHelper<MethodType>::GetStaticType(), u"Static", 3},
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(sys::toUtf8(c.text));
			EXPECT_EQ(core::EnumRegistry::GetEnumValue(c.type, c.text).ToInt(), c.value);
			EXPECT_EQ(core::EnumRegistry::GetEnumValueName(core::Enum(c.value, c.type)), c.text);
		}

		const Instance& ownerless = MakeClass(u"ContextOwnerless");
		EXPECT_EQ(makeInstanceOwnerContextIf(ownerless).GetState(), core::AllowedSelfState::Global);
		EXPECT_FALSE(ownerless.HasOwner());
		const Instance& owned = MakeClass(u"ContextOwned", nullptr, u"Game", u"Scripts", core::SpecificType(12));
		EXPECT_TRUE(owned.HasOwner());
		EXPECT_EQ(owned.GetOwnerTypeId(), core::TypeId(core::VariableType::Object, 12));
	}
}

namespace vl::event::test
{
	// Member node types are filed by name before their pins are generated;
	// the member's changes regenerate them, removal takes them out.
	TEST_F(ClassInstanceTest, MemberNodeTypesFollowTheirMember)
	{
		Instance& owner = MakeClass(u"FilingOwner");
		Variable& health = AddClassVariable(owner, u"Health", INT);
		Method& fire = owner.AddMethod(u"Fire", false, MethodType::Default);
		const FullScope scope = owner.GetFullScope();

		const RegistryEntry* getter = Registry::GetEntry(scope, u"GetHealth");
		const RegistryEntry* setter = Registry::GetEntry(scope, u"SetHealth");
		const RegistryEntry* call = Registry::GetEntry(scope, u"Fire");
		ASSERT_NE(getter, nullptr);
		ASSERT_NE(setter, nullptr);
		ASSERT_NE(call, nullptr);
		EXPECT_EQ(getter->GetName(), u"GetHealth");
		EXPECT_EQ(setter->GetName(), u"SetHealth");
		EXPECT_EQ(call->GetName(), u"Fire");
		ASSERT_EQ(getter->GetDeclaration().GetReturn().Size(), 1u);
		EXPECT_EQ(getter->GetDeclaration().GetReturn()[0].GetTypeId(), INT);

		health.SetType(FLOAT);
		EXPECT_EQ(getter->GetDeclaration().GetReturn()[0].GetTypeId(), FLOAT);
		EXPECT_EQ(setter->GetDeclaration().GetAttributes()[0].GetTypeId(), FLOAT);
		EXPECT_EQ(call->GetDeclaration().GetReturn().Size(), 0u);
		fire.AddReturnValue(u"Hits", INT);
		ASSERT_EQ(call->GetDeclaration().GetReturn().Size(), 1u);
		EXPECT_EQ(call->GetDeclaration().GetReturn()[0].GetName(), u"Hits");

		owner.RemoveVariable(health);
		EXPECT_EQ(Registry::GetEntry(scope, u"GetHealth"), nullptr);
		EXPECT_EQ(Registry::GetEntry(scope, u"SetHealth"), nullptr);
		EXPECT_EQ(Registry::GetEntry(scope, u"Fire"), call);
	}
}
