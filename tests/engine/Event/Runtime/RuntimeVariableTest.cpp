#include "engine/Core/NativeType.h"
#include "engine/Core/Object.h"
#include "engine/Core/String.h"
#include "engine/Event/Runtime/InstanceDeserializationContext.h"
#include "engine/Event/Runtime/Interpreter.h"
#include "engine/Event/Runtime/RuntimeCustomTrigger.h"
#include "engine/Event/Runtime/RuntimeInstance.h"
#include "engine/Event/Runtime/RuntimeInstanceObject.h"
#include "engine/Event/Runtime/RuntimeVariable.h"
#include "engine/Event/Runtime/StaticSectionData.h"
#include "engine/Event/Runtime/StaticSectionID.h"
#include "engine/Event/Runtime/StaticSectionObject.h"
#include "engine/Game/SceneContext.h"
#include "sdk/System/Exception.h"
#include "tests/engine/Event/Runtime/LinkedRecordTestSupport.h"
#include "tests/engine/Event/Runtime/RuntimeTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace vl::event
{
	namespace
	{
		// Variable data of the derived test class: an Int of the base class at
		// 0, a delegate slot at 8 and a String of the derived class at 24.
		constexpr std::uint32_t memberTestIntOffset = 0;
		constexpr std::uint32_t memberTestDelegateOffset = 8;
		constexpr std::uint32_t memberTestStringOffset = 24;
		constexpr std::uint32_t memberTestVariableSize = 56;
		const char16_t memberTestLongText[] = u"a text long enough to live on the heap of the string";

		// Stand-ins for the constructor and destructor code that linking
		// generates: they bring the slots to life and end them.
		bool memberTestConstruct(ExecutionState* state)
		{
			char* data = static_cast<RuntimeInstanceObject*>(state->pThis)->GetVariableData();
			const std::int32_t value = 9;
			std::memcpy(data + memberTestIntOffset, &value, 4);
			new (data + memberTestDelegateOffset) DelegateSlot();
			new (data + memberTestStringOffset) core::String(memberTestLongText);
			test::finishStandInEntry(state);
			return false;
		}
		bool memberTestDestroy(ExecutionState* state)
		{
			char* data = static_cast<RuntimeInstanceObject*>(state->pThis)->GetVariableData();
			std::destroy_at(reinterpret_cast<DelegateSlot*>(data + memberTestDelegateOffset));
			std::destroy_at(reinterpret_cast<core::String*>(data + memberTestStringOffset));
			test::finishStandInEntry(state);
			return false;
		}
		bool memberTestFinishes(ExecutionState* state)
		{
			test::finishStandInEntry(state);
			return false;
		}

		std::vector<std::uint32_t> g_memberTestInterrupted;
		bool memberTestInterruptSlot0(ExecutionState* state)
		{
			g_memberTestInterrupted.push_back(0);
			test::finishStandInEntry(state);
			return false;
		}
		bool memberTestInterruptSlot1(ExecutionState* state)
		{
			g_memberTestInterrupted.push_back(1);
			test::finishStandInEntry(state);
			return false;
		}

		std::int32_t memberTestInt(core::ConstVariableView view)
		{
			std::int32_t value;
			std::memcpy(&value, view.GetDataPointer(), 4);
			return value;
		}

		class RuntimeMemberTest : public ::testing::Test
		{
		protected:
			RuntimeMemberTest()
			{
				base.m_vVariables.emplace_back(core::Variable::FromValue(std::int32_t(5)), memberTestIntOffset);
				base.m_vDelegates.emplace_back(ThisLocation{56 + memberTestDelegateOffset});
				derived.m_pBase = &base;
				derived.m_variableSize = memberTestVariableSize;
				derived.m_vConstructors = {&memberTestConstruct};
				derived.m_pDestructor = &memberTestDestroy;
				derived.m_ownerType = core::TypeId(core::VariableType::Object, 3);
				derived.m_vVariables.emplace_back(core::Variable::FromValue(core::String(u"hi")), memberTestStringOffset);
			}

			const RuntimeInstanceVariable& IntVariable() const { return base.m_vVariables[0]; }
			const RuntimeInstanceVariable& StringVariable() const { return derived.m_vVariables[0]; }

			RuntimeInstance base;
			RuntimeInstance derived;
			game::SceneContext context;
			int ownerData = 0;
			core::Object owner{&ownerData, core::TypeId()};
		};
	}

	TEST_F(RuntimeMemberTest, ObjectVariablesReadWriteAndResetThroughTheClassChain)
	{
		RuntimeInstanceObject::Pointer object = RuntimeInstanceObject::CreateObject(derived, owner, context, std::uint8_t(0));

		EXPECT_EQ(memberTestInt(std::as_const(*object).GetVariable(IntVariable())), 9);
		EXPECT_EQ(object->GetVariable(StringVariable()).GetTypeId(), core::NativeType<core::String>::GetTypeId());
		EXPECT_EQ(static_cast<const core::String*>(object->GetVariable(StringVariable()).GetDataPointer())->ToView(), sys::WStringView(memberTestLongText));

		object->SetVariable(IntVariable(), core::Variable::FromValue(std::int32_t(-3)));
		EXPECT_EQ(memberTestInt(object->GetVariable(IntVariable())), -3);

		// A value of another type would be misread as the slot's type.
		EXPECT_THROW(object->SetVariable(IntVariable(), core::Variable::FromValue(core::String(u"no"))), VLRuntimeError);
		EXPECT_EQ(memberTestInt(object->GetVariable(IntVariable())), -3);

		// The heap text is released by the assignment (ASan would report it otherwise).
		object->ResetVariables();
		EXPECT_EQ(memberTestInt(object->GetVariable(IntVariable())), 5);
		EXPECT_EQ(static_cast<const core::String*>(object->GetVariable(StringVariable()).GetDataPointer())->ToView(), sys::WStringView(u"hi"));

		object->SetVariable(IntVariable(), core::Variable::FromValue(std::int32_t(8)));
		object->ResetVariable(IntVariable());
		EXPECT_EQ(memberTestInt(object->GetVariable(IntVariable())), 5);

		const core::ConstVariableView ownerView = object->GetOwnerView();
		EXPECT_EQ(ownerView.GetTypeId(), derived.GetOwnerTypeId());
		EXPECT_EQ(*static_cast<void* const*>(ownerView.GetDataPointer()), &ownerData);
	}

	TEST_F(RuntimeMemberTest, ObjectDelegatesLieAtTheirOffsetAndResetToEmpty)
	{
		RuntimeInstanceObject::Pointer object = RuntimeInstanceObject::CreateObject(derived, owner, context, std::uint8_t(0));
		DelegateSlot& slot = object->GetDelegate(base.m_vDelegates[0]);
		EXPECT_EQ(reinterpret_cast<char*>(&slot), object->GetVariableData() + memberTestDelegateOffset);
		EXPECT_TRUE(slot.Insert(DelegateEntry{&ownerData, &memberTestFinishes}));
		EXPECT_TRUE(slot.Insert(DelegateEntry{object.Get(), &memberTestFinishes}));
		EXPECT_EQ(std::as_const(*object).GetDelegate(base.m_vDelegates[0]).Size(), 2);

		object->ResetDelegates();
		EXPECT_TRUE(slot.IsEmpty());
		slot.Insert(DelegateEntry{&ownerData, &memberTestFinishes});
		object->ResetDelegate(base.m_vDelegates[0]);
		EXPECT_TRUE(slot.IsEmpty());
	}

	TEST(RuntimeSectionMemberTest, GlobalsResolveThroughTheSectionTable)
	{
		constexpr std::uint32_t index = 3;
		StaticSectionData definition(index, u"Game");
		definition.m_staticMemorySize = 24;
		definition.m_staticYieldSlots = 2;
		game::SceneContext context;
		// Outlives the section, whose frames are interrupted when it goes.
		test::StandInResumePoints points;
		if (g_interpreter.GetStaticSections().Size() <= index)
			g_interpreter.ResizeStaticSections(index + 1);

		StaticSectionObject::Pointer section = StaticSectionObject::CreateSection(definition, context);
		new (section->GetMemory() + 8) DelegateSlot();
		g_interpreter.SetStaticSection(*section);

		const RuntimeStaticVariable variable(core::Variable::FromValue(std::int32_t(11)), index, 64, u"Game.Score");
		definition.AddSerializableVariable(variable);
		ASSERT_EQ(definition.GetSerializableVariables().size(), 1u);
		EXPECT_EQ(definition.GetSerializableVariables().at(sys::WStringView(u"Game.Score")), &variable);
		// The record follows its section's identity, whose index linking settles.
		StaticSectionID sectionID(index + 1, u"Game");
		const RuntimeStaticDelegate delegate(sectionID, 72, u"Game.Changed");
		sectionID.SetIndex(index);
		StaticSectionObject::ResetGlobalVariable(variable);
		EXPECT_EQ(memberTestInt(StaticSectionObject::GetGlobalVariable(variable)), 11);
		StaticSectionObject::SetGlobalVariable(variable, core::Variable::FromValue(std::int32_t(12)));
		EXPECT_EQ(memberTestInt(section->GetVariable(variable)), 12);
		EXPECT_EQ(section->GetVariable(variable).GetDataPointer(), section->GetMemory());

		DelegateSlot& slot = StaticSectionObject::GetGlobalDelegate(delegate);
		EXPECT_EQ(&slot, &section->GetDelegate(delegate));
		slot.Insert(DelegateEntry{nullptr, &memberTestFinishes});
		StaticSectionObject::ResetGlobalDelegate(delegate);
		EXPECT_TRUE(slot.IsEmpty());

		// Only a static trigger interrupts a frame of its section.
		const CodeEntry resumes[] = {points.Add(&memberTestFinishes, &memberTestInterruptSlot0),
			points.Add(&memberTestFinishes, &memberTestInterruptSlot1)};
		LargeYieldStateStorage& frames = section->GetFrameStorage();
		for (std::uint32_t slotIndex = 0; slotIndex < 2; slotIndex++)
		{
			YieldState& state = frames.StoreNewFrame(slotIndex, g_interpreter.AquireYieldStack());
			state.stack.Push<std::uint64_t>(0);
			state.pFrame = state.pEntryFrame = state.stack.GetPosition();
			state.pResume = resumes[slotIndex];
		}
		// An instance trigger holds an object slot, no place in a section.
		vl::test::LinkedRecordPool names(u"Tick");
		const auto readTrigger = [&](const vl::test::LinkedTriggerSpec& spec, std::string& bytes)
		{
			bytes = vl::test::writtenLinkedRecord(false, [&](file::OutFileStream& out) { vl::test::writeLinkedTrigger(out, spec); });
			file::InFileStream stream(bytes, false);
			InstanceDeserializationContext reader(stream, names.pool);
			return RuntimeCustomTrigger(reader, definition.GetID());
		};
		std::string objectBytes;
		std::string staticBytes;
		const RuntimeCustomTrigger objectTrigger =
			readTrigger({.nameLength = 4, .entryName = "MemberTestObjectTick", .location = 1}, objectBytes);
		const RuntimeCustomTrigger staticTrigger = readTrigger(
			{.isStatic = true, .nameLength = 4, .entryName = "MemberTestStaticTick", .symbol = u"Game.Tick", .location = 1}, staticBytes);
		g_memberTestInterrupted.clear();
		StaticSectionObject::InterruptCustomTrigger(objectTrigger);
		EXPECT_TRUE(g_memberTestInterrupted.empty());
		StaticSectionObject::InterruptCustomTrigger(staticTrigger);
		EXPECT_EQ(g_memberTestInterrupted, std::vector<std::uint32_t>{1});
		EXPECT_FALSE(frames.IsActive(1));
		EXPECT_TRUE(frames.IsActive(0));

		g_interpreter.RemoveStaticSection(index);
		std::destroy_at(reinterpret_cast<DelegateSlot*>(section->GetMemory() + 8));
	}
}
