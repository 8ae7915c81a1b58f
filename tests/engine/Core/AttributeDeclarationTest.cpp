#include "engine/Core/AttributeDeclaration.h"
#include "engine/Core/AttributeReferenceEntry.h"
#include "engine/Core/NativeType.h"

#include <gtest/gtest.h>

#include <string>

using namespace vl::core;
using vl::sys::makePointer;

namespace
{
	class Quarry
	{
	public:
		using IsRefCountedObject = std::true_type;
		static inline int s_alive = 0;
		Quarry() { ++s_alive; }
		~Quarry() { --s_alive; }
		std::uint32_t m_refCount = 0;
	};

	// A game extension with one attribute of each access kind.
	struct Extension
	{
		virtual ~Extension() = default;
	};
	struct Hunt final : Extension
	{
		float m_range = 3.0f;
		String m_title;
		std::int32_t m_rounds = 0;
		int m_roundChanges = 0;
		vl::sys::SharedPtr<Quarry> m_quarry;
		std::int32_t m_storedDelay = 0;

		void OnRoundsChanged() { ++m_roundChanges; }
		std::int32_t GetDelay() const { return m_storedDelay; }
		void SetDelay(std::int32_t delay) { m_storedDelay = delay; }
	};

	using Entry = ReferenceAttributeEntry<Extension>;
	using Declaration = BaseReferenceDeclaration<Entry>;

	template <class Policy, class... Args>
	vl::sys::Pointer<AttributeFunctions<Extension>> functionsOf(Args... args)
	{
		using Inner = AttributeValueFunctions<Policy>;
		return makePointer<AttributePolymorphicFunctions<Extension, Inner>>(Inner(args...));
	}

	Declaration::Entries makeEntries()
	{
		Declaration::Entries entries;
		entries.EmplaceBack(u"Range",
			Entry::AttributeTypeParam{Variable::FromValue(3.0f), functionsOf<impl::AttributePointerFunctions<Hunt, float>>(&Hunt::m_range)});
		entries.EmplaceBack(u"Title", BaseAttributeEntry::TypeParam(Variable::FromValue(String(u"Unnamed hunt"))),
			Entry::AttributeParam{functionsOf<impl::AttributePointerFunctions<Hunt, String>>(&Hunt::m_title)});
		entries.EmplaceBack(u"Rounds", Entry::AttributeTypeParam{TypeId(VariableType::Int),
			functionsOf<impl::AttributePointerDirtyFunctions<Hunt, std::int32_t>>(&Hunt::m_rounds, &Hunt::OnRoundsChanged)});
		entries.EmplaceBack(u"Delay", Entry::AttributeTypeParam{TypeId(VariableType::Int),
			functionsOf<impl::AttributeAccessorFunctions<Hunt, std::int32_t>>(&Hunt::GetDelay, &Hunt::SetDelay)});
		return entries;
	}

	const Entry& entryNamed(const Declaration& declaration, std::u16string_view name)
	{
		for (const Entry& entry : declaration.GetEntries())
			if (std::u16string_view(entry.GetName().Data(), entry.GetName().Size()) == name)
				return entry;
		throw std::logic_error("no such entry");
	}

	class AttributeDeclarationTest : public ::testing::Test
	{
	protected:
		Declaration declaration{u"Hunt", makeEntries()};
		Hunt hunt;
		Hunt other;
	};
}

