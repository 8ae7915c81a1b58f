#include "tests/engine/Entity/EntityTestSupport.h"

#include "engine/Entity/Data/ComponentPoolGroup.h"
#include "engine/Entity/Data/ComponentRegistry.h"
#include "sdk/System/Exception.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <vector>
#include <cstdlib>
#include <string>
#include <utility>

using namespace vl;
using namespace vl::ecs;
using vl::test::ecs::Health;
using vl::test::ecs::Position;
using vl::test::ecs::Sprite;

namespace
{
	template <int N>
	struct Filler final : Component<Filler<N>>
	{
		static ComponentDeclaration GenerateDeclaration() { return ComponentDeclaration(u"Filler" + std::u16string(1, char16_t(u'A' + N % 26)) + std::u16string(1, char16_t(u'a' + N / 26)), {}); }
	};

	template <int... N>
	void registerFillers(std::integer_sequence<int, N...>)
	{
		(ComponentRegistry::RegisterComponent<Filler<N>>(u"Test\\Filler", false), ...);
	}

	struct Late final : Component<Late>
	{
		static ComponentDeclaration GenerateDeclaration() { return ComponentDeclaration(u"Late", {}); }
	};
	struct Early final : Component<Early>
	{
		static ComponentDeclaration GenerateDeclaration() { return ComponentDeclaration(u"Early", {}); }
	};
	struct Overflow final : Component<Overflow>
	{
		static ComponentDeclaration GenerateDeclaration() { return ComponentDeclaration(u"Overflow", {}); }
	};

	// The registry's visible state, to show that a refused registration changed nothing.
	struct RegistrySnapshot
	{
		std::size_t ids = ComponentRegistry::GetIdMap().size();
		std::size_t declarations = ComponentRegistry::GetDeclarations().size();
		std::size_t categories = ComponentRegistry::GetCategories().size();
		std::uint64_t interpolated = ComponentRegistry::GetInterpolateVector().Size();
		std::uint8_t factories = ComponentRegistry::GetNumComponents();

		bool operator==(const RegistrySnapshot&) const = default;
	};

	// Runs in a child process: the registrations it makes are permanent.
	template <class F>
	void inChild(F check)
	{
		const char* failure = check();
		if (failure)
			std::fprintf(stderr, "%s\n", failure);
		std::_Exit(failure ? 1 : 0);
	}

	template <class T>
	std::string refusal()
	{
		try
		{
			ComponentRegistry::RegisterComponent<T>(u"Test\\Refused", false);
		}
		catch (const VLRuntimeError& error)
		{
			return error.what();
		}
		return "<registered>";
	}
}

TEST(ComponentRegistryTest, TypesTakeIdsInRegistrationOrderAndFillOnePoolEach)
{
	EXPECT_EQ(Position::GetStaticType(), 0);
	EXPECT_EQ(Health::GetStaticType(), 1);
	EXPECT_EQ(Sprite::GetStaticType(), 2);

	ComponentPoolGroup group;
	EXPECT_TRUE(group.IsEmpty());
	ComponentRegistry::FillComponentPool(group);
	EXPECT_FALSE(group.IsEmpty());
	ASSERT_EQ(group.GetNumPools(), 3);
	for (std::uint8_t type = 0; type < 3; ++type)
		EXPECT_EQ(group.GetPool(type).GetType(), type);
}

TEST(ComponentRegistryTest, LooksNamesAndIdsUp)
{
	EXPECT_EQ(ComponentRegistry::GetComponentId(u"Health"), 1);
	EXPECT_EQ(ComponentRegistry::GetComponentId(u"Unknown"), BaseComponent::INVALID_TYPE);
	EXPECT_EQ(ComponentRegistry::GetComponentId(u"Healt"), BaseComponent::INVALID_TYPE);
	EXPECT_EQ(ComponentRegistry::GetComponentName(2), sys::WStringView(u"Sprite"));
	EXPECT_TRUE(ComponentRegistry::GetComponentName(BaseComponent::INVALID_TYPE).IsEmpty());
	EXPECT_EQ(ComponentRegistry::GetDeclaration(u"Unknown"), nullptr);
	EXPECT_EQ(ComponentRegistry::GetDeclaration(u"Position"), &Position::GetStaticDeclaration());
	EXPECT_EQ(Health::GetStaticDeclaration().GetId(), 1);
}

