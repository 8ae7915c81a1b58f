#include "ClassTestSupport.h"
#include "EventModelTestSupport.h"

#include "engine/Event/Compile/CompilationErrorContext.h"
#include "engine/Core/VariableView.h"
#include "engine/Event/Compile/CompilationErrorContext.h"
#include "engine/Event/Model/CustomTrigger.h"
#include "engine/Event/Model/DynamicDeclaration.h"
#include "engine/Event/Model/LocalVariable.h"
#include "engine/Event/Model/Method.h"
#include "engine/Event/Model/Variable.h"
#include "engine/Event/Model/VariableEntryErrorHandler.h"

#include <gtest/gtest.h>

#include <vector>

namespace vl::event::test
{
	namespace
	{
		class ClassMembersTest : public ClassWorld
		{
		};

		constexpr std::uint8_t kMembersTestReferenceType = 201;

		// Points the script model at a stand-in entity reference type for one test.
		struct MembersReferenceTypeScope
		{
			MembersReferenceTypeScope() { setEntityReferenceObjectType(kMembersTestReferenceType); }
			~MembersReferenceTypeScope() { setEntityReferenceObjectType(core::NO_SPECIFIC_TYPE); }
		};

		// A getter handler that records the checks it ran.
		class MembersGetterHandler
		{
		public:
			virtual ~MembersGetterHandler() = default;
			void CheckVariableErrors(CompilationErrorContext& context) const
			{
				++checks;
				OnCheckCustomCompileErrorsVariable(context);
			}
			mutable int checks = 0;
			mutable int variableChecks = 0;

		protected:
			virtual void OnCheckCustomCompileErrorsVariable(CompilationErrorContext&) const {}
		};

		class MembersGetterBase : public RegistryEntry
		{
		public:
			MembersGetterBase(TargetType targetType, Declaration declaration, std::uint8_t slot, bool watchingData)
				: RegistryEntry(targetType, std::move(declaration), slot, watchingData)
			{
			}
			bool CanAdd(const UnitContext&) const override { return true; }
			void CheckIsValidAt(ValidityContext&) const override {}

		private:
			Declaration GenerateDeclaration() const override { return {}; }
			void OnCompile(CompilationContext&) const override {}
		};

		class MembersCheckedGetter final : public impl::VariableEntryErrorHandler<MembersGetterBase, MembersGetterHandler>
		{
		public:
			using VariableEntryErrorHandler::VariableEntryErrorHandler;

		private:
			void OnCheckCustomCompileErrorsVariable(CompilationErrorContext&) const override { ++variableChecks; }
		};

		sys::Generator<const Variable*> membersOf(std::vector<const Variable*> variables)
		{
			for (const Variable* variable : variables)
				co_yield variable;
		}
	}

