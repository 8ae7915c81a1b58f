#include "engine/Core/AttributeFunctions.h"
#include "engine/Core/EnumRegistry.h"
#include "engine/Core/NativeType.h"
#include "engine/Core/StructDeclaration.h"
#include "engine/Core/StructHelper.h"
#include "sdk/System/Exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vl::core;
using vl::sys::makePointer;
using vl::sys::Vector;

namespace
{
	enum class Mood : std::uint8_t
	{
		Calm = 0,
		Angry = 1,
	};

	struct Point
	{
		std::int32_t x = 0;
		std::int32_t y = 0;
		friend bool operator==(const Point&, const Point&) = default;
		static StructDeclaration GenerateStructDeclaration()
		{
			StructDeclaration::Entries entries;
			entries.EmplaceBack(makeStructEntry<&Point::x>(u"X"));
			entries.EmplaceBack(makeStructEntry<&Point::y>(u"Y"));
			return StructDeclaration(u"AttributeTestPoint", std::move(entries));
		}
	};

	// A counted engine object that attributes refer to.
	class Target
	{
	public:
		using IsRefCountedObject = std::true_type;
		static inline int s_alive = 0;
		Target() { ++s_alive; }
		~Target() { --s_alive; }
		std::uint32_t m_refCount = 0;
	};

	// One member of every kind an attribute can have.
	struct Creature
	{
		bool m_awake = false;
		float m_speed = 0.0f;
		std::int32_t m_health = 0;
		std::uint8_t m_level = 0;
		String m_name;
		Mood m_mood = Mood::Calm;
		Point m_home;
		vl::sys::SharedPtr<Target> m_target;
		Vector<std::int32_t, std::uint32_t> m_scores;
	};

	void registerTypes()
	{
		static const bool registered = []
		{
			EnumRegistry::RegisterEnum<Mood>(u"AttributeTestMood", {{u"Calm", Mood::Calm}, {u"Angry", Mood::Angry}});
			StructHelper<Point>::Register();
			ObjectHelper<Target>::Register();
			return true;
		}();
		(void)registered;
	}

	template <class V>
	struct Kind;

	// Per kind: the member, and two different values that are not the default.
	template <>
	struct Kind<bool>
	{
		static constexpr auto member = &Creature::m_awake;
		static bool first() { return true; }
		static bool second() { return true; }
	};
	template <>
	struct Kind<float>
	{
		static constexpr auto member = &Creature::m_speed;
		static float first() { return 2.5f; }
		static float second() { return -7.25f; }
	};
	template <>
	struct Kind<std::int32_t>
	{
		static constexpr auto member = &Creature::m_health;
		static std::int32_t first() { return 120; }
		static std::int32_t second() { return -3; }
	};
	template <>
	struct Kind<std::uint8_t>
	{
		static constexpr auto member = &Creature::m_level;
		static std::uint8_t first() { return 9; }
		static std::uint8_t second() { return 255; }
	};
	template <>
	struct Kind<String>
	{
		static constexpr auto member = &Creature::m_name;
		static String first() { return String(u"Gorvath the patient, keeper of the northern gate"); }
		static String second() { return String(u"Ysolde"); }
	};
	template <>
	struct Kind<Mood>
	{
		static constexpr auto member = &Creature::m_mood;
		static Mood first() { return Mood::Angry; }
		static Mood second() { return Mood::Angry; }
	};
	template <>
	struct Kind<Point>
	{
		static constexpr auto member = &Creature::m_home;
		static Point first() { return {4, -2}; }
		static Point second() { return {0, 11}; }
	};
	template <>
	struct Kind<Vector<std::int32_t, std::uint32_t>>
	{
		static constexpr auto member = &Creature::m_scores;
		static Vector<std::int32_t, std::uint32_t> first() { return {1, 2, 3}; }
		static Vector<std::int32_t, std::uint32_t> second() { return {42}; }
	};

