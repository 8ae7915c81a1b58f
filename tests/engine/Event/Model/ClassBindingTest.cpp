#include "ClassTestSupport.h"
#include "EventModelTestSupport.h"

#include "tests/support/LogCapture.h"

#include "engine/Event/Binding/BaseIntegrationUnit.h"
#include "engine/Event/Model/AttributeBinding.h"
#include "engine/Event/Model/ObjectAccess.h"

#include <gtest/gtest.h>

#include <string>

namespace vl::event::test
{
	namespace
	{
		class ClassBindingTest : public ClassWorld
		{
		protected:
			void SetUp() override
			{
				own = &MakeClass(u"BindOwner");
				player = &MakeClass(u"BindPlayer");
			}

			Method& AddGetter(Instance& instance, std::u16string name, core::TypeId type, bool invokable, MethodType kind, Visibility visibility)
			{
				Method& method = instance.AddMethod(std::move(name), true, kind);
				method.AddReturnValue(u"Value", type);
				method.SetInvokable(invokable);
				method.SetVisibility(visibility);
				return method;
			}

			Instance* own = nullptr;
			Instance* player = nullptr;
		};

		// Stand-ins for the linked forms; only their addresses matter here.
		struct BindingRuntimeToken
		{
			int id = 0;
		};

		class BindingTestSupplier final : public BaseAccessibleObjectSupplier
		{
		public:
			BindingTestSupplier() noexcept : BaseAccessibleObjectSupplier(false, false) {}

		private:
			bool CheckAccessibility(std::uint8_t context) const override { return context == 7; }
			void OnGenerateAccess(const ObjectAccessContext&, core::SpecificType, bool) const override {}
		};

		class BindingTestAccessor final : public BaseInstanceObjectAccessor
		{
		public:
			BindingTestAccessor() noexcept : BaseInstanceObjectAccessor(true) {}
			void GenerateAccess(const ObjectAccessContext&, bool, bool) const override {}
		};
	}

	TEST_F(ClassBindingTest, BindingTextsNameTheClassAndTheMember)
	{
		const auto local = impl::tryGetBindingInstance(*own, u"Speed");
		ASSERT_TRUE(local.has_value());
		EXPECT_EQ(local->instance, own);
		EXPECT_EQ(local->name, u"Speed");
		EXPECT_FALSE(local->isGlobal);

		const auto global = impl::tryGetBindingInstance(*own, u"Game.BindPlayer::Speed");
		ASSERT_TRUE(global.has_value());
		EXPECT_EQ(global->instance, player);
		EXPECT_EQ(global->name, u"Speed");
		EXPECT_TRUE(global->isGlobal);

		EXPECT_EQ(impl::parseBindingScope(u"A::B"), (FullScope{u"A::B", u""}));
		EXPECT_EQ(impl::parseBindingScope(u"Game.BindPlayer"), (FullScope{u"Game", u"BindPlayer"}));
		EXPECT_FALSE(impl::tryGetBindingInstance(*own, u"A::B::C").has_value());
		BaseIntegrationUnit unit;
		unit.SetInstance(*own);
		vl::test::LogCapture bindingLog;
		EXPECT_EQ(impl::createRuntimeMethodBinding(unit, u"A::B::C"), nullptr);
		EXPECT_TRUE(bindingLog.Contains("Failed to create runtime event binding 'A::B::C'. Instance 'A::B' does not exist."));
	}