	TEST_F(ClassMembersTest, VariableFlagRulesAsATable)
	{
		MembersReferenceTypeScope referenceType;
		Instance& owner = MakeClass(u"MembersFlags");
		const core::TypeId reference(core::VariableType::Object, kMembersTestReferenceType, false, 3);

		struct Case
		{
			const char* what;
			core::TypeId type;
			bool isStatic, useOnSpawn, exposed, serializable, markedVolatile;
			bool canBeExposed, canBeVolatile, canBeRequired, isVolatile;
		};
		const Case cases[] = {
			{"plain int", INT, false, false, false, false, false, true, false, false, false},
			{"static cannot be exposed", INT, true, false, false, false, false, false, false, false, false},
			{"serializable may be volatile", INT, false, false, false, true, true, true, true, false, true},
			{"mark alone without serializable still counts", INT, false, false, false, false, true, true, false, false, true},
			{"entity reference always volatile", reference, false, false, false, false, false, true, false, false, true},
			{"spawned string can be required", STRING, false, true, false, false, false, true, false, true, false},
			{"exposed object can be required", OBJECT, false, false, true, false, false, true, false, true, false},
			{"spawned int cannot be required", INT, false, true, false, false, false, true, false, false, false},
			{"neither spawned nor exposed string cannot", STRING, false, false, false, false, false, true, false, false, false},
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.what);
			Variable variable(u"Flag", c.type, Visibility::Public, owner);
			variable.SetStatic(c.isStatic);
			variable.SetUseOnSpawn(c.useOnSpawn);
			variable.SetIsExposed(c.exposed);
			variable.SetSerializable(c.serializable);
			variable.SetVolatile(c.markedVolatile);
			EXPECT_EQ(variable.CanBeExposed(), c.canBeExposed);
			EXPECT_EQ(variable.CanBeVolatile(), c.canBeVolatile);
			EXPECT_EQ(variable.CanHaveRequiredAttribute(), c.canBeRequired);
			EXPECT_EQ(variable.IsVolatile(), c.isVolatile);
		}
	}

	TEST_F(ClassMembersTest, VariableSettersNotifyOnlyWhatOthersShow)
	{
		Instance& owner = MakeClass(u"MembersNotify");
		struct Case
		{
			const char* what;
			void (*change)(Variable&);
			int notifications;
		};
		const Case cases[] = {
			{"const twice", [](Variable& v) { v.SetConst(true); v.SetConst(true); }, 1},
			{"static", [](Variable& v) { v.SetStatic(true); }, 1},
			{"use on spawn", [](Variable& v) { v.SetUseOnSpawn(true); }, 1},
			{"exposed twice", [](Variable& v) { v.SetIsExposed(true); v.SetIsExposed(true); }, 1},
			{"getter visibility", [](Variable& v) { v.SetGetterVisibility(GetterVisibility::Public); }, 1},
			{"type change", [](Variable& v) { v.SetType(FLOAT); }, 1},
			{"same type", [](Variable& v) { v.SetType(INT); }, 0},
			{"serializable", [](Variable& v) { v.SetSerializable(true); }, 0},
			{"configurable", [](Variable& v) { v.SetConfigurable(true); }, 0},
			{"required", [](Variable& v) { v.SetRequired(true); }, 0},
			{"volatile", [](Variable& v) { v.SetVolatile(true); }, 0},
			{"value", [](Variable& v) { v.SetValue(core::Variable::FromValue(std::int32_t(7)).ToView()); }, 0},
			{"visibility unchanged", [](Variable& v) { v.SetVisibility(Visibility::Public); }, 0},
			{"name", [](Variable& v) { v.SetName(u"Other"); }, 1},
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.what);
			Variable variable(u"Counted", INT, Visibility::Public, owner);
			DirtyCounter counter;
			variable.BindDirty(counter.Action());
			c.change(variable);
			EXPECT_EQ(counter.count, c.notifications);
		}
	}

	TEST_F(ClassMembersTest, VariableTypeChangeConvertsAndGetterVisibilityFollows)
	{
		Instance& owner = MakeClass(u"MembersGetter");
		Variable variable(u"Speed", core::Variable::FromValue(std::int32_t(4)), Visibility::Protected, owner);
		variable.SetType(FLOAT);
		EXPECT_EQ(variable.GetTypeId(), FLOAT);
		EXPECT_FLOAT_EQ(variable.GetVariable().TryGetValue<float>()[0], 4.0f);

		EXPECT_EQ(variable.EvaluateGetterVisibility(), Visibility::Protected);
		variable.SetVisibility(Visibility::Private);
		EXPECT_EQ(variable.EvaluateGetterVisibility(), Visibility::Private);
		variable.SetGetterVisibility(GetterVisibility::Public);
		EXPECT_EQ(variable.EvaluateGetterVisibility(), Visibility::Public);
		variable.SetGetterVisibility(GetterVisibility::Protected);
		EXPECT_EQ(variable.EvaluateGetterVisibility(), Visibility::Protected);
	}

	TEST_F(ClassMembersTest, AddNewVariableSetsFlagsAndHandsOver)
	{
		Instance& owner = MakeClass(u"MembersAddNew");
		sys::Pointer<Variable> fresh(new Variable(u"Lives", INT, Visibility::Public, owner));
		DirtyCounter counter;
		fresh->BindDirty(counter.Action());
		Variable* raw = fresh.Get();
		addNewVariable(owner, std::move(fresh), false, true, true);
		// Only the static flag changed something shown.
		EXPECT_EQ(counter.count, 1);
		EXPECT_EQ(owner.GetVariable(u"Lives"), raw);
		EXPECT_TRUE(raw->IsStatic());
		EXPECT_TRUE(raw->IsSerializable());
		EXPECT_FALSE(raw->IsConst());
	}

	TEST_F(ClassMembersTest, AddVariableAttributesCopiesNamesValuesAndRequiredFlag)
	{
		Instance& owner = MakeClass(u"MembersAttributes");
		Variable health(u"Health", core::Variable::FromValue(std::int32_t(100)), Visibility::Public, owner);
		Variable tag(u"Tag", STRING, Visibility::Public, owner);
		tag.SetRequired(true);
		const Declaration base = Declaration::CreateNonConst(u"Spawn", {}, {});

		DynamicDeclaration empty(base);
		addVariableAttributes(empty, membersOf({}));
		EXPECT_EQ(empty.GetAttributes().Size(), 0u);

		DynamicDeclaration declaration(base);
		addVariableAttributes(declaration, membersOf({&health, &tag}));
		const auto attributes = declaration.GetAttributes();
		ASSERT_EQ(attributes.Size(), 2u);
		EXPECT_EQ(attributes[0].GetName(), u"Health");
		EXPECT_EQ(attributes[0].GetDefault().TryGetValue<std::int32_t>()[0], 100);
		EXPECT_TRUE(attributes[0].CanBeNull());
		EXPECT_EQ(attributes[1].GetName(), u"Tag");
		EXPECT_FALSE(attributes[1].CanBeNull());
	}

	TEST_F(ClassMembersTest, LocalVariablesKeepUniqueNamesAndRegisterTheirNodes)
	{
		Instance& owner = MakeClass(u"MembersLocals");
		Method& method = owner.AddMethod(u"Run", false, MethodType::Default);
		LocalVariable& counter = method.AddLocalVariable(u"Counter", INT);
		EXPECT_EQ(counter.GetVariable().TryGetValue<std::int32_t>()[0], 0);
		EXPECT_EQ(&method.AddLocalVariable(u"Counter", FLOAT), &counter);
		EXPECT_EQ(counter.GetTypeId(), INT);
		EXPECT_EQ(method.GetLocalVariables().Size(), 1u);

		const FullScopeResult scope = method.GetFullScope();
		EXPECT_NE(Registry::GetEntry(scope.GetValue(), u"GetCounter"), nullptr);

		int changed = 0;
		struct Listener
		{
			int* count;
			void Hit() { ++*count; }
		} listener{&changed};
		counter.changed.Bind(core::Action<>::Bind<&Listener::Hit>(&listener));
		counter.SetType(INT);
		counter.SetValue(core::Variable::FromValue(std::int32_t(3)).ToView());
		EXPECT_EQ(changed, 0);
		counter.SetType(FLOAT);
		EXPECT_EQ(changed, 1);
		EXPECT_FLOAT_EQ(counter.GetVariable().TryGetValue<float>()[0], 3.0f);

		LocalVariable& other = method.AddLocalVariable(u"Other", INT);
		EXPECT_THROW(method.RenameLocalVariable(other, u"Counter"), VLRuntimeError);
		EXPECT_EQ(other.GetName(), u"Other");
		method.RenameLocalVariable(counter, u"Steps");
		EXPECT_EQ(method.GetLocalVariableSafe(u"Steps"), &counter);
		EXPECT_EQ(method.GetLocalVariableSafe(u"Counter"), nullptr);
		// The rename refreshed the method's scope: the getter is filed under its new name.
		EXPECT_NE(Registry::GetEntry(scope.GetValue(), u"GetSteps"), nullptr);
		EXPECT_EQ(Registry::GetEntry(scope.GetValue(), u"GetCounter"), nullptr);

		method.RemoveLocalVariable(other);
		EXPECT_EQ(Registry::GetEntry(scope.GetValue(), u"GetOther"), nullptr);
		EXPECT_FALSE(method.HasLocalVariable(u"Other"));

		Method copy(method);
		ASSERT_EQ(copy.GetLocalVariables().Size(), 1u);
		const LocalVariable& copied = *copy.GetLocalVariables()[0].second;
		EXPECT_FALSE(copied.BelongsToMethod(method));
		EXPECT_TRUE(copied.BelongsToMethod(copy));
		EXPECT_EQ(copied.GetName(), u"Steps");
	}

	TEST_F(ClassMembersTest, A256thLocalVariableIsRefused)
	{
		Instance& owner = MakeClass(u"MembersManyLocals");
		Method& method = owner.AddMethod(u"Run", false, MethodType::Default);
		for (int i = 0; i < 255; ++i)
			method.AddLocalVariable(sys::format(u"L{}", i), INT);
		EXPECT_THROW(method.AddLocalVariable(u"L255", INT), VLRuntimeError);
		EXPECT_EQ(method.GetLocalVariables().Size(), 255u);
	}

	TEST_F(ClassMembersTest, CustomTriggersAndDelegates)
	{
		Instance& owner = MakeClass(u"MembersTriggers");
		CustomTrigger& trigger = owner.AddCustomTrigger(u"OnHit", false, false);
		DirtyCounter counter;
		trigger.BindDirty(counter.Action());
		trigger.SetInterruptible(false);
		EXPECT_EQ(counter.count, 1);
		trigger.SetAttributes(attributes(attribute(u"Damage", INT)));
		trigger.SetInvokable(true);
		EXPECT_EQ(counter.count, 1);
		EXPECT_EQ(trigger.GetAttributeTypes().Size(), 1u);

		const CustomTrigger copy(trigger);
		EXPECT_FALSE(copy.IsInvokable());
		EXPECT_EQ(copy.GetAttributes().Size(), 1u);
		EXPECT_EQ(copy.GetIdentifier(), (CustomTriggerIdentifier{u"OnHit", false}));

		Delegate& delegate = owner.AddDelegate(u"OnDone", false);
		delegate.SetAttributes(attributes(attribute(u"Count", INT), attribute(u"Who", OBJECT, false, true)));
		struct Case
		{
			const char* what;
			DelegateDeclaration::Arguments arguments;
			bool compatible;
		};
		std::vector<Case> cases;
		cases.push_back({"names differ", {}, true});
		cases.back().arguments.EmplaceBack(DelegateArgument{u"Amount", INT, false});
		cases.back().arguments.EmplaceBack(DelegateArgument{u"Target", OBJECT, true});
		cases.push_back({"reference differs", {}, false});
		cases.back().arguments.EmplaceBack(DelegateArgument{u"Count", INT, false});
		cases.back().arguments.EmplaceBack(DelegateArgument{u"Who", OBJECT, false});
		cases.push_back({"too few", {}, false});
		cases.back().arguments.EmplaceBack(DelegateArgument{u"Count", INT, false});
		for (Case& c : cases)
		{
			SCOPED_TRACE(c.what);
			EXPECT_EQ(delegate.IsCompatible(DelegateDeclaration(u"Pin", std::move(c.arguments))), c.compatible);
		}
	}

	TEST_F(ClassMembersTest, VariableEntriesRunTheHandlersChecks)
	{
		MembersCheckedGetter getter(TargetType::Const, Declaration::CreateConst(u"GetChecked", {}, {}), 3, true);
		EXPECT_EQ(getter.GetTargetType(), TargetType::Const);
		EXPECT_EQ(getter.GetWatchedAttributeSlot(), 3u);
		EXPECT_TRUE(getter.IsWatchingData());
		// The handler never reads the context here; raw storage stands in for it.
		alignas(CompilationErrorContext) unsigned char standIn[sizeof(CompilationErrorContext)] = {};
		getter.CheckCustomCompileErrors(*reinterpret_cast<CompilationErrorContext*>(standIn));
		EXPECT_EQ(getter.checks, 1);
		EXPECT_EQ(getter.variableChecks, 1);
	}
}