TEST_F(AttributeDeclarationTest, EntriesReadAndWriteTheirMembersAndKnowTheirDefaults)
{
	const Entry& range = entryNamed(declaration, u"Range");
	const Entry& title = entryNamed(declaration, u"Title");
	const Entry& rounds = entryNamed(declaration, u"Rounds");
	const Entry& delay = entryNamed(declaration, u"Delay");
	EXPECT_EQ(rounds.GetTypeId(), TypeId(VariableType::Int));
	EXPECT_EQ(*rounds.GetDefault().TryGetValue<std::int32_t>(), 0);
	EXPECT_TRUE(range.CanBeReference());
	EXPECT_FALSE(rounds.CanBeReference());
	EXPECT_FALSE(delay.CanReadAsReference());

	EXPECT_TRUE(range.IsDefault(hunt));
	EXPECT_FALSE(title.IsDefault(hunt));
	title.SetDefault(hunt);
	EXPECT_EQ(hunt.m_title.ToView(), vl::sys::WStringView(u"Unnamed hunt"));

	Extension& asBase = hunt;
	rounds.SetValue(asBase, Variable::FromValue(std::int32_t(5)));
	delay.SetValue(asBase, Variable::FromValue(std::int32_t(12)).ToView());
	EXPECT_EQ(hunt.m_rounds, 5);
	EXPECT_EQ(hunt.m_roundChanges, 1);
	EXPECT_EQ(hunt.m_storedDelay, 12);
	EXPECT_EQ(*delay.GetValue(asBase).ToView().TryGetValue<std::int32_t>(), 12);
	EXPECT_EQ(range.GetReference(asBase).GetDataPointer(), &hunt.m_range);

	// Against a reference object, or against the default.
	EXPECT_TRUE(rounds.IsNonDefaultTo(hunt, nullptr));
	EXPECT_TRUE(rounds.IsNonDefaultTo(hunt, &other));
	other.m_rounds = 5;
	EXPECT_FALSE(rounds.IsNonDefaultTo(hunt, &other));
	EXPECT_EQ(rounds.ValueHash(hunt), rounds.ValueHash(other));
}

TEST_F(AttributeDeclarationTest, WholeObjectOperationsCoverEveryAttribute)
{
	declaration.SetDefault(hunt);
	EXPECT_TRUE(declaration.IsDefault(hunt));
	EXPECT_FALSE(declaration.IsDefault(other));
	EXPECT_FALSE(declaration.AreEqual(hunt, other));

	hunt.m_range = 9.5f;
	hunt.m_rounds = 2;
	hunt.m_storedDelay = 4;
	declaration.CopyValues(other, hunt);
	EXPECT_TRUE(declaration.AreEqual(hunt, other));
	EXPECT_EQ(declaration.HashValues(hunt), declaration.HashValues(other));
	EXPECT_EQ(other.m_title.ToView(), vl::sys::WStringView(u"Unnamed hunt"));
	EXPECT_EQ(other.m_storedDelay, 4);
	EXPECT_EQ(other.m_roundChanges, 1);

	other.m_storedDelay = 5;
	EXPECT_FALSE(declaration.AreEqual(hunt, other));
	EXPECT_NE(declaration.HashValues(hunt), declaration.HashValues(other));

	// Without attributes every object is equal and default.
	const Declaration empty(u"Empty", {});
	EXPECT_TRUE(empty.AreEqual(hunt, other));
	EXPECT_TRUE(empty.IsDefault(hunt));
	EXPECT_EQ(empty.HashValues(hunt), 0u);
	empty.SetDefault(hunt);
	empty.CopyValues(hunt, other);
	EXPECT_EQ(hunt.m_range, 9.5f);
}

TEST_F(AttributeDeclarationTest, CopiedDeclarationOwnsItsEntriesAndFunctions)
{
	Declaration copy(u"", {});
	{
		Declaration source(u"Hunt", makeEntries());
		copy = source;
	}
	EXPECT_EQ(copy.GetName(), vl::sys::WStringView(u"Hunt"));
	ASSERT_EQ(copy.GetEntries().Size(), 4);
	copy.SetDefault(hunt);
	EXPECT_TRUE(copy.IsDefault(hunt));
	EXPECT_EQ(hunt.m_title.ToView(), vl::sys::WStringView(u"Unnamed hunt"));
	EXPECT_TRUE(copy.GetEntries()[2] == declaration.GetEntries()[2]);

	// A copied entry has its own default.
	Entry title = entryNamed(copy, u"Title");
	title.SetDefault(other);
	EXPECT_EQ(other.m_title.ToView(), vl::sys::WStringView(u"Unnamed hunt"));
}

