#include "engine/Core/TypeId.h"
#include "engine/Event/Integration/Trigger.h"
#include "engine/Event/Model/Declaration.h"
#include "engine/Event/Model/InstanceEntries.h"
#include "sdk/System/Exception.h"
#include "sdk/System/SharedPtr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace vl::event
{
	namespace
	{
		class SizedTriggerEntry final : public BaseTriggerEntry
		{
		public:
			explicit SizedTriggerEntry(Declaration declaration) : BaseTriggerEntry(std::move(declaration), {7, 0}, false) {}

			bool CanAdd(const UnitContext&) const override { return false; }
			void CheckIsValidAt(ValidityContext&) const override {}
		};

		sys::SharedPtr<SizedTriggerEntry> makeTriggerWithOutputs(std::vector<core::VariableType> types)
		{
			Declaration::Returns outputs;
			for (const core::VariableType type : types)
				outputs.EmplaceBack(u"value", core::TypeId(type), false);
			return sys::SharedPtr<SizedTriggerEntry>(new SizedTriggerEntry(Declaration::CreateNonConst(u"OnTriggerTest", {}, std::move(outputs))));
		}
	}

	TEST(TriggerTest, InputSizeSumsTheOutputsOnTheStack)
	{
		using core::VariableType;
		EXPECT_EQ(makeTriggerWithOutputs({VariableType::Bool, VariableType::Int, VariableType::Float})->GetInputSize(), 12u);
		EXPECT_EQ(makeTriggerWithOutputs({})->GetInputSize(), 0u);
		// A string travels as an 8-byte value, a byte widened to 4.
		EXPECT_EQ(makeTriggerWithOutputs({VariableType::String, VariableType::Byte})->GetInputSize(), 12u);

		// 32 eight-byte values are 256 bytes: one more than the size byte holds.
		EXPECT_EQ(makeTriggerWithOutputs(std::vector<core::VariableType>(31, VariableType::String))->GetInputSize(), 248u);
		EXPECT_THROW(makeTriggerWithOutputs(std::vector<core::VariableType>(32, VariableType::String)), VLRuntimeError);
	}

	TEST(TriggerTest, TriggerTypesAreNumberedPerOwner)
	{
		EXPECT_EQ(Trigger::AddTriggerType(7), 0u);
		EXPECT_EQ(Trigger::AddTriggerType(7), 1u);
		EXPECT_EQ(Trigger::AddTriggerType(3), 0u);
		EXPECT_EQ(Trigger::AddTriggerType(7), 2u);

		// The 256 numbers of one owner are used up, then refused instead of starting at 0 again.
		for (unsigned number = 0; number < 256; ++number)
			ASSERT_EQ(Trigger::AddTriggerType(201), number);
		EXPECT_THROW(Trigger::AddTriggerType(201), VLRuntimeError);
		EXPECT_EQ(Trigger::AddTriggerType(202), 0u);
	}

	TEST(TriggerTest, TriggerDataIsRegisteredOnceAndCopiesItsFlag)
	{
		using impl::TriggerCommandData;
		TriggerCommandData::Register();
		const CommandDataDeclaration& declaration = CommandDataRegistry::GetDeclaration(u"TriggerData");
		EXPECT_EQ(&declaration, &TriggerCommandData::GetStaticDeclaration());
		ASSERT_EQ(declaration.GetEntries().Size(), 1u);
		EXPECT_EQ(declaration.GetEntries()[0].GetName(), sys::WStringView(u"HasFinalizer"));

		// A later registration for the same declaration keeps the first functions.
		CommandDataRegistry::RegisterData(
			declaration,
			[]
			{
				auto data = std::make_unique<TriggerCommandData>();
				data->m_hasFinalizer = true;
				return sys::Pointer<BaseCommandData>(data.release());
			},
			[](const CommandDataDeclaration&, void*) -> BaseCommandData& { throw VLRuntimeError("replaced emplacement"); });
		TriggerCommandData::Register();

		const sys::Pointer<BaseCommandData> created = CommandDataRegistry::CreateData(declaration);
		ASSERT_EQ(created->GetDynamicType(), TriggerCommandData::GetStaticType());
		EXPECT_FALSE(static_cast<const TriggerCommandData&>(*created).m_hasFinalizer);

		alignas(TriggerCommandData) unsigned char buffer[sizeof(TriggerCommandData)];
		BaseCommandData& emplaced = CommandDataRegistry::EmplaceData(declaration, buffer);
		EXPECT_FALSE(static_cast<const TriggerCommandData&>(emplaced).m_hasFinalizer);
		emplaced.GetDestructor()(buffer);

		TriggerCommandData withFinalizer;
		withFinalizer.m_hasFinalizer = true;
		const sys::Pointer<BaseCommandData> copy = withFinalizer.Clone();
		EXPECT_TRUE(static_cast<const TriggerCommandData&>(*copy).m_hasFinalizer);
		EXPECT_TRUE(copy->IsEqual(withFinalizer));
		// The declared attribute reaches the flag through the base data.
		const BaseCommandData& base = withFinalizer;
		EXPECT_TRUE(*static_cast<const bool*>(declaration.GetEntries()[0].GetReference(base).GetData()));
		EXPECT_FALSE(copy->IsEqual(*created));
	}
}
