#include "tests/engine/Event/Binding/LinkedUnitTestSupport.h"
#include "tests/engine/Event/Model/ClassTestSupport.h"
#include "tests/engine/Event/Runtime/LinkedRecordTestSupport.h"

#include "engine/Event/Binding/RuntimeDeclaration.h"
#include "engine/Event/Bytecode/StaticVariableOffset.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "engine/Event/Model/CustomTrigger.h"
#include "engine/Event/Model/Instance.h"
#include "engine/Event/Model/Method.h"
#include "engine/Event/Model/Variable.h"
#include "engine/Event/Runtime/RuntimeCustomTrigger.h"
#include "engine/Event/Runtime/RuntimeInstance.h"
#include "engine/Event/Runtime/RuntimeInstanceObject.h"
#include "engine/Event/Runtime/RuntimeMethod.h"
#include "engine/Event/Runtime/StaticSectionID.h"
#include "sdk/File/FileException.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vl::event
{
	namespace
	{
		void writeLinkedClassBody(file::OutFileStream& out, std::uint32_t commands)
		{
			vl::test::LinkedUnitSpec unit;
			unit.declarations = {{}};
			for (std::uint32_t i = 0; i < commands; ++i)
				unit.commands.push_back({.id = i});
			vl::test::writeLinkedUnit(out, unit);
		}

		// "Walker": a virtual Step in slot 0, Idle, the variables Speed and
		// static Count, the delegates OnHit and Bump (records in name order)
		// and the static delegate Hit,
		// the custom trigger Tick, trigger 3 in its unit and static trigger 7.
		vl::test::LinkedClassSpec walkerRecord()
		{
			return {.characters = u"WalkerStepIdleSpeedCountOnHitTickBump",
				.nameLength = 6,
				.typeName = u"Walker",
				.assetUID = 0xA1,
				.values = {5, 9},
				.methodTableSize = 1,
				.methods = {{.nameLength = 4, .nameStart = 6, .methodType = 1, .virtualSlot = 0}, {.nameLength = 4, .nameStart = 10}},
				.variables = {{.nameLength = 5, .nameStart = 14, .value = 0, .serializable = true, .offset = 0}},
				.statics = {{.nameLength = 5, .nameStart = 19, .value = 1, .offset = 64, .symbol = u"Walker.Count"}},
				.delegates = {{.nameLength = 4, .nameStart = 33, .offset = 16}, {.nameLength = 5, .nameStart = 24, .offset = 8, .argumentSize = 12}},
				.staticDelegates = {{.nameLength = 3, .nameStart = 26, .offset = 72, .symbol = u"Walker.Hit", .argumentSize = 4}},
				.instanceUnit = {.customTriggers = {{.nameLength = 4, .nameStart = 29, .entryName = "WalkerTick", .location = 1}},
					.bodyCommands = 2,
					.triggers = {{3, 0}},
					.customTriggerNodes = {1}},
				.staticUnit = {.bodyCommands = 1, .triggers = {{7, 0}}},
				.staticTriggerOffsets = {{u"Walker.Trigger7", 8}},
				.promotedStatics = {{u"Walker.Promoted0", 16}},
				.objectSize = 16};
		}

		// "Runner" derives from Walker: Step overrides, Stamina spawns, trigger 4.
		vl::test::LinkedClassSpec runnerRecord()
		{
			return {.characters = u"RunnerStepStamina",
				.nameLength = 6,
				.typeDepth = 1,
				.typeName = u"Runner",
				.assetUID = 0xB2,
				.values = {3},
				.methodTableSize = 1,
				.methods = {{.nameLength = 4, .nameStart = 6}},
				.variables = {{.nameLength = 7, .nameStart = 10, .offset = 8, .spawn = true}},
				.instanceUnit = {.bodyCommands = 1, .triggers = {{4, 0}}},
				.objectSize = 24};
		}

		class RuntimeInstanceTest : public test::ClassWorld
		{
		protected:
			void SetUp() override
			{
				walker = &MakeClass(u"Walker");
				walker->AddMethod(u"Step", false, MethodType::Virtual);
				walker->AddMethod(u"Idle", false, MethodType::Default);
				AddClassVariable(*walker, u"Speed", core::TypeId(core::VariableType::Int));
				AddClassVariable(*walker, u"Count", core::TypeId(core::VariableType::Int)).SetStatic(true);
				walker->AddDelegate(u"OnHit", false);
				walker->AddDelegate(u"Bump", false);
				walker->AddDelegate(u"Hit", true);
				walker->AddCustomTrigger(u"Tick", false, false);
				runner = &MakeClass(u"Runner", walker);
				runner->AddMethod(u"Step", false, MethodType::Default);
				AddClassVariable(*runner, u"Stamina", core::TypeId(core::VariableType::Int));
			}

			std::unique_ptr<RuntimeInstance> Read(const Instance& instance, const RuntimeInstance* base, const vl::test::LinkedClassSpec& spec,
				bool debug)
			{
				m_vBytes.push_back(vl::test::writtenLinkedRecord(
					debug, [&](file::OutFileStream& out) { vl::test::writeLinkedClass(out, spec, writeLinkedClassBody); }));
				file::InFileStream stream(m_vBytes.back(), debug);
				auto read = std::make_unique<RuntimeInstance>(instance, base, section, stream);
				EXPECT_EQ(stream.GetPosition(), m_vBytes.back().size());
				return read;
			}

			Instance* walker = nullptr;
			Instance* runner = nullptr;
			const StaticSectionID section{2, u"Game"};
			std::vector<std::string> m_vBytes;
		};
	}

	TEST_F(RuntimeInstanceTest, BaseAndDerivedClassesBindTheirModels)
	{
		for (const bool debug : {false, true})
		{
			SCOPED_TRACE(debug ? "debug" : "plain");
			{
				const auto base = Read(*walker, nullptr, walkerRecord(), debug);
				const auto derived = Read(*runner, base.get(), runnerRecord(), debug);
				EXPECT_EQ(base->GetName(), sys::WStringView(u"Walker"));
				EXPECT_EQ(derived->GetAssetUID(), 0xB2u);
				EXPECT_TRUE(base->IsBaseOf(*derived));
				EXPECT_FALSE(derived->IsBaseOf(*base));

				// Methods, overrides and the method table.
				const RuntimeMethod& baseStep = base->GetMethods()[0];
				const RuntimeMethod& runnerStep = derived->GetMethods()[0];
				EXPECT_EQ(walker->GetMethod(u"Step").TryGetRuntime(), &baseStep);
				EXPECT_EQ(runner->GetMethod(u"Step").TryGetRuntime(), &runnerStep);
				EXPECT_EQ(runnerStep.GetOverriddenMethod(), &baseStep);
				EXPECT_EQ(base->GetMethodTable()[0], &baseStep);
				EXPECT_EQ(derived->GetMethodTable()[0], &runnerStep);
				EXPECT_EQ(derived->TryGetMethod(u"Idle"), &base->GetMethods()[1]);
				EXPECT_EQ(derived->TryGetMethod(u"Fly"), nullptr);
				EXPECT_EQ(&derived->ResolveMethod(baseStep), &runnerStep);
				EXPECT_EQ(&derived->FindSpawnInstance(0), base.get());

				// Variables, delegates, custom triggers.
				EXPECT_EQ(walker->GetVariables()[0]->TryGetRuntime(), &base->GetInstanceVariables()[0]);
				EXPECT_EQ(walker->GetVariables()[1]->TryGetRuntime(), &base->GetStaticVariables()[0]);
				EXPECT_EQ(*static_cast<const std::int32_t*>(base->GetStaticVariables()[0].GetVariable().GetData()), 9);
				EXPECT_EQ(derived->GetSerializableVariables().size(), 1u);
				ASSERT_EQ(derived->GetSpawnVariables().Size(), 1u);
				EXPECT_EQ(derived->GetSpawnVariables()[0], &derived->GetInstanceVariables()[0]);
				EXPECT_EQ(derived->m_variableSize, 24u);
				const auto delegates = base->GetInstanceDelegates();
				const auto staticDelegates = base->GetStaticDelegates();
				ASSERT_EQ(delegates.Size(), 2u);
				ASSERT_EQ(staticDelegates.Size(), 1u);
				EXPECT_EQ(walker->GetDelegates().at(u"Bump")->TryGetRuntime(), &delegates[0]);
				EXPECT_EQ(walker->GetDelegates().at(u"OnHit")->TryGetRuntime(), &delegates[1]);
				EXPECT_EQ(walker->GetDelegates().at(u"Hit")->TryGetRuntime(), &staticDelegates[0]);
				EXPECT_EQ(delegates[1].GetObjectName(), sys::WStringView(u"OnHit"));
				EXPECT_EQ(delegates[1].GetLocation(), ThisLocation{8});
				EXPECT_EQ(delegates[1].GetArgumentSize(), 12u);
				EXPECT_EQ(delegates[0].GetOffset(), 16u);
				EXPECT_TRUE(staticDelegates[0].IsStatic());
				EXPECT_EQ(staticDelegates[0].GetArgumentSize(), 4u);
				EXPECT_EQ(&staticDelegates[0].GetStaticOffset().GetSection(), &section);
				EXPECT_EQ(staticDelegates[0].GetOffset(), 72u);
				EXPECT_EQ(SymbolRegistry::TryGetStaticVariable(u"Game.Walker.Hit"), &staticDelegates[0].GetStaticOffset());
				EXPECT_TRUE(derived->GetStaticDelegates().IsEmpty());
				ASSERT_EQ(base->FindCustomTrigger(u"Tick"), &base->GetCustomTrigger(false)[0]);
				EXPECT_EQ(base->GetCustomTrigger(false)[0].GetTriggerNode(), &base->GetExecutionUnit(false)->GetCommand(1));

				// Triggers walk to the base, in the unit the identifier's flag names.
				EXPECT_EQ(derived->TryGetTriggerCommand({3, 0}), &base->GetTrigger(false)[0].second);
				EXPECT_EQ(derived->TryGetTriggerCommand({4, 0}), &derived->GetTrigger(false)[0].second);
				EXPECT_EQ(derived->TryGetTriggerCommand({7, 1}), &base->GetTrigger(true)[0].second);
				EXPECT_EQ(derived->TryGetTriggerCommand({7, 0}), nullptr);
				EXPECT_EQ(derived->TryGetTriggerCommand({3, 1}), nullptr);
				EXPECT_EQ(derived->TryGetStaticTriggerOffset({7, 1})->GetOffset(), 8u);
				EXPECT_EQ(&base->GetStaticFrameIdentifierByIndex(0), derived->TryGetStaticTriggerOffset({7, 1}));
				EXPECT_EQ(derived->TryGetStaticTriggerOffset({4, 1}), nullptr);
				EXPECT_EQ(derived->GetCleanup(), nullptr);

				// Class chains: depth + 1, then the indices from the root, unknown until computed.
				const auto chain = [](const RuntimeInstance& instance) {
					const auto info = instance.GetTypeInfo();
					return std::vector<int>(info.begin(), info.end());
				};
				EXPECT_EQ(chain(*base), (std::vector<int>{1, 255}));
				EXPECT_EQ(chain(*derived), (std::vector<int>{2, 255, 255}));
				const std::uint8_t* derivedBytes = derived->GetTypeInfo().Data();
				base->ComputeTypeInformation(4);
				derived->ComputeTypeInformation(9);
				EXPECT_EQ(chain(*base), (std::vector<int>{1, 4}));
				EXPECT_EQ(chain(*derived), (std::vector<int>{2, 4, 9}));
				EXPECT_EQ(derived->GetTypeInfo().Data(), derivedBytes);
				EXPECT_TRUE(RuntimeInstanceObject::IsChildOfImpl(base->GetTypeInfo().Data(), derived->GetTypeInfo().Data()));
				EXPECT_FALSE(RuntimeInstanceObject::IsChildOfImpl(derived->GetTypeInfo().Data(), base->GetTypeInfo().Data()));

				// Registered while the classes live.
				EXPECT_NE(SymbolRegistry::TryGetStaticVariable(u"Game.Walker.Count"), nullptr);
				EXPECT_NE(SymbolRegistry::TryGetStaticVariable(u"Game.Walker.Trigger7"), nullptr);
				EXPECT_NE(SymbolRegistry::TryGetStaticVariable(u"Game.Walker.Promoted0"), nullptr);
				EXPECT_EQ(SymbolRegistry::TryGetTypeInfo(u"Runner"), derived->GetTypeInfoData());
			}
			EXPECT_EQ(SymbolRegistry::TryGetStaticVariable(u"Game.Walker.Count"), nullptr);
			EXPECT_EQ(SymbolRegistry::TryGetStaticVariable(u"Game.Walker.Trigger7"), nullptr);
			EXPECT_EQ(SymbolRegistry::TryGetStaticVariable(u"Game.Walker.Promoted0"), nullptr);
			EXPECT_EQ(SymbolRegistry::TryGetStaticVariable(u"Game.Walker.Hit"), nullptr);
			EXPECT_EQ(SymbolRegistry::TryGetTypeInfo(u"Runner"), nullptr);
		}
	}

	TEST_F(RuntimeInstanceTest, UnknownNamesAndDamagedIndicesLeaveNothingBehind)
	{
		vl::test::LinkedClassSpec unknown = walkerRecord();
		unknown.characters += u"Jump";
		unknown.methods[1].nameStart = 37;
		try
		{
			Read(*walker, nullptr, unknown, false);
			ADD_FAILURE() << "a method the model lacks was read";
		}
		catch (const std::out_of_range& error)
		{
			EXPECT_STREQ(error.what(), "invalid unordered_map<K, T> key");
		}
		EXPECT_EQ(walker->GetMethod(u"Step").TryGetRuntime(), nullptr);
		EXPECT_EQ(SymbolRegistry::TryGetStaticVariable(u"Game.Walker.Count"), nullptr);
		EXPECT_EQ(SymbolRegistry::TryGetTypeInfo(u"Walker"), nullptr);

		struct Case
		{
			const char* what;
			std::function<void(vl::test::LinkedClassSpec&)> damage;
		};
		const Case cases[] = {
			{"value index", [](vl::test::LinkedClassSpec& spec) { spec.variables[0].value = 2; }},
			{"name run", [](vl::test::LinkedClassSpec& spec) { spec.delegates[0].nameStart = 35; }},
			{"trigger node", [](vl::test::LinkedClassSpec& spec) { spec.instanceUnit.triggers[0].second = 2; }},
			{"custom trigger node", [](vl::test::LinkedClassSpec& spec) { spec.instanceUnit.customTriggerNodes[0] = 5; }},
			{"virtual slot", [](vl::test::LinkedClassSpec& spec) { spec.methods[0].virtualSlot = 1; }},
			{"type depth without base", [](vl::test::LinkedClassSpec& spec) { spec.typeDepth = 1; }},
		};
		for (const Case& test : cases)
		{
			vl::test::LinkedClassSpec damaged = walkerRecord();
			test.damage(damaged);
			EXPECT_THROW(Read(*walker, nullptr, damaged, false), VLRuntimeError) << test.what;
			EXPECT_EQ(SymbolRegistry::TryGetStaticVariable(u"Game.Walker.Count"), nullptr) << test.what;
			EXPECT_EQ(SymbolRegistry::TryGetStaticVariable(u"Game.Walker.Hit"), nullptr) << test.what;
		}
	}
	TEST_F(RuntimeInstanceTest, OwnedClassKeepsItsDestructorEntriesAndDefaultOverrides)
	{
		Instance& keeper = MakeClass(u"Keeper", nullptr, u"Game", u"Scripts", core::SpecificType(12));
		AddClassVariable(keeper, u"Speed", core::TypeId(core::VariableType::Int));
		const vl::test::LinkedClassSpec record{.characters = u"KeeperSpeed",
			.nameLength = 6,
			.values = {5, 7},
			.variables = {{.nameLength = 5, .nameStart = 6, .value = 0, .offset = 0}},
			.objectSize = 8,
			.defaultOverrides = {{u"Speed", 1}, {u"Missing", 0}},
			.constructors = {"Keeper.Construct"},
			.destructor = "Keeper.Destruct"};
		for (const bool debug : {false, true})
		{
			SCOPED_TRACE(debug ? "debug" : "plain");
			const auto owned = Read(keeper, nullptr, record, debug);
			EXPECT_EQ(owned->GetDestructorName(), sys::StringView("Keeper.Destruct"));
			EXPECT_TRUE(owned->GetTypeInfo().IsEmpty());

			// The override keeps its value; a name the model lacks keeps no variable.
			const auto overrides = owned->GetDefaultValueOverrides();
			ASSERT_EQ(overrides.Size(), 2u);
			EXPECT_EQ(overrides[0].pVariable, &owned->GetInstanceVariables()[0]);
			EXPECT_EQ(*static_cast<const std::int32_t*>(overrides[0].value.GetData()), 7);
			EXPECT_EQ(overrides[1].pVariable, nullptr);

			// One empty entry per trigger slot of the instance unit until linked.
			const char* const* entries = owned->GetInstanceTriggerEntries();
			ASSERT_NE(entries, nullptr);
			for (int slot = 0; slot < 4; ++slot)
				EXPECT_EQ(entries[slot], nullptr) << slot;
		}

		// A class without owner type reads no destructor.
		const auto walkerClass = Read(*walker, nullptr, walkerRecord(), false);
		EXPECT_TRUE(walkerClass->GetDestructorName().IsEmpty());
		EXPECT_TRUE(walkerClass->GetDefaultValueOverrides().IsEmpty());
	}
}
