#include "engine/Core/Variable.h"
#include "engine/Core/VariableView.h"
#include "engine/Event/BindDeclaration.h"
#include "sdk/System/StringConversion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vl::event
{
	namespace
	{
		std::string part(const DeclarationParts& parts, DeclarationPos pos)
		{
			return sys::narrowString(parts[pos]);
		}

		BindTypeEntry entry(core::VariableType type, bool canBeNull = true)
		{
			return BindTypeEntry{core::TypeId(type), false, false, canBeNull};
		}
	}

	TEST(BindDeclarationTest, SplitsTheFiveParts)
	{
		struct Case
		{
			const char16_t* text;
			const char* outputs;
			const char* returns;
			const char* name;
			const char* inputs;
			const char* attributes;
		};
		const Case cases[] = {
			{u"RandomBool", "", "", "RandomBool", "", ""},
			{u"count GetBeastiaryKillCount(id)", "", "count", "GetBeastiaryKillCount", "", "id"},
			{u"[Finished, Interrupted] WaitInterruptible(time, isValid)", "Finished, Interrupted", "", "WaitInterruptible", "", "time, isValid"},
			{u"[Body, Finished] Index ForLoop<,Break>(First index, Last index)", "Body, Finished", "Index", "ForLoop", ",Break",
				"First index, Last index"},
			{u"a b c Name", "", "a b c", "Name", "", ""},
			{u"Name(f(x), y) trailing", "", "", "Name", "", "f(x), y"},
			{u"dropped [Out] Name", "Out", "", "Name", "", ""},
			{u"[A[1]] Name", "A[1]", "", "Name", "", ""},
			// An unclosed bracket stays in the rest.
			{u"Name(x", "", "", "Name(x", "", ""},
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(sys::narrowString(c.text));
			const DeclarationParts parts = splitDeclaration(c.text);
			EXPECT_EQ(part(parts, DeclarationPos::Outputs), c.outputs);
			EXPECT_EQ(part(parts, DeclarationPos::Returns), c.returns);
			EXPECT_EQ(part(parts, DeclarationPos::Name), c.name);
			EXPECT_EQ(part(parts, DeclarationPos::Inputs), c.inputs);
			EXPECT_EQ(part(parts, DeclarationPos::Attributes), c.attributes);
		}
	}

	TEST(BindDeclarationTest, ExecutionPinsFollowTheTextOrTheDefaults)
	{
		const Declaration plain = impl::makeBindDeclaration(u"ResetPlayedTime", {}, {}, {}, false);
		ASSERT_EQ(plain.GetInput().Size(), 1u);
		ASSERT_EQ(plain.GetOutput().Size(), 1u);
		EXPECT_TRUE(plain.GetInput()[0].GetName().IsEmpty());
		EXPECT_TRUE(plain.GetOutput()[0].GetName().IsEmpty());
		EXPECT_FALSE(plain.GetOutput()[0].Repeat());

		EXPECT_TRUE(impl::makeBindDeclaration(u"RandomBool", {}, {}, {}, true).IsConst());

		const Declaration named = impl::makeBindDeclaration(u"[Option{}*, Cancel] X<,Break>", {}, {}, {}, false);
		ASSERT_EQ(named.GetOutput().Size(), 2u);
		EXPECT_EQ(named.GetOutput()[0].GetName(), sys::WStringView(u"Option{}"));
		EXPECT_TRUE(named.GetOutput()[0].Repeat());
		EXPECT_EQ(named.GetOutput()[1].GetName(), sys::WStringView(u"Cancel"));
		EXPECT_EQ(named.GetRepeatSlots(), 1u);
		ASSERT_EQ(named.GetInput().Size(), 2u);
		EXPECT_TRUE(named.GetInput()[0].GetName().IsEmpty());
		EXPECT_EQ(named.GetInput()[1].GetName(), sys::WStringView(u"Break"));

		// A list ending in a comma has no unnamed item at its end.
		EXPECT_EQ(impl::makeBindDeclaration(u"X<A,>", {}, {}, {}, false).GetInput().Size(), 1u);
	}

	TEST(BindDeclarationTest, AttributesTakeNamesDefaultsAndNullFlags)
	{
		const BindTypeEntry types[] = {entry(core::VariableType::Float), entry(core::VariableType::Int), entry(core::VariableType::String),
			entry(core::VariableType::Bool)};
		const Declaration declaration = impl::makeBindDeclaration(u"Play( speed = 1.5f , level=1, file *, last)", {}, types, {}, false);
		const auto attributes = declaration.GetAttributes();
		ASSERT_EQ(attributes.Size(), 4u);
		EXPECT_EQ(attributes[0].GetName(), sys::WStringView(u"speed"));
		EXPECT_EQ(core::Variable(attributes[0].GetDefault()), core::Variable::FromValue(1.5f));
		EXPECT_EQ(core::Variable(attributes[1].GetDefault()), core::Variable::FromValue(std::int32_t(1)));
		// The blank before "*" stays in the name; the "*" forbids null.
		EXPECT_EQ(attributes[2].GetName(), sys::WStringView(u"file "));
		EXPECT_FALSE(attributes[2].CanBeNull());
		EXPECT_TRUE(attributes[3].CanBeNull());
		EXPECT_EQ(core::Variable(attributes[3].GetDefault()), core::Variable::FromValue(false));
	}

	TEST(BindDeclarationTest, NameCountsFollowTheSignature)
	{
		const BindTypeEntry one[] = {entry(core::VariableType::Float)};
		const ReturnBindTypeEntry returns[] = {{core::TypeId(core::VariableType::Int), false}, {core::TypeId(core::VariableType::Bool), false}};
		// Too many names: logged, and the extra ones are ignored.
		const Declaration many = impl::makeBindDeclaration(u"update,new Record(a, b)", {}, one, returns, false);
		ASSERT_EQ(many.GetAttributes().Size(), 1u);
		EXPECT_EQ(many.GetAttributes()[0].GetName(), sys::WStringView(u"a"));
		ASSERT_EQ(many.GetReturn().Size(), 2u);
		EXPECT_EQ(many.GetReturn()[0].GetName(), sys::WStringView(u"update"));
		EXPECT_EQ(many.GetReturn()[1].GetName(), sys::WStringView(u"new"));
		EXPECT_EQ(many.GetReturn()[1].GetTypeId(), core::TypeId(core::VariableType::Bool));

		// Too few: the pins stay, without names.
		const Declaration few = impl::makeBindDeclaration(u"RandomChance", {}, one, {returns, 1}, true);
		ASSERT_EQ(few.GetAttributes().Size(), 1u);
		EXPECT_TRUE(few.GetAttributes()[0].GetName().IsEmpty());
		ASSERT_EQ(few.GetReturn().Size(), 1u);
		EXPECT_TRUE(few.GetReturn()[0].GetName().IsEmpty());

		// A member binding's instance name comes first.
		const BindTypeEntry two[] = {entry(core::VariableType::Object), entry(core::VariableType::Int)};
		const Declaration member = impl::makeBindDeclaration(u"Heal(amount)", u"Player", two, {}, false);
		ASSERT_EQ(member.GetAttributes().Size(), 2u);
		EXPECT_EQ(member.GetAttributes()[0].GetName(), sys::WStringView(u"Player"));
		EXPECT_EQ(member.GetAttributes()[1].GetName(), sys::WStringView(u"amount"));
	}
}
