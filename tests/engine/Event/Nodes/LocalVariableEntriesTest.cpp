// The nodes a method offers in its own body beside In and Out: a local's
// setter and getter (pins, placement, rebuilt on a
// change, gone with the local), the used data's getters, and what a
// finalizer being prepared may do with locals.

#include "tests/engine/Event/Compile/CompilationContextTestSupport.h"
#include "tests/engine/Event/Model/ClassTestSupport.h"

#include "engine/Event/Compile/PrecompilationContext.h"
#include "engine/Event/Model/CommandData.h"
#include "engine/Event/Model/LocalVariable.h"
#include "engine/Event/Model/Method.h"
#include "engine/Event/Model/UnitContext.h"
#include "engine/Event/Nodes/LocalVariableEntries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vl::event::test
{
	namespace
	{
		const core::TypeId localNodesInt(core::VariableType::Int);
		const core::TypeId localNodesFloat(core::VariableType::Float);

		struct LocalNodesSpeedData final : CommandData<LocalNodesSpeedData>
		{
			static CommandDataDeclaration GenerateDeclaration()
			{
				CommandDataDeclaration::Entries entries;
				entries.EmplaceBack(CommandDataDeclaration::MakeEntry(u"Speed", &LocalNodesSpeedData::m_speed, 0.0f));
				entries.EmplaceBack(CommandDataDeclaration::MakeEntry(u"Count", &LocalNodesSpeedData::m_count, 0));
				return CommandDataDeclaration(u"LocalNodesSpeedData", std::move(entries), false, false);
			}
			float m_speed = 0.0f;
			std::int32_t m_count = 0;
		};

		void collectLocalNodesMessage(void* user, const CompilerMessage& message)
		{
			static_cast<std::vector<std::u16string>*>(user)->push_back(
				formatMessageNumber(message) + u" " + std::u16string(message.GetText().Data(), message.GetText().Size()));
		}

		class LocalVariableEntriesTest : public ClassWorld
		{
		protected:
			void SetUp() override
			{
				m_pPlayer = &MakeClass(u"Player");
				m_pJump = &m_pPlayer->AddMethod(u"Jump", false, MethodType::Default);
			}

			// The names filed in the method's scope that end with the given text.
			std::vector<std::u16string> Filed(std::u16string_view suffix) const
			{
				std::vector<std::u16string> names;
				const FullScopeResult scope = m_pJump->GetFullScope();
				Registry::ForEachEntry(scope.GetValue(), [&](const RegistryEntry& entry)
				{
					const std::u16string name = entry.GetName().ToString();
					if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
						names.push_back(name);
				});
				return names;
			}
			const RegistryEntry* Find(sys::WStringView name) const
			{
				const FullScopeResult scope = m_pJump->GetFullScope();
				return Registry::GetEntry(scope.GetValue(), name);
			}

			Instance* m_pPlayer = nullptr;
			Method* m_pJump = nullptr;
		};
	}

	TEST_F(LocalVariableEntriesTest, ALocalFilesASetterAndAGetterInTheMethodScope)
	{
		LocalVariable& count = m_pJump->AddLocalVariable(u"Count", localNodesInt);
		std::vector<std::u16string> filed = Filed(u"Count");
		std::sort(filed.begin(), filed.end());
		EXPECT_EQ(filed, (std::vector<std::u16string>{u"GetCount", u"SetCount"}));
		EXPECT_EQ(Registry::GetEntry(m_pPlayer->GetFullScope(), u"GetCount"), nullptr) << "only in the method's own scope";

		const RegistryEntry& getter = *Find(u"GetCount");
		const RegistryEntry& setter = *Find(u"SetCount");
		EXPECT_EQ(getter.GetDeclaration().GetInput().Size(), 0u);
		ASSERT_EQ(getter.GetDeclaration().GetReturn().Size(), 1u);
		EXPECT_TRUE(getter.GetDeclaration().GetReturn()[0].IsReference());
		EXPECT_EQ(setter.GetDeclaration().GetInput().Size(), 1u);
		EXPECT_EQ(setter.GetDeclaration().GetOutput().Size(), 1u);
		ASSERT_EQ(setter.GetDeclaration().GetAttributes().Size(), 1u);
		const AttributeDeclaration& value = setter.GetDeclaration().GetAttributes()[0];
		EXPECT_EQ(value.GetName(), sys::WStringView(u"Count"));
		EXPECT_TRUE(value.CanBeNull());
		EXPECT_FALSE(value.IsReference());

		EXPECT_TRUE(getter.CanAdd(UnitContext(*m_pJump)));
		EXPECT_FALSE(getter.CanAdd(UnitContext(*m_pPlayer, false)));
		EXPECT_FALSE(setter.CanAdd(UnitContext(m_pPlayer->AddMethod(u"Land", false, MethodType::Default))));

		// A change of the local rebuilds both declarations on their next use.
		count.SetType(localNodesFloat);
		EXPECT_EQ(getter.GetDeclaration().GetReturn()[0].GetTypeId(), localNodesFloat);
		EXPECT_EQ(setter.GetDeclaration().GetAttributes()[0].GetTypeId(), localNodesFloat);

		// Removed entries leave nothing bound to a local that outlives them.
		const std::uint32_t listenersBefore = count.changed.Size();
		unregisterLocalVariable(*m_pJump, count);
		EXPECT_TRUE(Filed(u"Count").empty());
		EXPECT_EQ(count.changed.Size(), listenersBefore - 2);
	}

	TEST_F(LocalVariableEntriesTest, UsedDataGivesOneConstantGetterPerField)
	{
		LocalNodesSpeedData::Register();
		m_pJump->SetUsedData(&LocalNodesSpeedData::GetStaticDeclaration());
		EXPECT_EQ(Filed(u"Speed"), (std::vector<std::u16string>{u"GetDataSpeed"}));
		for (const auto& [name, returned] : {std::pair{u"GetDataSpeed", u"Speed (Data)"}, std::pair{u"GetDataCount", u"Count (Data)"}})
		{
			const RegistryEntry* getter = Find(name);
			ASSERT_NE(getter, nullptr) << sys::toUtf8(name);
			ASSERT_EQ(getter->GetDeclaration().GetReturn().Size(), 1u);
			EXPECT_EQ(getter->GetDeclaration().GetReturn()[0].GetName(), sys::WStringView(returned));
			EXPECT_FALSE(getter->GetDeclaration().GetReturn()[0].IsReference());
			EXPECT_TRUE(getter->CanBeConstexpr());
		}

		// Inside the variant compiled for one data value, the field is that value.
		ContextUnit unit;
		LocalNodesSpeedData data;
		data.m_count = 6;
		const RuntimeDeclaration declaration({}, {queryReturn(localNodesInt)}, 0, 0);
		const RuntimeCommand& command = unit.Add({}, {.entry = Find(u"GetDataCount"), .declaration = &declaration}, true);
		const auto& getter = static_cast<const MethodDataAttributeGetterEntry&>(*Find(u"GetDataCount"));
		const BaseCompilationContext specialised(command, unit.world.mainUnit, unit.world.instance, nullptr, &data);
		EXPECT_EQ(getter.QueryConstantValue(specialised).ToString(), u"6");
		const BaseCompilationContext plain(command, unit.world.mainUnit, unit.world.instance, nullptr, nullptr);
		EXPECT_EQ(getter.QueryConstantValue(plain).ToString(), u"0");

		m_pJump->SetUsedData(nullptr);
		EXPECT_EQ(Find(u"GetDataSpeed"), nullptr);
		EXPECT_EQ(Find(u"GetDataCount"), nullptr);
	}

	TEST_F(LocalVariableEntriesTest, AFinalizerReadsAtMost32LocalsAndWritesNone)
	{
		m_pJump->AddLocalVariable(u"Count", localNodesInt);
		const RegistryEntry& setter = *Find(u"SetCount");
		for (const bool finalizer : {true, false})
		{
			SCOPED_TRACE(finalizer ? "finalizer" : "body");
			ContextUnit unit;
			std::vector<std::u16string> received;
			unit.unitRecord.messages.SetCallback(&received, &collectLocalNodesMessage);
			const RuntimeCommand& reader = unit.Add({}, {});
			std::uint32_t mask = 0;
			PrecompilationContext context(reader, unit.world.mainUnit, unit.world.instance, nullptr, nullptr, mask, unit.unitRecord.messages,
				finalizer);
			// One local too many is reported at its node; the locals read after it are still marked.
			for (const std::uint8_t index : {3, 32, 31})
				impl::markLocalReadByFinalizer(context, index);
			setter.Precompile(context);
			if (finalizer)
			{
				EXPECT_EQ(mask, (1u << 3) | (1u << 31));
				EXPECT_EQ(received, (std::vector<std::u16string>{
					u"E0020 Invalid placement of node: A finalizer can read at most 32 method-local variables. (at 'Node' (1))",
					u"E0020 Invalid placement of node: Method-local variables cannot be modified in finalizer. (at 'Node' (1))"}));
			}
			else
			{
				EXPECT_EQ(mask, 0u);
				EXPECT_TRUE(received.empty());
			}
		}
	}
}
