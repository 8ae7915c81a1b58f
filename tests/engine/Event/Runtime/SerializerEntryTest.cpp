// Saved values of live script objects and sections: what collecting takes,
// and what copies of bound and unbound entries keep.

#include "tests/engine/Event/Binding/LinkedUnitTestSupport.h"
#include "tests/engine/Event/Model/ClassTestSupport.h"
#include "tests/engine/Event/Runtime/LinkedRecordTestSupport.h"

#include "engine/Core/Object.h"
#include "engine/Event/Integration/Serializer.h"
#include "engine/Event/Model/Instance.h"
#include "engine/Event/Runtime/Interpreter.h"
#include "engine/Event/Runtime/RuntimeInstance.h"
#include "engine/Event/Runtime/RuntimeInstanceObject.h"
#include "engine/Event/Runtime/StaticSectionData.h"
#include "engine/Event/Runtime/StaticSectionID.h"
#include "engine/Event/Runtime/StaticSectionObject.h"
#include "engine/Game/SceneContext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace vl::event
{
	namespace
	{
		void writeEntryClassBody(file::OutFileStream& out, std::uint32_t commands)
		{
			vl::test::LinkedUnitSpec unit;
			unit.declarations = {{}};
			for (std::uint32_t i = 0; i < commands; ++i)
				unit.commands.push_back({.id = i});
			vl::test::writeLinkedUnit(out, unit);
		}

		std::int32_t serializedInt(core::ConstVariableView view)
		{
			std::int32_t value;
			std::memcpy(&value, view.GetDataPointer(), 4);
			return value;
		}

		// The values of a map by name, as ints.
		std::map<std::u16string, std::int32_t> serializedInts(const SerializerVariableMap& values)
		{
			std::map<std::u16string, std::int32_t> ints;
			for (const auto& [name, value] : values)
				ints.emplace(name, serializedInt(value.ToView()));
			return ints;
		}

		// "Hiker" (Pace 5, volatile Mood 9) and "Climber" derived from it (Grip 3).
		class SerializerEntryTest : public test::ClassWorld
		{
		protected:
			void SetUp() override
			{
				hiker = &MakeClass(u"Hiker");
				AddClassVariable(*hiker, u"Pace", core::TypeId(core::VariableType::Int));
				AddClassVariable(*hiker, u"Mood", core::TypeId(core::VariableType::Int));
				climber = &MakeClass(u"Climber", hiker);
				AddClassVariable(*climber, u"Grip", core::TypeId(core::VariableType::Int));
				base = Read(*hiker, nullptr,
					{.characters = u"HikerPaceMood",
						.nameLength = 5,
						.typeName = u"Hiker",
						.assetUID = 0xE1,
						.values = {5, 9},
						.variables = {{.nameLength = 4, .nameStart = 5, .value = 0, .serializable = true, .offset = 0},
							{.nameLength = 4, .nameStart = 9, .value = 1, .serializable = true, .offset = 4, .isVolatile = true}},
						.objectSize = 8});
				derived = Read(*climber, base.get(),
					{.characters = u"ClimberGrip",
						.nameLength = 7,
						.typeDepth = 1,
						.typeName = u"Climber",
						.assetUID = 0xE2,
						.values = {3},
						.variables = {{.nameLength = 4, .nameStart = 7, .value = 0, .serializable = true, .offset = 8}},
						.objectSize = 12});
				object = RuntimeInstanceObject::CreateObject(*derived, owner, context, CodeEntry());
				for (const auto& [name, variable] : derived->GetSerializableVariables())
					variable->ResetSlot(object->GetVariable(*variable).GetDataPointer());
			}

			void TearDown() override
			{
				object = nullptr;
				derived = nullptr;
				base = nullptr;
				ClassWorld::TearDown();
			}

			std::unique_ptr<RuntimeInstance> Read(const Instance& instance, const RuntimeInstance* baseClass, const vl::test::LinkedClassSpec& spec)
			{
				m_vBytes.push_back(vl::test::writtenLinkedRecord(
					false, [&](file::OutFileStream& out) { vl::test::writeLinkedClass(out, spec, writeEntryClassBody); }));
				file::InFileStream stream(m_vBytes.back(), false);
				return std::make_unique<RuntimeInstance>(instance, baseClass, section, stream);
			}

			void SetInt(sys::WStringView name, std::int32_t value)
			{
				const RuntimeInstanceVariable& variable = *derived->GetSerializableVariables().at(name);
				std::memcpy(object->GetVariable(variable).GetDataPointer(), &value, 4);
			}

			Instance* hiker = nullptr;
			Instance* climber = nullptr;
			const StaticSectionID section{4, u"Game"};
			std::vector<std::string> m_vBytes;
			std::unique_ptr<RuntimeInstance> base;
			std::unique_ptr<RuntimeInstance> derived;
			game::SceneContext context;
			int ownerData = 0;
			core::Object owner{&ownerData, core::TypeId()};
			RuntimeInstanceObject::Pointer object;
		};
	}

	TEST_F(SerializerEntryTest, CollectingTakesEveryVariableOfTheClassAndItsBases)
	{
		SetInt(u"Grip", 30);
		const SerializerVariableMap values = collectSerializableValues(derived->GetSerializableVariables(), *object);
		// Defaults and volatile ones included.
		EXPECT_EQ(serializedInts(values), (std::map<std::u16string, std::int32_t>{{u"Pace", 5}, {u"Mood", 9}, {u"Grip", 30}}));
		EXPECT_EQ(values.find(sys::WStringView(u"Grip"))->second.GetTypeId(), core::TypeId(core::VariableType::Int));
		EXPECT_TRUE(collectSerializableValues(RuntimeSerializableData<RuntimeInstanceVariable>(), *object).empty());
	}

	TEST_F(SerializerEntryTest, CopiesOfBoundEntriesHoldChangedValuesOnly)
	{
		Serializer::InstanceEntry entry(*object, collectSerializableValues(derived->GetSerializableVariables(), *object), true);
		entry.GetDelegates()[u"OnFall"].push_back({core::Variable::FromValue(std::int32_t(1)), u"Rope"});
		EXPECT_EQ(entry.GetObject(), object.Get());

		// All at their defaults: nothing is kept.
		const Serializer::InstanceEntry unchanged(entry);
		EXPECT_TRUE(unchanged.GetVariables().empty());
		EXPECT_TRUE(unchanged.isTemporary);

		// A changed volatile variable is still left out, and so are the delegates.
		SetInt(u"Pace", 6);
		SetInt(u"Mood", 1);
		const Serializer::InstanceEntry copy(entry);
		EXPECT_EQ(copy.GetObject(), nullptr);
		EXPECT_EQ(serializedInts(copy.GetVariables()), (std::map<std::u16string, std::int32_t>{{u"Pace", 6}}));
		EXPECT_TRUE(copy.GetDelegates().empty());
		// The copy holds its own values.
		SetInt(u"Pace", 7);
		EXPECT_EQ(serializedInts(copy.GetVariables()).at(u"Pace"), 6);

		// An unbound entry is copied whole, delegates included.
		const Serializer::InstanceEntry again(copy);
		EXPECT_EQ(serializedInts(again.GetVariables()), serializedInts(copy.GetVariables()));
		Serializer::InstanceEntry unbound(entry);
		unbound.GetDelegates()[u"OnFall"].push_back({core::Variable::FromValue(std::int32_t(2)), u"Hook"});
		const Serializer::InstanceEntry withDelegates(unbound);
		ASSERT_EQ(withDelegates.GetDelegates().size(), 1u);
		EXPECT_EQ(withDelegates.GetDelegates().at(u"OnFall")[0].name, u"Hook");
	}

	TEST_F(SerializerEntryTest, SectionEntries)
	{
		constexpr std::uint32_t index = 5;
		StaticSectionData definition(index, u"Game");
		definition.m_staticMemorySize = 8;
		if (g_interpreter.GetStaticSections().Size() <= index)
			g_interpreter.ResizeStaticSections(index + 1);
		StaticSectionObject::Pointer live = StaticSectionObject::CreateSection(definition, context);
		const RuntimeStaticVariable score(core::Variable::FromValue(std::int32_t(11)), index, 64, u"Game.Score");
		RuntimeStaticVariable level(core::Variable::FromValue(std::int32_t(2)), index, 68, u"Game.Level");
		level.m_bVolatile = true;
		definition.AddSerializableVariable(score);
		definition.AddSerializableVariable(level);
		score.ResetSlot(live->GetMemory());
		live->SetVariable(level, core::Variable::FromValue(std::int32_t(3)));

		const std::unique_ptr<SectionSerializerEntry> bound =
			makeSectionEntry(*live, collectSerializableValues(definition.GetSerializableVariables(), *live));
		EXPECT_EQ(serializedInts(bound->GetVariables()), (std::map<std::u16string, std::int32_t>{{u"Game.Score", 11}, {u"Game.Level", 3}}));
		EXPECT_EQ(bound->GetObject(), live.Get());
		live->SetVariable(score, core::Variable::FromValue(std::int32_t(12)));
		const std::unique_ptr<SectionSerializerEntry> copy = copySectionEntry(*bound);
		EXPECT_EQ(serializedInts(copy->GetVariables()), (std::map<std::u16string, std::int32_t>{{u"Game.Score", 12}}));
		const std::unique_ptr<SectionSerializerEntry> empty = makeEmptySectionEntry();
		EXPECT_EQ(empty->GetObject(), nullptr);
		EXPECT_TRUE(empty->GetVariables().empty());
		EXPECT_EQ(empty->GetVariables().max_load_factor(), 1.0f);
	}
}
