#include "ClassTestSupport.h"
#include "EventModelTestSupport.h"

#include "tests/support/LogCapture.h"

#include "engine/Event/Model/CommandData.h"
#include "engine/Event/Model/InstanceEntries.h"
#include "engine/Event/Model/Method.h"
#include "engine/Event/Model/ObjectAccess.h"
#include "engine/Event/Model/UnitContext.h"
#include "engine/Event/Nodes/MethodCallData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vl::event::test
{
	namespace
	{
		struct ClassMethodUsedData final : CommandData<ClassMethodUsedData>
		{
			std::int32_t power = 0;

			static CommandDataDeclaration GenerateDeclaration()
			{
				CommandDataDeclaration::Entries entries;
				entries.EmplaceBack(CommandDataDeclaration::MakeEntry<ClassMethodUsedData>(u"Power", &ClassMethodUsedData::power, std::int32_t(1)));
				return CommandDataDeclaration(u"ClassMethodUsedData", std::move(entries), false, false);
			}
		};

		class ClassMethodTest : public ClassWorld
		{
		protected:
			static void SetUpTestSuite()
			{
				ClassWorld::SetUpTestSuite();
				static const bool registered = []
				{
					MethodCallData::Register();
					ClassMethodUsedData::Register();
					return true;
				}();
				(void)registered;
			}
		};

		class ClassMethodDecorator final : public IMethodDecorator
		{
		};

		std::vector<std::u16string> pinNames(const Method& method)
		{
			std::vector<std::u16string> result;
			for (const InputDeclaration& input : method.GetInputs())
				result.push_back(u"in:" + input.GetName().ToString());
			for (const OutputDeclaration& output : method.GetOutputs())
				result.push_back(u"out:" + output.GetName().ToString());
			return result;
		}
	}

	TEST_F(ClassMethodTest, CreatedPinsConstToggleTypeAndStaticFlag)
	{
		Instance& owner = MakeClass(u"MethodPins");
		sys::Pointer<Method> method = createMethod(u"Walk", false, 0, owner);
		EXPECT_EQ(pinNames(*method), (std::vector<std::u16string>{u"in:", u"out:"}));
		EXPECT_FALSE(method->IsConst());
		EXPECT_TRUE(createMethod(u"Pure", true, 0, owner)->IsConst());

		DirtyCounter counter;
		method->BindDirty(counter.Action());
		method->SetConst(true);
		EXPECT_TRUE(pinNames(*method).empty());
		EXPECT_EQ(counter.count, 1);
		method->SetConst(true);
		EXPECT_EQ(counter.count, 1);
		method->SetConst(false);
		EXPECT_EQ(pinNames(*method), (std::vector<std::u16string>{u"in:", u"out:"}));
		// Two pins, then the change itself.
		EXPECT_EQ(counter.count, 4);

		method->SetType(MethodType::Static);
		EXPECT_TRUE(method->IsStatic());
		method->SetType(MethodType::Static);
		EXPECT_TRUE(method->IsStatic());
		method->SetType(MethodType::Virtual);
		EXPECT_FALSE(method->IsStatic());
		EXPECT_TRUE(method->IsVirtual());
		method->SetFinal(false);
		EXPECT_EQ(method->GetOverrideState(), OverrideState::Override);

		Macro macro(u"Blink", owner, MacroType::Static);
		EXPECT_TRUE(macro.IsStatic());
		macro.SetType(MacroType::Instance);
		EXPECT_FALSE(macro.IsStatic());
		macro.SetVisibility(Visibility::Public);
		EXPECT_FALSE(macro.CanBeInstance());
	}

	TEST_F(ClassMethodTest, OverrideSearchAsATable)
	{
		Instance& root = MakeClass(u"MethodOverrideRoot");
		Instance& middle = MakeClass(u"MethodOverrideMiddle", &root);
		Instance& leaf = MakeClass(u"MethodOverrideLeaf", &middle);
		Method& rootJump = root.AddMethod(u"Jump", false, MethodType::Virtual);
		Method& middleJump = middle.AddMethod(u"Jump", false, MethodType::Default);
		middleJump.MarkOverride();
		Method& leafJump = leaf.AddMethod(u"Jump", false, MethodType::Default);
		root.AddMethod(u"Plain", false, MethodType::Default);
		Method& leafPlain = leaf.AddMethod(u"Plain", false, MethodType::Default);
		Method& middleSealed = middle.AddMethod(u"Sealed", false, MethodType::Default);
		middleSealed.SetFinal(true);
		Method& leafSealed = leaf.AddMethod(u"Sealed", false, MethodType::Default);
		Method& leafOnly = leaf.AddMethod(u"Only", false, MethodType::Default);
		Method& rootOnly = root.AddMethod(u"Alone", false, MethodType::Default);

		struct Case
		{
			const char* what;
			const Method* method;
			bool allowFinal;
			const Method* expected;
			OverrideIncompatibility reason;
		};
		const Case cases[] = {
			{"no base class", &rootOnly, false, nullptr, OverrideIncompatibility::NoBaseInstance},
			{"no base member", &leafOnly, false, nullptr, OverrideIncompatibility::NoBaseMember},
			{"not virtual", &leafPlain, false, nullptr, OverrideIncompatibility::NotVirtual},
			{"base is final", &leafSealed, false, nullptr, OverrideIncompatibility::BaseIsFinal},
			{"final allowed", &leafSealed, true, &middleSealed, {}},
			{"through an override to the virtual root", &leafJump, false, &rootJump, {}},
			{"direct override", &middleJump, false, &rootJump, {}},
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.what);
			const auto result = c.method->QueryOverriddenMethod(c.allowFinal);
			ASSERT_EQ(result.HasValue(), c.expected != nullptr);
			if (c.expected)
				EXPECT_EQ(*result, c.expected);
			else
				EXPECT_EQ(result.GetError(), c.reason);
		}

		leafJump.HookupWithOverridenBase();
		EXPECT_EQ(leafJump.GetOverriddenBase(), &rootJump);
		EXPECT_TRUE(rootJump.IsOverriden());
		EXPECT_THROW(leafPlain.HookupWithOverridenBase(), OverrideIncompatibility);
		EXPECT_EQ(leafPlain.GetOverriddenBase(), nullptr);

		rootOnly.MarkOverride();
		vl::test::LogCapture methodLog;
		EXPECT_FALSE(checkReportOverrideMismatch(rootOnly).HasValue());
		EXPECT_TRUE(methodLog.Contains("Method 'MethodOverrideRoot::Alone' does not override a base member. Reason: 0"));
	}

	TEST_F(ClassMethodTest, MismatchedOverrideTakesTheBaseSignatureAndUnlinksWhenTheBaseGoes)
	{
		Instance& base = MakeClass(u"MethodSignatureBase");
		Instance& first = MakeClass(u"MethodSignatureFirst", &base);
		Instance& second = MakeClass(u"MethodSignatureSecond", &base);
		Method& hit = base.AddMethod(u"Hit", false, MethodType::Virtual);
		hit.SetAttributes(attributes(attribute(u"Damage", INT)));
		hit.AddReturnValue(u"Left", INT);
		hit.SetCanYield(true);
		Method& firstHit = first.AddMethod(u"Hit", false, MethodType::Default);
		Method& secondHit = second.AddMethod(u"Hit", false, MethodType::Default);
		secondHit.SetAttributes(attributes(attribute(u"Damage", INT)));
		secondHit.AddReturnValue(u"Left", INT);

		DirtyCounter counter;
		firstHit.BindDirty(counter.Action());
		int hooked = 0;
		first.SetMethodHook({&hooked, [](void* object, Instance&) { ++*static_cast<int*>(object); }});
		vl::test::LogCapture methodLog;
		firstHit.HookupWithOverridenBase(hit);
		EXPECT_TRUE(methodLog.Contains("Method MethodSignatureFirst::Hit has incompatible signature with overriden base method "
								 "MethodSignatureBase::Hit. Automatically updating signature to match (check your code for resulting errors)."));
		ASSERT_EQ(firstHit.GetAttributes().Size(), 1u);
		EXPECT_EQ(firstHit.GetAttributes()[0].GetName(), u"Damage");
		EXPECT_EQ(firstHit.GetReturns().Size(), 1u);
		EXPECT_TRUE(firstHit.CanYield());
		// The yield flag and the signature copy.
		EXPECT_EQ(counter.count, 2);
		// The class's method hook ran through the method's signature hook.
		EXPECT_EQ(hooked, 1);

		// A matching override copies the flags silently.
		methodLog.Clear();
		secondHit.HookupWithOverridenBase(hit);
		EXPECT_FALSE(methodLog.Contains("incompatible signature"));
		EXPECT_TRUE(secondHit.CanYield());
		EXPECT_EQ(hit.CollectOverridingMethods().Size(), 2u);

		// The base changing its signature reaches its overrides.
		hit.AddReturnValue(u"Extra", FLOAT);
		EXPECT_EQ(firstHit.GetReturns().Size(), 2u);
		EXPECT_EQ(secondHit.GetReturns().Size(), 2u);

		base.RemoveMethod(hit);
		EXPECT_EQ(firstHit.GetOverriddenBase(), nullptr);
		EXPECT_EQ(secondHit.GetOverriddenBase(), nullptr);
	}

	TEST_F(ClassMethodTest, InAndOutNodesArePlacedBesideTheBodyAndCounted)
	{
		Instance& owner = MakeClass(u"MethodNodes");
		const FullScope classScope = owner.GetFullScope();
		Registry::Register(classScope, TestEntry::MakeFixed(Declaration::CreateNonConst(u"MethodNodesStep", {}, {})), u"Tests");
		Method& method = owner.AddMethod(u"Run", false, MethodType::Default, 1);
		ExecutionUnit& body = method.GetExecutionUnit();
		for (const int x : {-50, 30, 410})
			Registry::CreateDefaultCommand(classScope, u"MethodNodesStep", body, math::Vector2<int>{x, 0});
		EXPECT_EQ(createInNode(method, true).GetPosition().x, -250);
		EXPECT_EQ(createOutNode(method, true).GetPosition().x, 610);
		EXPECT_EQ(method.GetReferenceNode()->GetEntry().GetTargetType(), TargetType::MethodIn);

		Method& pure = owner.AddMethod(u"Value", true, MethodType::Default);
		EXPECT_EQ(pure.GetExecutionUnit().GetNodes().size(), 1u);
		EXPECT_EQ(pure.GetReferenceNode()->GetEntry().GetTargetType(), TargetType::MethodOut);
		EXPECT_EQ(pure.GetReferenceNode()->GetPosition().x, 200);

		Macro& macro = owner.AddMacro(u"Twice", 2, MacroType::Instance);
		createDefaultMacroNodes(macro);
		EXPECT_EQ(macro.HasIONodes(), (std::pair<bool, bool>{true, true}));

		const FullScopeResult runScope = method.GetFullScope();
		const FullScopeResult valueScope = pure.GetFullScope();
		const FullScopeResult twiceScope = macro.GetFullScope();
		const UnitContext inRun(method);
		const UnitContext inValue(pure);
		const UnitContext inTwice(macro);
		const UnitContext inMain(owner, false);
		using Reason = Registry::CommandFailReason;
		struct Case
		{
			const char* what;
			FullScope scope;
			const char16_t* name;
			const UnitContext* unit;
			bool created;
			Reason reason;
		};
		const Case cases[] = {
			{"second In of a method", runScope, u"In", &inRun, false, Reason::CannotAdd},
			{"more Outs of a method", runScope, u"Out", &inRun, true, {}},
			{"more Ins of a const method", valueScope, u"In", &inValue, true, {}},
			{"second Out of a const method", valueScope, u"Out", &inValue, false, Reason::CannotAdd},
			{"second In of a macro", twiceScope, u"In", &inTwice, false, Reason::CannotAdd},
			{"second Out of a macro", twiceScope, u"Out", &inTwice, false, Reason::CannotAdd},
			{"In outside its body", runScope, u"In", &inMain, false, Reason::CannotAdd},
			{"unknown name", runScope, u"Nothing", &inRun, false, Reason::NotFound},
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.what);
			auto command = Registry::TryCreateCommand(c.scope, c.name, *c.unit);
			ASSERT_EQ(command.HasValue(), c.created);
			if (!c.created)
			{
				EXPECT_EQ(command.GetError(), c.reason);
			}
		}
	}

	TEST_F(ClassMethodTest, UsedDataRegistersItsGettersAndShapesCallData)
	{
		Instance& owner = MakeClass(u"MethodUsedData");
		Method& method = owner.AddMethod(u"Cast", false, MethodType::Default);
		const FullScopeResult scope = method.GetFullScope();
		EXPECT_NE(dynamic_cast<MethodCallData*>(method.CreateData().Get()), nullptr);
		EXPECT_TRUE(method.CanBeInvokable());

		method.SetUsedData(&ClassMethodUsedData::GetStaticDeclaration());
		EXPECT_NE(Registry::GetEntry(scope.GetValue(), u"GetDataPower"), nullptr);
		EXPECT_FALSE(method.CanBeInvokable());
		const sys::Pointer<BaseCommandData> fused = method.CreateData();
		const auto* fusedData = dynamic_cast<const FusedMethodCallData*>(fused.Get());
		ASSERT_NE(fusedData, nullptr);
		EXPECT_EQ(fusedData->GetUsedData().GetDynamicType(), ClassMethodUsedData::GetStaticType());

		method.SetUsedData(nullptr);
		EXPECT_EQ(Registry::GetEntry(scope.GetValue(), u"GetDataPower"), nullptr);
		EXPECT_FALSE(method.HasUsedData());
	}

	TEST_F(ClassMethodTest, SignaturesCompareAndCopyTheirDataPinsOnly)
	{
		Instance& owner = MakeClass(u"MethodSignatures");
		sys::Pointer<Method> a = createMethod(u"A", false, 0, owner);
		sys::Pointer<Method> b = createMethod(u"B", true, 0, owner);
		a->SetAttributes(attributes(attribute(u"X", INT), attribute(u"Y", STRING)));
		b->SetAttributes(attributes(attribute(u"P", INT), attribute(u"Q", STRING)));
		a->AddReturnValue(u"R", FLOAT);
		b->AddReturnValue(u"S", FLOAT);
		// Inputs and outputs do not count.
		EXPECT_TRUE(a->CompareSignature(*b));
		b->SetAttributes(attributes(attribute(u"Q", STRING), attribute(u"P", INT)));
		EXPECT_FALSE(a->CompareSignature(*b));

		static const bool registered = []
		{
			Registry::RegisterDecorator(u"ClassMethodDecorated", sys::Pointer<IMethodDecorator>(new ClassMethodDecorator()));
			return true;
		}();
		(void)registered;
		const IMethodDecorator& decorator = Registry::GetDecorator(u"ClassMethodDecorated");
		DirtyCounter counter;
		a->BindDirty(counter.Action());
		a->SetDecorator(&decorator);
		a->SetDecorator(&decorator);
		EXPECT_EQ(counter.count, 1);
		EXPECT_EQ(a->GetDecoratorName(), u"ClassMethodDecorated");

		b->CopySignature(*a);
		EXPECT_TRUE(b->CompareSignature(*a));
		EXPECT_TRUE(b->IsConst());
		EXPECT_EQ(b->GetDecorator(), nullptr);

		a->AddOutput(u"Loop");
		a->SetOutput(1, u"Again");
		EXPECT_FALSE(a->GetOutputs()[1].Repeat());
		const Method copy(*a);
		EXPECT_EQ(copy.GetDecorator(), nullptr);
		EXPECT_EQ(copy.GetDecoratorName(), u"");
		EXPECT_EQ(copy.GetOutputs().Size(), 2u);
		EXPECT_TRUE(copy.CompareSignature(*a));
	}
}
