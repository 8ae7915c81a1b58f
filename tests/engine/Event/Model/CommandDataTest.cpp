#include "EventModelTestSupport.h"

#include "engine/Core/AttributeFunctions.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "engine/Event/Model/CommandData.h"
#include "engine/Event/Nodes/MethodCallData.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace vl::event::test
{
	namespace
	{
		// A kind without members.
		struct EmptyTestData final : CommandData<EmptyTestData>
		{
			static CommandDataDeclaration GenerateDeclaration()
			{
				return CommandDataDeclaration(u"CommandDataTestEmpty", {}, false, false);
			}
		};

		class CommandDataTest : public ::testing::Test
		{
		protected:
			static void SetUpTestSuite()
			{
				BlockingCommandData::Register();
				OverwriteCommandData::Register();
				BlockingOverwriteCommandData::Register();
				MethodCallData::Register();
				EmptyTestData::Register();
			}
		};

		bool member(const BaseCommandData& data, sys::WStringView name)
		{
			for (const CommandDataEntry& entry : data.GetDeclaration().GetEntries())
				if (entry.GetName() == name)
					return *static_cast<const bool*>(entry.GetReference(data).GetData());
			ADD_FAILURE() << "no member " << sys::toUtf8(name);
			return false;
		}
	}

	TEST_F(CommandDataTest, CreatedDataIsZeroUntilSetToDefault)
	{
		struct Case
		{
			const char16_t* kind;
			const char16_t* member;
			bool defaultValue;
		};
		const Case cases[] = {
			{u"BlockingData", u"IsBlocking", true},
			{u"OverwriteData", u"Overwrite", true},
			{u"BlockingOverwriteData", u"IsBlocking", true},
			{u"BlockingOverwriteData", u"Overwrite", false},
		};
		for (const Case& c : cases)
		{
			const CommandDataDeclaration& declaration = CommandDataRegistry::GetDeclaration(c.kind);
			EXPECT_FALSE(declaration.IsPrivate());
			EXPECT_FALSE(declaration.RefreshDeclaration());
			const sys::Pointer<BaseCommandData> data = declaration.CreateData();
			EXPECT_FALSE(member(*data, c.member));
			data->SetToDefault();
			EXPECT_EQ(member(*data, c.member), c.defaultValue) << sys::toUtf8(c.kind) << " " << sys::toUtf8(c.member);
		}
	}

	TEST_F(CommandDataTest, FusedDeclarationsOfPublicKinds)
	{
		const CommandDataDeclaration& blocking = CommandDataRegistry::GetDeclaration(u"BlockingData");
		const CommandDataDeclaration& fused = CommandDataRegistry::GetFusedDeclaration(blocking);
		EXPECT_EQ(&CommandDataRegistry::GetDeclaration(u"MethodCall: BlockingData"), &fused);
		EXPECT_TRUE(fused.IsPrivate());
		EXPECT_EQ(names(fused.GetEntries()), (std::vector<std::u16string>{u"ExceptionGuarded", u"IsBlocking"}));

		const CommandDataDeclaration& methodCall = CommandDataRegistry::GetDeclaration(u"MethodCallData");
		EXPECT_TRUE(methodCall.IsPrivate());
		EXPECT_THROW(CommandDataRegistry::GetFusedDeclaration(methodCall), std::out_of_range);
		EXPECT_THROW(CommandDataRegistry::CreateData(fused), std::out_of_range);
		EXPECT_THROW(CommandDataRegistry::GetDeclaration(u"NoSuchData"), std::out_of_range);
		EXPECT_EQ(CommandDataRegistry::TryGetDeclaration(u"NoSuchData"), nullptr);

		// Fused data is built in a buffer from a fresh inner object; its members reach both parts.
		alignas(FusedMethodCallData) unsigned char buffer[sizeof(FusedMethodCallData)];
		BaseCommandData& emplaced = CommandDataRegistry::EmplaceData(fused, buffer);
		EXPECT_EQ(&emplaced.GetDeclaration(), &fused);
		emplaced.SetToDefault();
		EXPECT_FALSE(member(emplaced, u"ExceptionGuarded"));
		EXPECT_TRUE(member(emplaced, u"IsBlocking"));
		EXPECT_TRUE(static_cast<const BlockingCommandData&>(static_cast<FusedMethodCallData&>(emplaced).GetUsedData()).m_isBlocking);
		const sys::Pointer<BaseCommandData> copy = emplaced.Clone();
		EXPECT_TRUE(copy->IsEqual(emplaced));
		EXPECT_EQ(copy->Hash(), emplaced.Hash());
		emplaced.GetDestructor()(buffer);
	}

	TEST_F(CommandDataTest, AttributeContextsHoldTheMembers)
	{
		EXPECT_EQ(SymbolRegistry::GetAttributeContext(u"CommandData_BlockingData"), sys::WStringView(u"CommandData_BlockingData"));
		const auto& entry = SymbolRegistry::GetAttribute(u"CommandData_BlockingData", u"IsBlocking");
		EXPECT_EQ(entry.name, sys::StringView("CommandData_BlockingData::IsBlocking"));
		EXPECT_EQ(entry.functions, &CommandDataRegistry::GetDeclaration(u"BlockingData").GetEntries()[0].GetAttributeFunctions());
		EXPECT_THROW(SymbolRegistry::GetAttributeContext(u"CommandData_CommandDataTestEmpty"), std::out_of_range);
	}

	TEST_F(CommandDataTest, ClonesAreEqualAndKindsNeverAre)
	{
		const sys::Pointer<BaseCommandData> blocking = CommandDataRegistry::GetDeclaration(u"BlockingData").CreateData();
		const sys::Pointer<BaseCommandData> overwrite = CommandDataRegistry::GetDeclaration(u"OverwriteData").CreateData();
		blocking->SetToDefault();
		overwrite->SetToDefault();
		const sys::Pointer<BaseCommandData> clone = blocking->Clone();
		EXPECT_TRUE(clone->IsEqual(*blocking));
		EXPECT_EQ(clone->Hash(), blocking->Hash());
		// Same member values, other kinds.
		EXPECT_FALSE(blocking->IsEqual(*overwrite));
		EXPECT_NE(blocking->GetDynamicType(), overwrite->GetDynamicType());
		EXPECT_EQ(BlockingCommandData::EnsureStaticType(), blocking->GetDynamicType());
		EXPECT_EQ(OverwriteCommandData::EnsureStaticType(), overwrite->GetDynamicType());
		static_cast<BlockingCommandData&>(*clone).m_isBlocking = false;
		EXPECT_FALSE(clone->IsEqual(*blocking));

		// In-buffer copies destroy through the returned destructor.
		alignas(BlockingCommandData) unsigned char buffer[sizeof(BlockingCommandData)];
		ASSERT_EQ(blocking->SizeOf(), sizeof(BlockingCommandData));
		BaseCommandData& placed = blocking->Emplace(buffer);
		EXPECT_TRUE(placed.IsEqual(*blocking));
		placed.GetDestructor()(buffer);
	}

	TEST_F(CommandDataTest, NodesCarryAndCopyTheirData)
	{
		const auto entry = TestEntry::MakeFixed(Declaration::CreateNonConst(u"Wait", {}, {}));
		entry->createData = [] { return CommandDataRegistry::CreateData(CommandDataRegistry::GetDeclaration(u"BlockingOverwriteData")); };
		const auto command = makeCommand(*entry);
		const auto& data = CommandData<BlockingOverwriteCommandData>::Get(*command);
		EXPECT_TRUE(data.m_isBlocking);
		EXPECT_FALSE(data.m_overwrite);
		const Command copy(*command);
		EXPECT_NE(copy.TryGetData(), command->TryGetData());
		EXPECT_TRUE(copy.GetData().IsEqual(command->GetData()));
	}
}
