// Integration units: the object's life through the unit, the variable table
// that stands in while no object exists, and custom triggers fired through
// the unit. (Their records in the game's script state are shown with the
// script scene system.)

#include "tests/engine/Event/Model/ClassTestSupport.h"
#include "tests/engine/Event/Runtime/LinkedRecordTestSupport.h"

#include "engine/Core/Object.h"
#include "engine/Event/Binding/IntegrationUnit.h"
#include "engine/Event/Integration/EventGameSystem.h"
#include "engine/Event/Integration/EventSceneSystem.h"
#include "engine/Game/Game.h"
#include "engine/Game/GameRuntime.h"
#include "engine/Event/Model/CustomTrigger.h"
#include "engine/Event/Model/Instance.h"
#include "engine/Event/Model/Variable.h"
#include "engine/Event/Runtime/ExecutionState.h"
#include "engine/Event/Runtime/InstanceDeserializationContext.h"
#include "engine/Event/Runtime/RuntimeCustomTrigger.h"
#include "engine/Event/Runtime/RuntimeInstance.h"
#include "engine/Event/Runtime/StaticSectionID.h"
#include "engine/Game/SceneContext.h"
#include "sdk/System/Exception.h"
#include "tests/support/GameFillers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vl::event
{
	namespace
	{
		int g_unitTriggerRuns = 0;
		const void* g_unitTriggerObject = nullptr;

		bool unitTriggerEntry(ExecutionState* state, const void* const*)
		{
			++g_unitTriggerRuns;
			g_unitTriggerObject = state->pThis;
			return false;
		}

		std::int32_t unitInt(core::ConstVariableView view) { return *static_cast<const std::int32_t*>(view.GetData()); }

		// "Crate": Size (Int, exposed) and Weight (Float) at 0 and 4; custom
		// triggers Open ([Invokable]) and Close. "Barrel": Size (Float,
		// exposed) and Volume (Int, exposed), no linked form.
		class IntegrationUnitTest : public test::ClassWorld
		{
		protected:
			void SetUp() override
			{
				crate = &MakeClass(u"Crate");
				size = &AddClassVariable(*crate, u"Size", core::TypeId(core::VariableType::Int));
				size->SetIsExposed(true);
				weight = &AddClassVariable(*crate, u"Weight", core::TypeId(core::VariableType::Float));
				crateRuntime.m_variableSize = 8;
				crateRuntime.m_vVariables.reserve(2);
				crateRuntime.m_vVariables.emplace_back(core::Variable::FromValue(std::int32_t(5)), 0);
				crateRuntime.m_vVariables.emplace_back(core::Variable::FromValue(1.5f), 4);
				size->SetRuntime(&crateRuntime.m_vVariables[0]);
				weight->SetRuntime(&crateRuntime.m_vVariables[1]);
				crate->SetRuntime(crateRuntime);

				open = ReadTrigger({.nameLength = 4, .entryName = "UnitCrateOpen", .location = 1, .invokable = true});
				close = ReadTrigger({.nameLength = 5, .nameStart = 4, .entryName = "UnitCrateClose", .location = 2});
				open->Link(&unitTriggerEntry);
				crate->AddCustomTrigger(u"Open", false, false).SetRuntime(open.get());
				crate->AddCustomTrigger(u"Close", false, false).SetRuntime(close.get());

				barrel = &MakeClass(u"Barrel");
				AddClassVariable(*barrel, u"Size", core::TypeId(core::VariableType::Float)).SetIsExposed(true);
				AddClassVariable(*barrel, u"Volume", core::TypeId(core::VariableType::Int)).SetIsExposed(true);
				g_unitTriggerRuns = 0;

				// The scene system reaches the serializer through the game's script system.
				game::GameRuntime::Systems systems;
				for (unsigned i = 0; i <= EventGameSystem::GetStaticType(); ++i)
				{
					if (i == EventGameSystem::GetStaticType())
						systems.EmplaceBack(sys::makePointer<EventGameSystem>());
					else
						systems.EmplaceBack(sys::makePointer<vl::test::impl::FillerGameSystem>());
				}
				gameRuntime.SetSystems(std::move(systems));
				const game::GameContext gameContext(&baseContext, &gameRuntime);
				EventGameSystem::Get(gameRuntime).Init(gameContext);
				system.Init(game::SceneContext(gameContext, nullptr));
			}

			void TearDown() override
			{
				crate->ClearRuntime();
				test::ClassWorld::TearDown();
			}

			std::unique_ptr<RuntimeCustomTrigger> ReadTrigger(const vl::test::LinkedTriggerSpec& spec)
			{
				m_vBytes.push_back(vl::test::writtenLinkedRecord(false, [&](file::OutFileStream& out) { vl::test::writeLinkedTrigger(out, spec); }));
				file::InFileStream stream(m_vBytes.back(), false);
				InstanceDeserializationContext reader(stream, m_names.pool);
				return std::make_unique<RuntimeCustomTrigger>(reader, m_section);
			}

			Instance* crate = nullptr;
			Instance* barrel = nullptr;
			Variable* size = nullptr;
			Variable* weight = nullptr;
			RuntimeInstance crateRuntime;
			std::unique_ptr<RuntimeCustomTrigger> open;
			std::unique_ptr<RuntimeCustomTrigger> close;
			core::BaseContext baseContext;
			game::Game unitGame{u"UnitGame"};
			game::GameRuntime gameRuntime{unitGame};
			EventSceneSystem system;
			int ownerData = 0;
			core::Object owner{&ownerData, core::TypeId()};

		private:
			vl::test::LinkedRecordPool m_names{u"OpenClose"};
			const StaticSectionID m_section{4, u"Game"};
			std::vector<std::string> m_vBytes;
		};
	}

	TEST_F(IntegrationUnitTest, InitRegistersTheObjectAndReplacesAnOldOne)
	{
		IntegrationUnit unit;
		unit.SetInstance(*crate);
		EXPECT_FALSE(unit.Run(0.5f));
		unit.Finalize();
		EXPECT_FALSE(unit.IsInitialized());

		unit.Init(u"Crate", u"crate-1", owner, system, true);
		ASSERT_TRUE(unit.IsInitialized());
		EXPECT_TRUE(unit.Run(0.5f));
		EXPECT_EQ(unit.GetSystem(), &system);

		// A second Init replaces the object under the new key.
		unit.Init(u"Crate", u"crate-2", owner, system, false);
		EXPECT_TRUE(unit.IsInitialized());
		EXPECT_EQ(unit.GetKey(), sys::WStringView(u"crate-2"));

		// A unit without key lives as well.
		IntegrationUnit quiet;
		quiet.SetInstance(*crate);
		quiet.Init(u"Quiet", u"", owner, system, true);
		EXPECT_TRUE(quiet.IsInitialized());
		quiet.UnInit();
		EXPECT_FALSE(quiet.IsInitialized());
		EXPECT_EQ(quiet.GetName(), sys::WStringView(u"Quiet"));

		unit.UnInit();
		EXPECT_FALSE(unit.IsInitialized());
		EXPECT_EQ(unit.GetKey(), sys::WStringView(u"crate-2"));
	}

	TEST_F(IntegrationUnitTest, CopiesAndAssignmentsNeverLeaveARegisteredDeletedObject)
	{
		IntegrationUnit configured;
		configured.SetInstance(*crate);
		configured.AddVariable(*size);
		configured.Init(u"Crate", u"crate-3", owner, system, true);

		// A copy has the table and the system but neither object nor key.
		const IntegrationUnit copy(configured);
		EXPECT_FALSE(copy.IsInitialized());
		EXPECT_TRUE(copy.HasVariable(u"Size"));
		EXPECT_TRUE(copy.GetKey().IsEmpty());
		EXPECT_EQ(copy.GetSystem(), &system);

		// Assigning onto the initialised unit unregisters its object first.
		IntegrationUnit other;
		other.SetInstance(*crate);
		configured = other;
		EXPECT_FALSE(configured.IsInitialized());
		// Assigning a unit that was never configured leaves no table, names or system behind.
		IntegrationUnit named;
		named.SetInstance(*crate);
		named.AddVariable(*size);
		named.Init(u"Crate", u"crate-6", owner, system, true);
		const IntegrationUnit blank;
		named = blank;
		EXPECT_FALSE(named.IsInitialized());
		EXPECT_EQ(named.GetNumVariables(), 0u);
		EXPECT_TRUE(named.GetName().IsEmpty());
		EXPECT_TRUE(named.GetKey().IsEmpty());
		EXPECT_EQ(named.GetSystem(), nullptr);

		// A copy-assigned unit takes the key too.
		IntegrationUnit keyed;
		keyed.SetInstance(*crate);
		keyed.Init(u"Crate", u"crate-4", owner, system, true);
		keyed.UnInit();
		IntegrationUnit assigned;
		assigned = keyed;
		EXPECT_EQ(assigned.GetKey(), sys::WStringView(u"crate-4"));

		// Moving onto an initialised unit unregisters its object as well.
		IntegrationUnit moved;
		moved.SetInstance(*crate);
		moved.Init(u"Crate", u"crate-5", owner, system, true);
		moved = IntegrationUnit(copy);
		EXPECT_FALSE(moved.IsInitialized());
	}

	TEST_F(IntegrationUnitTest, TableStandsInForTheObjectAndFollowsTheClass)
	{
		IntegrationUnit unit;
		unit.SetInstance(*crate);
		// Only the exposed Size is a default variable of Crate.
		EXPECT_EQ(unit.GetNumVariables(), 1u);
		EXPECT_EQ(unitInt(unit.GetVariable(*size)), 0);
		EXPECT_THROW((void)unit.GetVariable(*weight), std::out_of_range);

		// Before Init: SetVariable changes the table.
		unit.SetVariable(*size, core::Variable::FromValue(std::int32_t(7)));
		unit.SetVariable(*weight, core::Variable::FromValue(2.5f));
		EXPECT_EQ(unitInt(unit.GetVariable(*size)), 7);
		EXPECT_EQ(unit.GetNumVariables(), 2u);

		// After Init: it changes the object, the table keeps its value.
		unit.Init(u"Crate", u"", owner, system, false);
		unit.SetVariable(*size, core::Variable::FromValue(std::int32_t(9)));
		EXPECT_EQ(unitInt(unit.GetVariable(*size)), 9);
		unit.UnInit();
		EXPECT_EQ(unitInt(unit.GetVariable(*size)), 7);

		// The same class leaves the table alone; another converts, drops and adds.
		unit.AddVariable(u"Gone", core::Variable::FromValue(std::int32_t(1)));
		unit.SetInstance(*crate);
		EXPECT_TRUE(unit.HasVariable(u"Gone"));
		unit.SetInstance(*barrel);
		EXPECT_EQ(unit.GetNumVariables(), 2u);
		EXPECT_FALSE(unit.HasVariable(u"Gone"));
		EXPECT_FALSE(unit.HasVariable(u"Weight"));
		const Variable& barrelSize = *barrel->GetVariable(u"Size");
		EXPECT_EQ(unit.GetVariable(barrelSize).GetTypeId(), core::TypeId(core::VariableType::Float));
		EXPECT_EQ(*static_cast<const float*>(unit.GetVariable(barrelSize).GetData()), 7.0f);
		EXPECT_TRUE(unit.HasVariable(u"Volume"));
	}

	TEST_F(IntegrationUnitTest, FireCustomRunsOnlyInvokableTriggers)
	{
		IntegrationUnit unit;
		unit.SetInstance(*crate);
		unit.Init(u"Crate", u"", owner, system, false);
		ASSERT_EQ(unit.GetCustomTriggerRuntime(u"Open"), open.get());
		EXPECT_EQ(unit.GetCustomTriggerRuntime(u"Shut"), nullptr);
		EXPECT_EQ(unit.GetVariableRuntime(u"Weight"), &crateRuntime.m_vVariables[1]);
		EXPECT_EQ(unit.GetVariableRuntime(u"Depth"), nullptr);

		unit.FireCustom(*unit.GetCustomTriggerRuntime(u"Open"));
		EXPECT_EQ(g_unitTriggerRuns, 1);
		EXPECT_EQ(g_unitTriggerObject, unit.TryGetObject());
		try
		{
			unit.FireCustom(*unit.GetCustomTriggerRuntime(u"Close"));
			ADD_FAILURE() << "a trigger not marked [Invokable] ran";
		}
		catch (const VLRuntimeError& error)
		{
			EXPECT_STREQ(error.what(), "Cannot dynamically invoke custom-trigger 'Close' as it is not marked [Invokable].");
		}
		EXPECT_EQ(g_unitTriggerRuns, 1);
	}
}
