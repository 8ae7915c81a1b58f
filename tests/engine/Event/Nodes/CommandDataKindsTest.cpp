// The option records of loop, waiting and method-call nodes: their kinds,
// defaults, type numbers and the fused record a call of a method with used
// data carries.

#include "engine/Core/EnumRegistry.h"
#include "engine/Event/Integration/Package.h"
#include "engine/Event/Model/CommandData.h"
#include "engine/Event/Model/VariableUnapplyMode.h"
#include "engine/Event/Nodes/BaseIntrinsics.h"
#include "engine/Event/Nodes/ForEachLoopData.h"
#include "engine/Event/Nodes/MethodCallData.h"

#include <gtest/gtest.h>

namespace vl::event
{
	namespace
	{
		// Two kinds that nothing else in the process asks for.
		struct KindsTestFirstData final : CommandData<KindsTestFirstData>
		{
			static CommandDataDeclaration GenerateDeclaration() { return CommandDataDeclaration(u"KindsTestFirst", {}, false, true); }
		};
		struct KindsTestSecondData final : CommandData<KindsTestSecondData>
		{
			static CommandDataDeclaration GenerateDeclaration() { return CommandDataDeclaration(u"KindsTestSecond", {}, false, true); }
		};

		class CommandDataKindsTest : public ::testing::Test
		{
		protected:
			static void SetUpTestSuite()
			{
				MethodCallData::Register();
				BlockingCommandData::Register();
				OverwriteCommandData::Register();
				BlockingOverwriteCommandData::Register();
			}
		};

		bool kindsMember(const BaseCommandData& data, sys::WStringView name)
		{
			for (const CommandDataEntry& entry : data.GetDeclaration().GetEntries())
				if (entry.GetName() == name)
					return *static_cast<const bool*>(entry.GetReference(data).GetData());
			ADD_FAILURE() << "no member";
			return false;
		}

		void setKindsMember(BaseCommandData& data, sys::WStringView name, bool value)
		{
			for (const CommandDataEntry& entry : data.GetDeclaration().GetEntries())
				if (entry.GetName() == name)
					return entry.SetValue(data, core::ConstVariableView(&value, core::TypeId(core::VariableType::Bool)));
			ADD_FAILURE() << "no member";
		}
	}

	TEST_F(CommandDataKindsTest, LoopDataOfTwoKindsNeverEqual)
	{
		ForLoopData forward{}, reverse{};
		reverse.m_reverse = true;
		ForLoopData reverseAgain{};
		reverseAgain.m_reverse = true;
		ForEachLoopData eachReverse{};
		eachReverse.m_reverse = true;
		EXPECT_TRUE(reverse.IsEqual(reverseAgain));
		EXPECT_EQ(reverse.Hash(), reverseAgain.Hash());
		EXPECT_FALSE(reverse.IsEqual(forward));
		EXPECT_FALSE(reverse.IsEqual(eachReverse));
		EXPECT_FALSE(eachReverse.IsEqual(reverse));
		EXPECT_NE(ForLoopData::GetStaticType(), ForEachLoopData::GetStaticType());
	}

	TEST_F(CommandDataKindsTest, FactoryDataIsAllFalseUntilSetToDefault)
	{
		struct Case
		{
			const char16_t* kind;
			const char16_t* member;
			bool afterDefault;
		};
		const Case cases[] = {
			{u"BlockingData", u"IsBlocking", true},
			{u"OverwriteData", u"Overwrite", true},
			{u"BlockingOverwriteData", u"IsBlocking", true},
			{u"BlockingOverwriteData", u"Overwrite", false},
			{u"MethodCallData", u"ExceptionGuarded", false},
		};
		for (const Case& c : cases)
		{
			const sys::Pointer<BaseCommandData> data = CommandDataRegistry::GetDeclaration(c.kind).CreateData();
			EXPECT_FALSE(kindsMember(*data, c.member));
			data->SetToDefault();
			EXPECT_EQ(kindsMember(*data, c.member), c.afterDefault) << sys::toUtf8(c.kind) << " " << sys::toUtf8(c.member);
		}
		// Both bytes travel in copies.
		BlockingOverwriteCommandData both{};
		both.m_isBlocking = true;
		both.m_overwrite = true;
		const sys::Pointer<BaseCommandData> copy = both.Clone();
		EXPECT_TRUE(static_cast<const BlockingOverwriteCommandData&>(*copy).m_overwrite);
		EXPECT_TRUE(copy->IsEqual(both));
	}

	TEST_F(CommandDataKindsTest, TypeNumbersAreDrawnOnceInTheOrderFirstAsked)
	{
		KindsTestSecondData::EnsureStaticType();
		const std::uint8_t second = KindsTestSecondData::GetStaticType();
		const std::uint8_t first = KindsTestFirstData::GetStaticType();
		EXPECT_EQ(first, second + 1);
		EXPECT_EQ(KindsTestSecondData::GetStaticType(), second);
		EXPECT_EQ(KindsTestFirstData().GetDynamicType(), first);
	}