TEST(ComponentRegistryTest, FilesNamesUnderTheirModulesCategory)
{
	const ComponentRegistry::CategoryMap& categories = ComponentRegistry::GetCategories();
	ASSERT_EQ(categories.count(vl::test::ecs::CATEGORY_MAIN), 1u);
	ASSERT_EQ(categories.count(vl::test::ecs::CATEGORY_EXTRA), 1u);
	const auto& main = categories.find(vl::test::ecs::CATEGORY_MAIN)->second;
	const auto& extra = categories.find(vl::test::ecs::CATEGORY_EXTRA)->second;
	EXPECT_EQ(main, (std::set<sys::WStringView>{u"Position", u"Health"}));
	EXPECT_EQ(extra, (std::set<sys::WStringView>{u"Sprite"}));
}

TEST(ComponentRegistryTest, VisitsOnlyInterpolatedTypesInRegistrationOrder)
{
	ComponentPoolGroup group;
	ComponentRegistry::FillComponentPool(group);
	group.GetPool(Position::GetStaticType()).Attach(1);
	group.GetPool(Health::GetStaticType()).Attach(1);
	group.GetPool(Sprite::GetStaticType()).Attach(1);

	vl::test::ecs::interpolationCalls().clear();
	group.CopyInterpolateState();
	EXPECT_EQ(vl::test::ecs::interpolationCalls(), (std::vector<std::string>{"Position", "Sprite"}));

	vl::test::ecs::interpolationCalls().clear();
	group.CopyInterpolateStateFor(1);
	group.CopyInterpolateStateFor(2);
	EXPECT_EQ(vl::test::ecs::interpolationCalls(), (std::vector<std::string>{"Position", "Sprite"}));
}

TEST(ComponentRegistryTest, ComparesComponentsAttributeByAttribute)
{
	Position a;
	Position b;
	EXPECT_TRUE(a == b);
	b.y = 2.0f;
	EXPECT_TRUE(a != b);
	// No attributes: always equal.
	Sprite first;
	Sprite second;
	second.frame = 4;
	EXPECT_TRUE(first == second);
}

TEST(ComponentRegistryTest, RefusesATypeRegisteredTwice)
{
	const RegistrySnapshot before;
	EXPECT_NE(refusal<Health>().find("Cannot register component type 'Health'"), std::string::npos);
	EXPECT_EQ(RegistrySnapshot(), before);
	EXPECT_EQ(ComponentRegistry::GetComponentId(u"Health"), 1);
}

TEST(ComponentRegistryDeathTest, RefusesATypeWhoseIdWasTakenEarly)
{
	EXPECT_EXIT(inChild(
					[]() -> const char*
					{
						(void)Late::GetStaticType();
						const RegistrySnapshot before;
						if (refusal<Early>().find("Cannot register component type 'Early'") == std::string::npos)
							return "Early was not refused";
						if (!(RegistrySnapshot() == before) || ComponentRegistry::GetComponentId(u"Early") != 255)
							return "the refusal changed the registry";
						return nullptr;
					}),
		::testing::ExitedWithCode(0), "");
}

TEST(ComponentRegistryDeathTest, RefusesTheSixtyFifthType)
{
	EXPECT_EXIT(inChild(
					[]() -> const char*
					{
						registerFillers(std::make_integer_sequence<int, 61>());
						if (ComponentRegistry::GetNumComponents() != 64)
							return "the first 64 types did not register";
						const RegistrySnapshot before;
						if (refusal<Overflow>() !=
							"Cannot register component type 'Overflow': an entity holds at most 64 component types.")
							return "the 65th type was not refused with its message";
						if (!(RegistrySnapshot() == before) || ComponentRegistry::GetComponentId(u"Overflow") != 255)
							return "the refusal changed the registry";
						ComponentPoolGroup group;
						ComponentRegistry::FillComponentPool(group);
						if (group.GetNumPools() != 64 || group.GetPool(63).GetType() != 63)
							return "the 64 registered types do not fill their pools";
						return nullptr;
					}),
		::testing::ExitedWithCode(0), "");
}