	template <class V>
	class AttributeKindTest : public ::testing::Test
	{
	protected:
		using Functions = AttributeValueFunctions<impl::AttributePointerFunctions<Creature, V>>;
		void SetUp() override { registerTypes(); }
		Functions functions{Kind<V>::member};
	};

	using ValueKinds = ::testing::Types<bool, float, std::int32_t, std::uint8_t, String, Mood, Point, Vector<std::int32_t, std::uint32_t>>;
	TYPED_TEST_SUITE(AttributeKindTest, ValueKinds);
}

TYPED_TEST(AttributeKindTest, ReadsAndWritesTheMemberThroughEveryForm)
{
	using V = TypeParam;
	const auto member = Kind<V>::member;
	const TypeId type = typeIdOf<V>();
	auto& functions = this->functions;
	ASSERT_EQ(functions.GetTypeId(), type);
	Creature creature;
	const auto offset = reinterpret_cast<unsigned char*>(&(creature.*member)) - reinterpret_cast<unsigned char*>(&creature);
	EXPECT_EQ(*functions.GetOffset(), static_cast<std::uint64_t>(offset));

	Creature other;
	EXPECT_TRUE(functions.AreEqual(creature, other));

	// From a moved-in variable.
	functions.SetValue(creature, Variable::FromValue(Kind<V>::first()));
	EXPECT_TRUE(creature.*member == Kind<V>::first());
	EXPECT_FALSE(functions.AreEqual(creature, other));

	// Out as a variable, and back in through a view.
	const Variable read = functions.GetValue(creature);
	EXPECT_EQ(read.GetTypeId(), type);
	EXPECT_TRUE(functions.IsEqual(creature, read.ToView()));
	functions.SetValue(other, read.ToView());
	EXPECT_TRUE(other.*member == Kind<V>::first());
	EXPECT_TRUE(functions.AreEqual(creature, other));

	// A writable view writes the member itself.
	const VariableView view = functions.GetReference(creature);
	ASSERT_EQ(view.GetDataPointer(), &(creature.*member));
	const Variable second = Variable::FromValue(Kind<V>::second());
	view.SetValue(second.ToView());
	EXPECT_TRUE(creature.*member == Kind<V>::second());
	EXPECT_EQ(functions.GetReference(static_cast<const Creature&>(creature)).GetDataPointer(), &(creature.*member));

	// From another object.
	Creature copy;
	functions.SetValue(copy, creature);
	EXPECT_TRUE(copy.*member == Kind<V>::second());
}

TYPED_TEST(AttributeKindTest, RefusesValuesOfAnotherType)
{
	using V = TypeParam;
	Creature creature;
	const V before = creature.*Kind<V>::member;
	// A type that no kind of the table shares: a byte array.
	Variable foreign = Variable::FromValue(Vector<std::uint8_t, std::uint32_t>{1, 2});
	EXPECT_THROW(this->functions.SetValue(creature, foreign.ToView()), vl::VLRuntimeError);
	EXPECT_THROW(this->functions.SetValue(creature, std::move(foreign)), vl::VLRuntimeError);
	EXPECT_FALSE(this->functions.IsEqual(creature, Variable::FromValue(Vector<std::uint8_t, std::uint32_t>{}).ToView()));
	EXPECT_TRUE(creature.*Kind<V>::member == before);
}

TEST(AttributeFunctionsTest, FloatEqualityIsOrdered)
{
	AttributeValueFunctions<impl::AttributePointerFunctions<Creature, float>> speed(&Creature::m_speed);
	Creature creature;
	creature.m_speed = std::numeric_limits<float>::quiet_NaN();
	const Variable nan = Variable::FromValue(std::numeric_limits<float>::quiet_NaN());
	EXPECT_FALSE(speed.IsEqual(creature, nan.ToView()));
	EXPECT_FALSE(speed.AreEqual(creature, creature));
	creature.m_speed = 0.0f;
	EXPECT_TRUE(speed.IsEqual(creature, Variable::FromValue(-0.0f).ToView()));
}