TEST_F(AttributeDeclarationTest, MovedEntryLeavesItsSourceWithoutFunctions)
{
	Declaration::Entries entries = makeEntries();
	Entry moved(std::move(entries[0]));
	moved.SetValue(hunt, Variable::FromValue(1.5f));
	EXPECT_EQ(hunt.m_range, 1.5f);
	Entry assigned = entries[1];
	assigned = std::move(moved);
	assigned.SetValue(hunt, Variable::FromValue(2.5f));
	EXPECT_EQ(hunt.m_range, 2.5f);
	EXPECT_EQ(assigned.GetName(), vl::sys::WStringView(u"Range"));
	// Destroying the moved-from entries frees nothing twice (checked by the sanitizer).
}

TEST(AttributeReferenceEntryTest, RequiredReferenceMustResolveToAnObject)
{
	ObjectHelper<Quarry>::Register();
	using QuarryFunctions = impl::AttributePointerFunctions<Hunt, vl::sys::SharedPtr<Quarry>>;
	const TypeId type = typeIdOf<Quarry*>();
	Entry required(u"Quarry", Entry::AttributeTypeParam{type, functionsOf<QuarryFunctions>(&Hunt::m_quarry)}, BaseMetaData{true});
	Entry optional(u"Quarry", Entry::AttributeTypeParam{type, functionsOf<QuarryFunctions>(&Hunt::m_quarry)});
	EXPECT_TRUE(required.IsRequired());
	EXPECT_FALSE(optional.IsRequired());

	Quarry::s_alive = 0;
	Hunt hunt;
	EXPECT_FALSE(required.CheckRequiredConstraintFulfilled(hunt));
	EXPECT_TRUE(optional.CheckRequiredConstraintFulfilled(hunt));
	EXPECT_TRUE(optional.CheckRequiredConstraintFulfilled(required.GetDefault()));

	required.SetValue(hunt, Variable::FromObject(ObjectHelper<Quarry>::MakeObject(new Quarry())));
	EXPECT_TRUE(required.CheckRequiredConstraintFulfilled(hunt));
	EXPECT_EQ(required.GetValue(hunt).ToView().ToObject().GetObjectPtr(), hunt.m_quarry.Get());

	// Back to the default (null): the quarry goes and the reference is empty again.
	required.SetDefault(hunt);
	EXPECT_EQ(Quarry::s_alive, 0);
	EXPECT_TRUE(required.IsDefault(hunt));
	EXPECT_FALSE(required.CheckRequiredConstraintFulfilled(hunt));
}

namespace
{
	// The first `count` attributes apply, where the count is the context.
	class CountedDeclaration final : public BaseReferenceDynamicDeclaration<Entry, std::uint8_t>
	{
	public:
		using BaseReferenceDynamicDeclaration::BaseReferenceDynamicDeclaration;
		mutable int m_compared = 0;

		EntryView ResolveEntries(EntryView defaults, std::uint8_t count) const override
		{
			return EntryView(defaults.Data(), count < defaults.Size() ? count : defaults.Size());
		}
	};
}

TEST_F(AttributeDeclarationTest, DynamicDeclarationComparesTheEntriesResolvedForEachContext)
{
	const CountedDeclaration dynamic(u"Counted", makeEntries());
	EXPECT_EQ(dynamic.GetDefaultEntries().Size(), 4);
	EXPECT_EQ(dynamic.GetEntries(2).Size(), 2);

	dynamic.SetDefault(hunt, 2);
	dynamic.SetDefault(other, 2);
	EXPECT_TRUE(dynamic.IsDefault(hunt, 2));
	EXPECT_TRUE(dynamic.AreEqual(hunt, other, 2, 2));
	EXPECT_FALSE(dynamic.AreEqual(hunt, hunt, 2, 3));

	// Only the resolved attributes count.
	hunt.m_rounds = 7;
	EXPECT_TRUE(dynamic.AreEqual(hunt, other, 2, 2));
	EXPECT_FALSE(dynamic.AreEqual(hunt, other, 3, 3));
	EXPECT_FALSE(dynamic.IsDefault(hunt, 3));
}
