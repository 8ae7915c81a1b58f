#include "engine/Core/Object.h"
#include "engine/Event/Runtime/Interpreter.h"
#include "engine/Event/Runtime/RuntimeInstance.h"
#include "engine/Event/Runtime/RuntimeInstanceObject.h"
#include "engine/Event/Runtime/StaticSectionData.h"
#include "engine/Event/Runtime/StaticSectionObject.h"
#include "engine/Game/SceneContext.h"
#include "tests/engine/Event/Runtime/RuntimeTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace vl::event
{
	namespace
	{
		std::vector<std::string> g_objectTestCalls;

		bool objectTestConstruct(ExecutionState* state)
		{
			g_objectTestCalls.push_back("construct");
			// The constructor writes the first variable.
			auto* object = static_cast<RuntimeInstanceObject*>(state->pThis);
			const std::int32_t value = 42;
			std::memcpy(object->GetVariableData(), &value, 4);
			test::finishStandInEntry(state);
			return false;
		}
		bool objectTestRecord(ExecutionState* state)
		{
			g_objectTestCalls.push_back("entry");
			test::finishStandInEntry(state);
			return false;
		}
		bool objectTestFails(ExecutionState* state)
		{
			g_objectTestCalls.push_back("fails");
			test::throwStandInScriptError(state, "script mistake");
		}
		bool objectTestWaits(ExecutionState*) { return true; }
		bool objectTestInterrupt(ExecutionState* state)
		{
			g_objectTestCalls.push_back("interrupt " + std::to_string(state->pFrame - state->pStack->GetPosition()));
			test::finishStandInEntry(state);
			return false;
		}

		template <class Storage, class Slot>
		void objectTestSuspend(Storage& storage, Slot slot, CodeEntry resume, void* object)
		{
			YieldState& state = storage.StoreNewFrame(slot, g_interpreter.AquireYieldStack());
			state.stack.Push<std::uint64_t>(0);
			state.pFrame = state.pEntryFrame = state.stack.GetPosition();
			state.pResume = resume;
			state.pThis = object;
		}

		class RuntimeObjectTest : public ::testing::Test
		{
		protected:
			void SetUp() override { g_objectTestCalls.clear(); }

			game::SceneContext context;
			int ownerData = 0;
			core::Object owner{&ownerData, core::TypeId()};
			test::StandInResumePoints points;
			vl::test::LogCapture log;
		};
	}

	TEST_F(RuntimeObjectTest, FixedPartsAndHeaderWord)
	{
		EXPECT_EQ(RuntimeInstanceObject::GetContextOffset(), 8u);
		EXPECT_EQ(RuntimeInstanceObject::GetOwnerOffset(), 40u);
		EXPECT_EQ(sizeof(RuntimeInstanceObject), 56u);
		EXPECT_EQ(sizeof(StaticSectionObject), 64u);
		EXPECT_EQ(StaticSectionObject::GetContextOffset(), 8u);

		RuntimeInstance plain;
		plain.m_variableSize = 4;
		plain.m_vConstructors = {&objectTestConstruct};
		{
			RuntimeInstanceObject::Pointer object = RuntimeInstanceObject::CreateObject(plain, owner, context, std::uint8_t(0));
			EXPECT_FALSE(object->HasVTable());
			EXPECT_EQ(object->GetOwner(), &ownerData);
			EXPECT_EQ(&object->GetContext(), &context);
			std::int32_t value;
			std::memcpy(&value, object->GetVariableData(), 4);
			EXPECT_EQ(value, 42);
			EXPECT_EQ(object->GetVariableData(), reinterpret_cast<char*>(object.Get()) + 56);
		}

		// Type information: the path from the root class: 7, then 3.
		const std::uint8_t own[] = {2, 7, 3};
		const std::uint8_t copy[] = {2, 7, 3};
		const std::uint8_t root[] = {1, 7};
		const std::uint8_t other[] = {1, 3};
		void* table[] = {const_cast<std::uint8_t*>(own), nullptr};
		RuntimeInstance virtualClass;
		virtualClass.m_ppVTable = &table[1];
		RuntimeInstanceObject::Pointer object = RuntimeInstanceObject::CreateObject(virtualClass, owner, context, CodeEntry());
		ASSERT_TRUE(object->HasVTable());
		void* header;
		std::memcpy(&header, reinterpret_cast<char*>(object.Get()) - 8, 8);
		EXPECT_EQ(header, &table[1]);
		EXPECT_TRUE(object->IsChildOf(own));
		EXPECT_FALSE(object->IsChildOf(copy)) << "an equal path of another class table is not a base";
		EXPECT_TRUE(object->IsChildOf(root));
		EXPECT_FALSE(object->IsChildOf(other));
		EXPECT_TRUE(g_objectTestCalls == std::vector<std::string>{"construct"});
	}

	TEST_F(RuntimeObjectTest, FailingScriptCodeLeaksNothing)
	{
		RuntimeInstance failing;
		failing.m_variableSize = 16;
		failing.m_maxYieldingFrames = 2;
		EXPECT_THROW(RuntimeInstanceObject::CreateObject(failing, owner, context, &objectTestFails), RuntimeException);

		failing.m_pDestructor = &objectTestFails;
		failing.m_pCleanup = &objectTestRecord;
		{
			RuntimeInstanceObject::Pointer object = RuntimeInstanceObject::CreateObject(failing, owner, context, CodeEntry());
			objectTestSuspend(object->GetFrameStorage(), std::uint8_t(1), points.Add(&objectTestWaits, &objectTestInterrupt), object.Get());
			EXPECT_TRUE(object->IsTriggerActive(1));
			object->Finalize();
			EXPECT_FALSE(object->IsTriggerActive(1));
		}
		EXPECT_EQ(g_objectTestCalls, (std::vector<std::string>{"fails", "interrupt 0", "entry", "fails"}));
		EXPECT_EQ(log.Messages("EVENT"),
			(std::vector<std::string>{"Error: Exception while invoking entry for object '<UNKNOWN>': script mistake"}));
	}

	TEST_F(RuntimeObjectTest, SectionsCountTheirLiveObjects)
	{
		StaticSectionData empty(0, u"Empty");
		EXPECT_FALSE(empty.IsNeeded());

		// Static trigger handlers join the list of their trigger type, in order.
		empty.ResizeStaticTriggers(2);
		empty.AddStaticTrigger(1, &objectTestRecord);
		empty.AddStaticTrigger(1, &objectTestFails);
		EXPECT_TRUE(empty.GetStaticTriggers()[0].IsEmpty());
		EXPECT_EQ(empty.GetStaticTriggers()[1], (sys::Vector<CodeEntry, std::uint32_t>{&objectTestRecord, &objectTestFails}));
		EXPECT_THROW(empty.AddStaticTrigger(2, &objectTestRecord), std::out_of_range);

		StaticSectionData data(3, u"Block");
		data.m_staticMemorySize = 8;
		data.m_staticYieldSlots = 2;
		data.m_pConstruct = &objectTestFails;
		EXPECT_THROW(StaticSectionObject::CreateSection(data, context), RuntimeException);
		EXPECT_EQ(data.m_liveSections, 0u);

		data.m_pConstruct = &objectTestRecord;
		data.m_pDestroy = &objectTestRecord;
		g_objectTestCalls.clear();
		{
			StaticSectionObject::Pointer section = StaticSectionObject::CreateSection(data, context);
			EXPECT_EQ(data.m_liveSections, 1u);
			const CodeEntry waits = points.Add(&objectTestWaits, &objectTestInterrupt);
			objectTestSuspend(section->GetFrameStorage(), 0u, waits, section.Get());
			objectTestSuspend(section->GetFrameStorage(), 1u, waits, section.Get());
			const std::uint32_t count = g_interpreter.GetStaticSections().Size();
			g_interpreter.ResizeStaticSections(4);
			g_interpreter.SetStaticSection(*section);
			EXPECT_EQ(&g_interpreter.GetStaticFrameStorage(3), &section->GetFrameStorage());
			g_interpreter.RemoveStaticSection(3);
			g_interpreter.ResizeStaticSections(count);
		}
		EXPECT_EQ(data.m_liveSections, 0u);
		EXPECT_EQ(g_objectTestCalls, (std::vector<std::string>{"entry", "entry", "interrupt 0", "interrupt 0"}));
	}
}