namespace
{
	struct Door
	{
		std::int32_t m_width = 1;
		int m_changes = 0;
		void OnChange() { ++m_changes; }

		std::int32_t m_hidden = 0;
		std::int32_t GetHeight() const { return m_hidden * 10; }
		void SetHeight(std::int32_t height) { m_hidden = height / 10; }
	};

	using DirtyWidth = AttributeValueFunctions<impl::AttributePointerDirtyFunctions<Door, std::int32_t>>;
	using Height = AttributeValueFunctions<impl::AttributeAccessorFunctions<Door, std::int32_t>>;
}

TEST(AttributeFunctionsTest, ChangeCallbackFollowsEveryWriteAndHidesTheWritableView)
{
	DirtyWidth width(&Door::m_width, &Door::OnChange);
	EXPECT_FALSE(width.CanBeReference());
	EXPECT_TRUE(width.CanReadAsReference());
	EXPECT_TRUE(width.GetOffset().HasValue());

	Door door;
	EXPECT_FALSE(width.GetReference(door).IsValid());
	EXPECT_EQ(width.GetReference(static_cast<const Door&>(door)).GetDataPointer(), &door.m_width);

	// Equal values are reported too.
	width.SetValue(door, Variable::FromValue(std::int32_t(1)));
	width.SetValue(door, Variable::FromValue(std::int32_t(4)).ToView());
	EXPECT_EQ(door.m_width, 4);
	EXPECT_EQ(door.m_changes, 2);

	const std::int32_t seven = 7;
	width.MakeSetter()(&door, &seven);
	EXPECT_EQ(door.m_width, 7);
	EXPECT_EQ(door.m_changes, 3);

	// The copy leaves an object alone when it is its own source.
	Door other;
	AttributeCopy copy = width.MakeCopy();
	copy(&other, &door);
	copy(&door, &door);
	EXPECT_EQ(other.m_width, 7);
	EXPECT_EQ(other.m_changes, 1);
	EXPECT_EQ(door.m_changes, 3);
	EXPECT_FALSE(width.MakeGetter(VariableGetterMode::Set));
}

TEST(AttributeFunctionsTest, AccessorGoesThroughGetterAndSetter)
{
	Height height(&Door::GetHeight, &Door::SetHeight);
	EXPECT_FALSE(height.CanBeReference());
	EXPECT_FALSE(height.CanReadAsReference());
	EXPECT_FALSE(height.GetOffset().HasValue());

	Door door;
	height.SetValue(door, Variable::FromValue(std::int32_t(30)));
	EXPECT_EQ(door.m_hidden, 3);
	EXPECT_EQ(*height.GetValue(door).ToView().template TryGetValue<std::int32_t>(), 30);
	EXPECT_TRUE(height.IsEqual(door, Variable::FromValue(std::int32_t(30)).ToView()));
	EXPECT_FALSE(height.GetReference(door).IsValid());
	EXPECT_FALSE(height.GetReference(static_cast<const Door&>(door)).IsValid());

	std::int32_t destination = 0;
	height.MakeGetter(VariableGetterMode::Set)(&door, &destination);
	EXPECT_EQ(destination, 30);
	height.MakeGetter(VariableGetterMode::Init)(&door, &destination);
	EXPECT_EQ(destination, 30);
	EXPECT_FALSE(height.MakeGetter(VariableGetterMode::Reference));

	const std::int32_t fifty = 50;
	height.MakeSetter()(&door, &fifty);
	Door other;
	height.MakeCopy()(&other, &door);
	EXPECT_EQ(other.m_hidden, 5);
	EXPECT_TRUE(height.AreEqual(door, other));
}

namespace
{
	struct StepExtension
	{
		virtual ~StepExtension() = default;
		std::int32_t m_baseValue = 0;
	};
	struct TimeExtension final : StepExtension
	{
		bool m_paused = false;
		float m_step = 0.0f;
	};

	using StepFunctions = AttributeValueFunctions<impl::AttributePointerFunctions<TimeExtension, float>>;
	using PolymorphicStep = AttributePolymorphicFunctions<StepExtension, StepFunctions>;
}