	TEST_F(ClassBindingTest, CheckMessagesAsATable)
	{
		AddGetter(*own, u"Fits", INT, true, MethodType::Default, Visibility::Private);
		AddGetter(*own, u"Hidden", INT, false, MethodType::Default, Visibility::Private);
		Method& withArgument = AddGetter(*own, u"WithArgument", INT, true, MethodType::Default, Visibility::Private);
		withArgument.SetAttributes(attributes(attribute(u"Scale", FLOAT)));
		const core::TypeId heroOne(core::VariableType::Object, 5, false, 1);
		const core::TypeId heroTwo(core::VariableType::Object, 5, false, 2);
		AddGetter(*own, u"OtherHero", heroTwo, true, MethodType::Default, Visibility::Private);
		AddGetter(*player, u"Guarded", INT, true, MethodType::Static, Visibility::Protected);
		AddGetter(*player, u"Shared", INT, true, MethodType::Static, Visibility::Public);
		AddClassVariable(*own, u"Ratio", FLOAT);
		AddClassVariable(*own, u"Count", INT, Visibility::Private);
		AddClassVariable(*player, u"Speed", INT);
		Variable& total = AddClassVariable(*player, u"Total", INT);
		total.SetStatic(true);

		const AttributeDeclaration intAttribute = attribute(u"Value", INT);
		const AttributeDeclaration heroAttribute = attribute(u"Hero", heroOne);
		const std::u16string intText = INT.ToString().ToString();
		struct Case
		{
			const char16_t* binding;
			std::uint8_t kind;
			const AttributeDeclaration* attribute;
			std::u16string message;
		};
		const Case cases[] = {
			{u"Fits", 0, &intAttribute, u""},
			{u"Game.BindPlayer::Shared", 0, &intAttribute, u""},
			{u"Game.Unknown::Fits", 0, &intAttribute, u""},
			{u"Hidden", 0, &intAttribute, u"Method 'Hidden' is not marked invokable."},
			{u"WithArgument", 0, &intAttribute, u"Method 'WithArgument' has an incompatible signature(needs to be " + intText + u")."},
			{u"OtherHero", 0, &heroAttribute,
				u"Method 'OtherHero' has an incompatible signature(needs to be " + heroOne.ToString().ToString() + u")."},
			{u"Game.BindPlayer::Guarded", 0, &intAttribute,
				u"Method 'Game.BindPlayer::Guarded' is not static (needs to be in order to be bound globally)."},
			{u"Missing", 0, &intAttribute, u"Method 'Missing' does not exist on this instance."},
			{u"", 0, &intAttribute, u"Invalid binding for ''."},
			{u"Count", 1, &intAttribute, u""},
			{u"Game.BindPlayer::Total", 1, &intAttribute, u""},
			{u"Ratio", 1, &intAttribute, u"Variable 'Ratio' has an incompatible signature(needs to be " + intText + u")."},
			{u"Game.BindPlayer::Speed", 1, &intAttribute,
				u"Variable 'Game.BindPlayer::Speed' is not static (needs to be in order to be bound globally)."},
			{u"Nope", 1, &intAttribute, u"Variable 'Nope' does not exist on this instance."},
			{u"Game.Unknown::Speed", 1, &intAttribute, u"Variable 'Game.Unknown::Speed' does not exist on this instance."},
			{u"", 1, &intAttribute, u"Invalid binding for ''."},
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(sys::toUtf8(c.binding));
			const auto error = checkAttributeBindingError(*own, *c.attribute, BindingEntryView{c.binding, c.kind});
			ASSERT_EQ(error.has_value(), !c.message.empty());
			if (error)
			{
				EXPECT_EQ(sys::toUtf8(error->Format()), sys::toUtf8(c.message));
			}
		}
	}

