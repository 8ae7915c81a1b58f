#include "engine/Event/BytecodeBindEntry.h"
#include "engine/Game/GameContext.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vl::event
{
	namespace
	{
		float scaled(float value, std::int32_t factor) { return value * float(factor); }
		float leftTime(DeltaTimeStep dt, float offset) { return dt + offset; }

		// Stands in for a game system: found through the game context.
		struct Counter
		{
			static Counter* s_pInstance;
			static Counter* GetSafe(const game::GameContext& context) { return context ? s_pInstance : nullptr; }

			void Add(std::int32_t amount) { total += amount; }
			std::int32_t Get() const { return total; }
			std::int32_t total = 0;
		};
		Counter* Counter::s_pInstance = nullptr;

		core::Variable invoke(const RegistryEntry& entry, const BindCallState& state, std::initializer_list<core::ConstVariableView> inputs)
		{
			const auto& bind = static_cast<const BaseBindRegistryEntry&>(entry);
			return bind.Invoke(state, {inputs.begin(), std::uint8_t(inputs.size())});
		}
	}

	TEST(BytecodeBindEntryTest, FreeFunctionsTakeInputsOrDeclaredDefaults)
	{
		const sys::SharedPtr<RegistryEntry> entry = makeBindEntry<true>(&scaled, u"result Scale(value, factor=3)");
		EXPECT_EQ(entry->GetTargetType(), TargetType::Const);
		EXPECT_EQ(entry->GetIntrinsicType(), IntrinsicType::Bind);
		EXPECT_EQ(entry->GetWatchedAttributeSlot(), 255u);
		const Declaration& declaration = entry->GetDeclaration();
		EXPECT_EQ(declaration.GetName(), sys::WStringView(u"Scale"));
		ASSERT_EQ(declaration.GetAttributes().Size(), 2u);
		EXPECT_EQ(declaration.GetAttributes()[0].GetTypeId(), core::TypeId(core::VariableType::Float));
		EXPECT_EQ(declaration.GetAttributes()[1].GetTypeId(), core::TypeId(core::VariableType::Int));
		ASSERT_EQ(declaration.GetReturn().Size(), 1u);
		EXPECT_EQ(declaration.GetReturn()[0].GetName(), sys::WStringView(u"result"));

		const BindCallState state{game::GameContext::GetEmpty()};
		const core::Variable value = core::Variable::FromValue(2.5f);
		const core::Variable factor = core::Variable::FromValue(std::int32_t(4));
		EXPECT_EQ(invoke(*entry, state, {value, factor}), core::Variable::FromValue(10.0f));
		EXPECT_EQ(invoke(*entry, state, {value}), core::Variable::FromValue(7.5f));
		EXPECT_THROW(invoke(*entry, state, {factor, factor}), VLRuntimeError);
	}

	TEST(BytecodeBindEntryTest, DeltaTimeComesFromTheExecution)
	{
		const sys::SharedPtr<RegistryEntry> entry = makeBindEntry<true>(&leftTime, u"dt Left(offset)");
		ASSERT_EQ(entry->GetDeclaration().GetAttributes().Size(), 1u);
		EXPECT_EQ(entry->GetDeclaration().GetAttributes()[0].GetName(), sys::WStringView(u"offset"));
		const core::Variable offset = core::Variable::FromValue(0.5f);
		EXPECT_EQ(invoke(*entry, BindCallState{game::GameContext::GetEmpty(), 0.125f}, {offset}), core::Variable::FromValue(0.625f));
	}

	TEST(BytecodeBindEntryTest, MembersFindTheirOwnerThroughTheGameContext)
	{
		const sys::SharedPtr<RegistryEntry> add = makeBindEntry<false>(&Counter::Add, u"Add(amount=2)");
		const sys::SharedPtr<RegistryEntry> get = makeBindEntry<true>(&Counter::Get, u"total Get");
		EXPECT_EQ(add->GetTargetType(), TargetType::Default);
		EXPECT_EQ(add->GetDeclaration().GetInput().Size(), 1u);
		EXPECT_TRUE(get->GetDeclaration().IsConst());

		Counter counter;
		Counter::s_pInstance = &counter;
		// Any non-null pair makes a running game for the stand-in.
		const auto* fake = reinterpret_cast<const core::BaseContext*>(&counter);
		const game::GameContext running(fake, reinterpret_cast<const game::GameRuntime*>(&counter));
		invoke(*add, BindCallState{running}, {});
		EXPECT_EQ(invoke(*get, BindCallState{running}, {}), core::Variable::FromValue(std::int32_t(2)));
		EXPECT_THROW(invoke(*add, BindCallState{game::GameContext::GetEmpty()}, {}), VLRuntimeError);
		Counter::s_pInstance = nullptr;
	}
}