TEST(AttributeFunctionsTest, PolymorphicFunctionsReachTheDerivedMember)
{
	PolymorphicStep step(StepFunctions(&TimeExtension::m_step));
	TimeExtension time;
	StepExtension& asBase = time;
	const std::uint64_t offset = static_cast<std::uint64_t>(reinterpret_cast<unsigned char*>(&time.m_step) - reinterpret_cast<unsigned char*>(&time));
	EXPECT_EQ(*step.GetOffset(), offset);

	step.SetValue(asBase, Variable::FromValue(0.25f));
	EXPECT_EQ(time.m_step, 0.25f);
	EXPECT_EQ(step.GetReference(asBase).GetDataPointer(), &time.m_step);

	// A clone is independent and keeps the offset.
	vl::sys::Pointer<AttributeFunctions<StepExtension>> clone = step.CloneFunction();
	{
		PolymorphicStep dying(StepFunctions(&TimeExtension::m_step));
		clone = dying.CloneFunction();
	}
	EXPECT_EQ(*clone->GetOffset(), offset);
	TimeExtension other;
	clone->SetValue(other, asBase);
	EXPECT_EQ(other.m_step, 0.25f);
	EXPECT_TRUE(clone->AreEqual(other, asBase));
	EXPECT_EQ(clone->GetTypeId(), TypeId(VariableType::Float));
}

TEST(AttributeFunctionsTest, ContainerElementIsAddressedByItsIndex)
{
	struct Stats
	{
		float m_values[3] = {};
	};
	using Element = AttributeValueFunctions<impl::AttributeContainerElementFunctions<Stats, float, float[3], int>>;
	Element second(&Stats::m_values, 1);
	Stats stats;
	second.SetValue(stats, Variable::FromValue(8.0f));
	EXPECT_EQ(stats.m_values[1], 8.0f);
	EXPECT_EQ(stats.m_values[0], 0.0f);
	EXPECT_EQ(second.GetReference(stats).GetDataPointer(), &stats.m_values[1]);
	EXPECT_FALSE(second.GetOffset().HasValue());
}

TEST(AttributeFunctionsTest, CountedReferenceHoldsItsTargetUntilCleared)
{
	registerTypes();
	using TargetFunctions = AttributeValueFunctions<impl::AttributePointerFunctions<Creature, vl::sys::SharedPtr<Target>>>;
	TargetFunctions target(&Creature::m_target);
	EXPECT_EQ(target.GetTypeId(), typeIdOf<Target*>());
	Target::s_alive = 0;
	{
		Creature creature;
		{
			Target* made = new Target();
			Variable value = Variable::FromObject(ObjectHelper<Target>::MakeObject(made));
			target.SetValue(creature, value.ToView());
			EXPECT_EQ(made->m_refCount, 2u);
		}
		// The member alone keeps it now; reading it out resolves the same object.
		ASSERT_EQ(Target::s_alive, 1);
		EXPECT_EQ(creature.m_target->m_refCount, 1u);
		EXPECT_EQ(target.GetValue(creature).ToView().ToObject().GetObjectPtr(), creature.m_target.Get());

		Creature copy;
		target.SetValue(copy, creature);
		EXPECT_TRUE(target.AreEqual(copy, creature));
		EXPECT_EQ(creature.m_target->m_refCount, 2u);

		// Cleared in both, the target goes and the attribute reads empty.
		const Variable empty(typeIdOf<Target*>());
		target.SetValue(copy, empty.ToView());
		target.SetValue(creature, Variable(typeIdOf<Target*>()));
		EXPECT_EQ(Target::s_alive, 0);
		EXPECT_FALSE(creature.m_target);
		EXPECT_TRUE(target.GetValue(creature).ToView().ToObject().IsNull());
		EXPECT_FALSE(checkNotNullRequirementFulfilled(target.GetReference(static_cast<const Creature&>(creature))));
	}
	EXPECT_EQ(Target::s_alive, 0);
}
