// The getter and setter node types of script variables: which forms a
// variable files, their names, pins and display names, the placement of the
// plain form of a static variable, and a setter left on a variable that
// became const.

#include "tests/engine/Event/Compile/CompileContextTestSupport.h"
#include "tests/engine/Event/Model/ClassTestSupport.h"
#include "tests/engine/Event/Model/EventModelTestSupport.h"

#include "engine/Event/Binding/ValidityContext.h"
#include "engine/Event/Compile/CompilationErrorContext.h"
#include "engine/Event/Compile/UnitRecord.h"
#include "engine/Event/Model/UnitContext.h"
#include "engine/Event/Model/Variable.h"
#include "engine/Event/Model/VariableEntries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vl::event::test
{
	namespace
	{
		void collectVariableMessage(void* user, const CompilerMessage& message)
		{
			static_cast<std::vector<CompilerMessage>*>(user)->push_back(message);
		}

		std::u16string variableMessageText(const CompilerMessage& message) { return std::u16string(message.GetText().Data(), message.GetText().Size()); }

		class VariableEntriesTest : public ClassWorld
		{
		protected:
			Variable& AddHealth(bool isStatic, bool isConst)
			{
				sys::Pointer<Variable> variable(new Variable(u"Health", INT, Visibility::Public, *m_pHero));
				variable->SetStatic(isStatic);
				variable->SetConst(isConst);
				return m_pHero->AddVariable(std::move(variable));
			}
			const RegistryEntry* Find(sys::WStringView name) const { return Registry::GetEntry(m_pHero->GetFullScope(), name); }
			const BaseVariableCallEntry& FindCall(sys::WStringView name) const { return dynamic_cast<const BaseVariableCallEntry&>(*Find(name)); }

			void SetUp() override { m_pHero = &MakeClass(u"Hero"); }

			Instance* m_pHero = nullptr;
		};
	}

	TEST_F(VariableEntriesTest, FormsNamesAndPinsFollowStaticAndConst)
	{
		const struct
		{
			const char* name;
			bool isStatic;
			bool isConst;
			std::vector<const char16_t*> filed;
		} cases[] = {
			{"plain variable", false, false, {u"SetHealth", u"GetHealth", u"Hero::SetHealth", u"Hero::GetHealth"}},
			{"const variable", false, true, {u"GetHealth", u"Hero::GetHealth"}},
			{"static variable", true, false, {u"Hero::SetHealth", u"Hero::GetHealth"}},
			{"static const variable", true, true, {u"Hero::GetHealth"}},
		};
		const char16_t* all[] = {u"SetHealth", u"GetHealth", u"Hero::SetHealth", u"Hero::GetHealth"};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.name);
			Variable& health = AddHealth(c.isStatic, c.isConst);
			for (const char16_t* name : all)
			{
				const bool expected = std::find(c.filed.begin(), c.filed.end(), std::u16string_view(name)) != c.filed.end();
				const RegistryEntry* entry = Find(name);
				EXPECT_EQ(entry != nullptr, expected) << sys::toUtf8(name);
				if (entry)
				{
					EXPECT_EQ(entry->GetName(), sys::WStringView(name));
				}
			}
			m_pHero->RemoveVariable(health);
			for (const char16_t* name : all)
				EXPECT_EQ(Find(name), nullptr) << sys::toUtf8(name);
		}
	}

	TEST_F(VariableEntriesTest, InstanceInputReturnsAndDisplayNames)
	{
		AddHealth(false, false);
		const BaseVariableCallEntry& plainGetter = FindCall(u"GetHealth");
		const BaseVariableCallEntry& classGetter = FindCall(u"Hero::GetHealth");
		const BaseVariableCallEntry& classSetter = FindCall(u"Hero::SetHealth");
		EXPECT_EQ(plainGetter.GetDeclaration().GetAttributes().Size(), 0u);
		ASSERT_EQ(classGetter.GetDeclaration().GetAttributes().Size(), 1u);
		const AttributeDeclaration& target = classGetter.GetDeclaration().GetAttributes()[0];
		EXPECT_EQ(target.GetName(), sys::WStringView(u"instance"));
		EXPECT_FALSE(target.CanBeNull());
		ASSERT_EQ(classSetter.GetDeclaration().GetAttributes().Size(), 2u);
		EXPECT_EQ(classSetter.GetDeclaration().GetAttributes()[1].GetName(), sys::WStringView(u"Health"));
		ASSERT_EQ(plainGetter.GetDeclaration().GetReturn().Size(), 1u);
		EXPECT_TRUE(plainGetter.GetDeclaration().GetReturn()[0].IsReference()) << "a variable that is not const is read by reference";
		EXPECT_EQ(plainGetter.QueryDisplayName(), u"Get: Health");
		EXPECT_EQ(classSetter.QueryDisplayName(), u"Set: Health (Class)");
		EXPECT_TRUE(classGetter.CanBeConstexpr());
		EXPECT_FALSE(plainGetter.CanBeConstexpr());
		EXPECT_EQ(classGetter.QueryInstanceOperationType(), InstanceOperationType::LeadingObject);
		EXPECT_EQ(plainGetter.QueryInstanceOperationType(), InstanceOperationType::Static);
	}

	TEST_F(VariableEntriesTest, TheStaticConstGetterIsAClassCallWithoutInput)
	{
		Variable& health = AddHealth(true, true);
		const BaseVariableCallEntry& getter = FindCall(u"Hero::GetHealth");
		EXPECT_EQ(getter.GetDeclaration().GetAttributes().Size(), 0u);
		ASSERT_EQ(getter.GetDeclaration().GetReturn().Size(), 1u);
		EXPECT_FALSE(getter.GetDeclaration().GetReturn()[0].IsReference());
		EXPECT_EQ(getter.QueryDisplayName(), u"Get: Health (Static)");
		EXPECT_EQ(getter.QueryInstanceOperationType(), InstanceOperationType::None);
		EXPECT_TRUE(getter.CanBeConstexpr());

		// The plain form is never filed; made by hand it refuses every unit and fails validation.
		const sys::SharedPtr<VariableGetterEntry> plain(new VariableGetterEntry(health, false));
		EXPECT_FALSE(plain->CanAdd(UnitContext(*m_pHero, true)));
		EXPECT_FALSE(plain->QueryCanShow());
		QueryClass world;
		RuntimeCommand node{{}, u"GetHealth", 3};
		const RuntimeDeclaration declaration;
		node.SetLinks({.entry = plain.Get(), .declaration = &declaration, .fullDeclaration = &declaration});
		CompilerMessageSink messages(CompilerMessageContext::ForUnit(world.instance, false));
		std::vector<CompilerMessage> received;
		messages.SetCallback(&received, &collectVariableMessage);
		ValidityContext validity(messages, world.instance, nullptr, nullptr, node, true, false);
		plain->CheckIsValidAt(validity);
		EXPECT_TRUE(validity.HasFailed());
		ASSERT_EQ(received.size(), 1u);
		EXPECT_NE(variableMessageText(received[0]).find(u"Variable 'Health' cannot use instance-entry. Conver to class-call instead."),
			std::u16string::npos);
	}

	TEST_F(VariableEntriesTest, ASetterOfAVariableThatBecameConstIsACompileError)
	{
		Variable& health = AddHealth(false, false);
		const BaseVariableCallEntry& setter = FindCall(u"SetHealth");
		EXPECT_TRUE(setter.QueryCanShow());
		health.SetConst(true);
		EXPECT_FALSE(setter.QueryCanShow()) << "a setter of a const variable is never offered";

		QueryClass world;
		RuntimeCommand node{{}, u"SetHealth", 5};
		const RuntimeDeclaration declaration;
		node.SetLinks({.entry = &setter, .declaration = &declaration, .fullDeclaration = &declaration});
		UnitRecord record{world.instance, world.mainUnit, nullptr, nullptr, CompilerMessageContext::ForUnit(world.instance, false)};
		std::vector<CompilerMessage> received;
		record.messages.SetCallback(&received, &collectVariableMessage);
		const impl::BaseCommandState state;
		CompilationErrorContext context(node, record, state);
		setter.CheckCustomCompileErrors(context);
		ASSERT_EQ(received.size(), 1u);
		EXPECT_EQ(formatMessageNumber(received[0]), u"E0013");
		EXPECT_NE(variableMessageText(received[0]).find(u"Variable 'Health' is const and cannot be set."), std::u16string::npos);
	}
}