	TEST_F(ClassBindingTest, RuntimeResolutionOverStandInLinks)
	{
		BindingRuntimeToken tokens[6];
		const auto methodLink = [&](int i) { return reinterpret_cast<const RuntimeMethod*>(&tokens[i]); };
		const auto objectLink = [&](int i) { return reinterpret_cast<const RuntimeBaseObject*>(&tokens[i]); };
		AddGetter(*own, u"Fits", INT, true, MethodType::Default, Visibility::Private).SetRuntime(methodLink(0));
		AddGetter(*own, u"Hidden", INT, false, MethodType::Default, Visibility::Private).SetRuntime(methodLink(1));
		AddGetter(*player, u"Member", INT, true, MethodType::Default, Visibility::Public).SetRuntime(methodLink(2));
		AddGetter(*player, u"Guarded", INT, true, MethodType::Static, Visibility::Protected).SetRuntime(methodLink(3));
		AddGetter(*player, u"Shared", INT, true, MethodType::Static, Visibility::Public).SetRuntime(methodLink(4));
		Variable& counter = AddClassVariable(*own, u"Counter", INT);
		counter.SetRuntime(objectLink(0));
		Variable& limit = AddClassVariable(*own, u"Limit", INT);
		limit.SetStatic(true);
		limit.SetRuntime(objectLink(1));
		Variable& speed = AddClassVariable(*player, u"Speed", INT);
		speed.SetRuntime(objectLink(2));
		Variable& total = AddClassVariable(*player, u"Total", INT);
		total.SetStatic(true);
		total.SetRuntime(objectLink(3));
		BaseIntegrationUnit unit;
		unit.SetInstance(*own);

		struct MethodCase
		{
			const char16_t* binding;
			const RuntimeMethod* expected;
			const char* logged;
		};
		const MethodCase methods[] = {
			{u"Fits", methodLink(0), nullptr},
			{u"Game.BindPlayer::Shared", methodLink(4), nullptr},
			{u"Hidden", nullptr, "Failed to create runtime event binding for global method 'Hidden'. Method is not marked invokable."},
			{u"Game.BindPlayer::Member", nullptr,
				"Failed to create runtime event binding for global method 'Game.BindPlayer::Member'. Method is not static."},
			{u"Game.BindPlayer::Guarded", nullptr,
				"Failed to create runtime event binding for global method 'Game.BindPlayer::Guarded'. Method is not public."},
			{u"Game.BindPlayer::Gone", nullptr,
				"Failed to create runtime event binding for global method 'Game.BindPlayer::Gone'. Method does not exist in instance 'BindPlayer'."},
		};
		for (const MethodCase& c : methods)
		{
			SCOPED_TRACE(sys::toUtf8(c.binding));
			vl::test::LogCapture runtimeLog;
			EXPECT_EQ(impl::createRuntimeMethodBinding(unit, c.binding), c.expected);
			if (c.logged)
			{
				EXPECT_TRUE(runtimeLog.Contains(c.logged));
			}
			else
			{
				EXPECT_TRUE(runtimeLog.Entries().empty());
			}
		}

		struct VariableCase
		{
			const char16_t* binding;
			std::uint8_t kind;
			const RuntimeBaseObject* runtime;
			const char* logged;
		};
		const VariableCase variables[] = {
			{u"Counter", 1, objectLink(0), nullptr},
			{u"Limit", 2, objectLink(1), nullptr},
			{u"Game.BindPlayer::Total", 2, objectLink(3), nullptr},
			{u"Game.BindPlayer::Speed", 0, nullptr,
				"Failed to create runtime event binding for global variable 'Game.BindPlayer::Speed'. Variable is not marked static (from instance 'BindPlayer')."},
			{u"Gone", 0, nullptr, "Failed to create runtime event binding for variable 'Gone'. Variable does not exist in instance 'BindOwner'."},
			{u"Game.Unknown::Speed", 0, nullptr, nullptr},
		};
		for (const VariableCase& c : variables)
		{
			SCOPED_TRACE(sys::toUtf8(c.binding));
			vl::test::LogCapture runtimeLog;
			const impl::RuntimeVariableBinding binding = impl::createRuntimeVariableBinding(unit, c.binding);
			EXPECT_EQ(binding.kind, c.kind);
			EXPECT_EQ(binding.runtime, c.runtime);
			if (c.logged)
			{
				EXPECT_TRUE(runtimeLog.Contains(c.logged));
			}
			else
			{
				EXPECT_TRUE(runtimeLog.Entries().empty());
			}
		}
	}

	TEST_F(ClassBindingTest, CastableWrapperIsACastThatMayGiveNull)
	{
		const BindingTestSupplier supplier;
		const BindingTestAccessor accessor;
		const CastableAccessibleObjectSupplierWrapper wrapper(supplier, accessor);
		EXPECT_FALSE(supplier.IsCast());
		EXPECT_TRUE(wrapper.IsCast());
		EXPECT_TRUE(wrapper.CanReturnNull());
		EXPECT_TRUE(wrapper.IsAccessible(7));
		EXPECT_FALSE(wrapper.IsAccessible(8));
	}
}