	TEST_F(CommandDataKindsTest, FusedDataOfBlockingData)
	{
		const CommandDataDeclaration& blocking = CommandDataRegistry::GetDeclaration(u"BlockingData");
		const CommandDataDeclaration& fusedDeclaration = CommandDataRegistry::GetDeclaration(u"MethodCall: BlockingData");
		EXPECT_EQ(&CommandDataRegistry::GetFusedDeclaration(blocking), &fusedDeclaration);
		ASSERT_EQ(fusedDeclaration.GetEntries().Size(), 2u);
		EXPECT_EQ(fusedDeclaration.GetEntries()[0].GetName(), sys::WStringView(u"ExceptionGuarded"));
		EXPECT_EQ(fusedDeclaration.GetEntries()[1].GetName(), sys::WStringView(u"IsBlocking"));

		FusedMethodCallData fused(blocking.CreateData(), fusedDeclaration);
		EXPECT_EQ(fused.GetDynamicType(), 254);
		EXPECT_EQ(FusedMethodCallData::GetStaticType(), 254);
		EXPECT_EQ(&fused.GetDeclaration(), &fusedDeclaration);

		// Each attribute reaches its own part.
		setKindsMember(fused, u"IsBlocking", true);
		EXPECT_TRUE(static_cast<const BlockingCommandData&>(fused.GetUsedData()).m_isBlocking);
		EXPECT_FALSE(fused.GetMethodData().m_exceptionGuarded);
		setKindsMember(fused, u"ExceptionGuarded", true);
		EXPECT_TRUE(fused.GetMethodData().m_exceptionGuarded);
		EXPECT_TRUE(kindsMember(fused, u"IsBlocking"));

		// A copy is equal, hashes alike and owns its used data.
		const sys::Pointer<BaseCommandData> copy = fused.Clone();
		EXPECT_TRUE(copy->IsEqual(fused));
		EXPECT_EQ(copy->Hash(), fused.Hash());
		auto& copied = static_cast<FusedMethodCallData&>(*copy);
		EXPECT_NE(&copied.GetUsedData(), &fused.GetUsedData());
		static_cast<BlockingCommandData&>(copied.GetUsedData()).m_isBlocking = false;
		EXPECT_TRUE(kindsMember(fused, u"IsBlocking"));
		EXPECT_FALSE(copy->IsEqual(fused));
		EXPECT_NE(copy->Hash(), fused.Hash());

		// The guard flag alone makes two records differ.
		FusedMethodCallData unguarded(fused);
		unguarded.GetMethodData().m_exceptionGuarded = false;
		EXPECT_FALSE(unguarded.IsEqual(fused));

		// In place: a copy destroyed through its own destructor.
		alignas(FusedMethodCallData) unsigned char buffer[sizeof(FusedMethodCallData)];
		ASSERT_EQ(fused.SizeOf(), sizeof(FusedMethodCallData));
		BaseCommandData& placed = fused.Emplace(buffer);
		EXPECT_TRUE(placed.IsEqual(fused));
		placed.GetDestructor()(buffer);

		// Fused against plain call data, both ways.
		MethodCallData plain{};
		plain.m_exceptionGuarded = true;
		EXPECT_FALSE(fused.IsEqual(plain));
		EXPECT_FALSE(plain.IsEqual(fused));
	}

	TEST_F(CommandDataKindsTest, HashCombinesThePartsHashes)
	{
		const CommandDataDeclaration& blocking = CommandDataRegistry::GetDeclaration(u"BlockingData");
		FusedMethodCallData fused(blocking.CreateData(), CommandDataRegistry::GetFusedDeclaration(blocking));
		const auto fnv = [](std::uint64_t word)
		{
			std::uint64_t hash = 0xCBF29CE484222325ull;
			for (int i = 0; i < 8; ++i)
				hash = (hash ^ ((word >> (8 * i)) & 0xFF)) * 0x100000001B3ull;
			return hash;
		};
		const std::uint64_t seed = fnv(fused.GetMethodData().Hash()) + 0x9E3779B9ull;
		const std::uint64_t expected = seed ^ (fnv(fused.GetUsedData().Hash()) + 0x9E3779B9ull + (seed << 6) + (seed >> 2));
		EXPECT_EQ(fused.Hash(), expected);
	}

	TEST(ScriptClassEnums, UnapplyModeIsRegisteredWithItsValues)
	{
		registerScriptClassEnums();
		const std::uint8_t type = core::EnumHelper<VariableUnapplyMode>::GetStaticType();
		const sys::WStringView names[] = {u"None", u"Restore", u"Set"};
		for (std::int32_t value = 0; value < 3; ++value)
		{
			const core::Enum found = core::EnumRegistry::GetEnumValue(type, names[value]);
			EXPECT_EQ(found.ToInt(), value);
			EXPECT_EQ(core::EnumRegistry::GetEnumValueName(found), names[value]);
		}
	}
}
