// The script serializer: records of live script objects and static sections,
// their capture when objects go, and the "Events" part of a save state.

#include "tests/engine/Event/Binding/LinkedUnitTestSupport.h"
#include "tests/engine/Event/Model/ClassTestSupport.h"
#include "tests/engine/Event/Runtime/LinkedRecordTestSupport.h"
#include "tests/support/LogCapture.h"

#include "engine/Core/BaseTypeRegistry.h"
#include "engine/Core/Object.h"
#include "engine/Event/Integration/EventGameSystem.h"
#include "engine/Event/Integration/Serializer.h"
#include "engine/Event/Model/Instance.h"
#include "engine/Event/Runtime/Interpreter.h"
#include "engine/Event/Runtime/RuntimeInstance.h"
#include "engine/Event/Runtime/RuntimeInstanceObject.h"
#include "engine/Event/Runtime/StaticSectionData.h"
#include "engine/Event/Runtime/StaticSectionID.h"
#include "engine/Event/Runtime/StaticSectionObject.h"
#include "engine/Game/GameContext.h"
#include "engine/Game/SceneContext.h"
#include "sdk/System/StringConversion.h"
#include "engine/YAML/Doc.h"
#include "engine/YAML/MapNode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vl::event
{
	namespace
	{
		void writeSaveStateClassBody(file::OutFileStream& out, std::uint32_t commands)
		{
			vl::test::LinkedUnitSpec unit;
			unit.declarations = {{}};
			for (std::uint32_t i = 0; i < commands; ++i)
				unit.commands.push_back({.id = i});
			vl::test::writeLinkedUnit(out, unit);
		}

		std::optional<std::int32_t> savedIntOf(core::ConstVariableView view)
		{
			if (!view.IsValid() || view.GetTypeId() != core::TypeId(core::VariableType::Int))
				return std::nullopt;
			std::int32_t value;
			std::memcpy(&value, view.GetDataPointer(), 4);
			return value;
		}

		// The "Events" map as text.
		std::string savedEventsText(const Serializer& serializer)
		{
			auto [doc, events] = yaml::createRootDoc(u"Events");
			serializer.Save(events);
			return doc.SaveData();
		}

		yaml::InDoc parsedSaveState(const std::string& text) { return yaml::InDoc::LoadData(text); }

		const yaml::MapNode& eventsOf(const yaml::InDoc& doc) { return *doc.Root()->As<yaml::MapNode>()->GetMapNode(u"Events"); }

		// "Walker" (Pace 5, volatile Mood 9, both saved) and "Ghost" (nothing
		// saved); the section "Game" (Tally::Score 11, Tally::Level 2).
		void registerSaveStateTypes()
		{
			const std::pair<const char16_t*, core::VariableType> types[] = {
				{u"Int", core::VariableType::Int}, {u"Float", core::VariableType::Float}, {u"String", core::VariableType::String}};
			for (const auto& [name, kind] : types)
				if (!core::BaseTypeRegistry::TypeIdFromString(name).IsValid())
					core::BaseTypeRegistry::RegisterType(name, core::TypeId(kind));
		}

		class ScriptSaveWorld : public test::ClassWorld
		{
		protected:
			static constexpr std::uint32_t SectionIndex = 6;

			static void SetUpTestSuite()
			{
				ClassWorld::SetUpTestSuite();
				registerSaveStateTypes();
			}

			void SetUp() override
			{
				walkerClass = &MakeClass(u"Walker");
				AddClassVariable(*walkerClass, u"Pace", core::TypeId(core::VariableType::Int));
				AddClassVariable(*walkerClass, u"Mood", core::TypeId(core::VariableType::Int));
				ghostClass = &MakeClass(u"Ghost");
				walker = Read(*walkerClass,
					{.characters = u"WalkerPaceMood",
						.nameLength = 6,
						.typeName = u"Walker",
						.assetUID = 0xF1,
						.values = {5, 9},
						.variables = {{.nameLength = 4, .nameStart = 6, .value = 0, .serializable = true, .offset = 0},
							{.nameLength = 4, .nameStart = 10, .value = 1, .serializable = true, .offset = 4, .isVolatile = true}},
						.objectSize = 8});
				ghost = Read(*ghostClass, {.characters = u"Ghost", .nameLength = 5, .typeName = u"Ghost", .assetUID = 0xF2, .objectSize = 0});

				sectionData.m_staticMemorySize = 8;
				if (g_interpreter.GetStaticSections().Size() <= SectionIndex)
					g_interpreter.ResizeStaticSections(SectionIndex + 1);
				sectionData.AddSerializableVariable(score);
				sectionData.AddSerializableVariable(level);
			}

			void TearDown() override
			{
				m_vObjects.clear();
				m_vSections.clear();
				walker = nullptr;
				ghost = nullptr;
				ClassWorld::TearDown();
			}

			std::unique_ptr<RuntimeInstance> Read(const Instance& instance, const vl::test::LinkedClassSpec& spec)
			{
				m_vBytes.push_back(vl::test::writtenLinkedRecord(
					false, [&](file::OutFileStream& out) { vl::test::writeLinkedClass(out, spec, writeSaveStateClassBody); }));
				file::InFileStream stream(m_vBytes.back(), false);
				return std::make_unique<RuntimeInstance>(instance, nullptr, classSection, stream);
			}

			// A new object at its defaults; it lives until the test ends or Destroy.
			RuntimeInstanceObject& Make(const RuntimeInstance& definition)
			{
				m_vObjects.push_back(RuntimeInstanceObject::CreateObject(definition, owner, context, CodeEntry()));
				RuntimeInstanceObject& object = *m_vObjects.back();
				for (const auto& [name, variable] : definition.GetSerializableVariables())
					variable->ResetSlot(object.GetVariable(*variable).GetDataPointer());
				return object;
			}

			StaticSectionObject& MakeSection()
			{
				m_vSections.push_back(StaticSectionObject::CreateSection(sectionData, context));
				StaticSectionObject& section = *m_vSections.back();
				score.ResetSlot(section.GetMemory());
				level.ResetSlot(section.GetMemory() + 4);
				return section;
			}

			static void Set(RuntimeInstanceObject& object, sys::WStringView name, std::int32_t value)
			{
				const RuntimeInstanceVariable& variable = *object.GetDefinition().GetSerializableVariables().at(name);
				object.SetVariable(variable, core::Variable::FromValue(value));
			}

			static std::int32_t Get(const RuntimeInstanceObject& object, sys::WStringView name)
			{
				return *savedIntOf(object.GetVariable(*object.GetDefinition().GetSerializableVariables().at(name)));
			}

			Instance* walkerClass = nullptr;
			Instance* ghostClass = nullptr;
			const StaticSectionID classSection{4, u"Game"};
			std::vector<std::string> m_vBytes;
			std::unique_ptr<RuntimeInstance> walker;
			std::unique_ptr<RuntimeInstance> ghost;
			game::SceneContext context;
			int ownerData = 0;
			core::Object owner{&ownerData, core::TypeId()};
			std::vector<RuntimeInstanceObject::Pointer> m_vObjects;

			StaticSectionData sectionData{SectionIndex, u"Game"};
			const RuntimeStaticVariable score{core::Variable::FromValue(std::int32_t(11)), SectionIndex, 64, u"Tally::Score"};
			const RuntimeStaticVariable level{core::Variable::FromValue(std::int32_t(2)), SectionIndex, 68, u"Tally::Level"};
			std::vector<StaticSectionObject::Pointer> m_vSections;
		};
	}

	TEST_F(ScriptSaveWorld, RecordsKeepChangedValuesAndOutliveNormalObjects)
	{
		Serializer serializer;
		RuntimeInstanceObject& first = Make(*walker);
		serializer.AddEvent(u"Scene_1", u"Rover", first, false);
		Set(first, u"Pace", 7);
		// Bound: the live value; a name the class lacks: nothing.
		EXPECT_EQ(savedIntOf(serializer.TryGetVariable(u"Scene_1", u"Rover", u"Pace")), 7);
		EXPECT_FALSE(serializer.TryGetVariable(u"Scene_1", u"Rover", u"Speed").IsValid());
		EXPECT_FALSE(serializer.TryGetVariable(u"Scene_2", u"Rover", u"Pace").IsValid());

		serializer.RemoveEvent(u"Scene_1", u"Rover", first);
		const Serializer::InstanceEntry* record = serializer.GetInstanceEntry(u"Scene_1", u"Rover");
		ASSERT_NE(record, nullptr);
		EXPECT_EQ(record->GetObject(), nullptr);
		// Mood sat at its default and is dropped by the capture.
		EXPECT_EQ(record->GetVariables().size(), 1u);
		EXPECT_EQ(savedIntOf(serializer.TryGetVariable(u"Scene_1", u"Rover", u"Pace")), 7);

		// The next object under the name starts from the record.
		RuntimeInstanceObject& second = Make(*walker);
		serializer.AddEvent(u"Scene_1", u"Rover", second, true);
		EXPECT_EQ(Get(second, u"Pace"), 7);
		EXPECT_FALSE(serializer.GetInstanceEntry(u"Scene_1", u"Rover")->isTemporary);

		// A temporary object's record lives as long as the object.
		RuntimeInstanceObject& passing = Make(*walker);
		serializer.AddEvent(u"Scene_1", u"Spark", passing, true);
		EXPECT_NE(serializer.GetInstanceEntry(u"Scene_1", u"Spark"), nullptr);
		Set(passing, u"Pace", 1);
		serializer.RemoveEvent(u"Scene_1", u"Spark", passing);
		EXPECT_EQ(serializer.GetInstanceEntry(u"Scene_1", u"Spark"), nullptr);

		// Nothing to save: no record, and no scope for it.
		RuntimeInstanceObject& shade = Make(*ghost);
		serializer.AddEvent(u"Scene_9", u"Shade", shade, false);
		serializer.RemoveEvent(u"Scene_9", u"Shade", shade);
		EXPECT_EQ(serializer.GetScopes().count(u"Scene_9"), 0u);
	}

	TEST_F(ScriptSaveWorld, TheScriptGameSystemRecordsNamedObjectsOnly)
	{
		EventGameSystem system;
		RuntimeInstanceObject& unnamed = Make(*walker);
		system.AddInstance(u"Scene_4", u"", unnamed, false);
		Set(unnamed, u"Pace", 3);
		system.RemoveInstance(u"Scene_4", u"", unnamed);
		EXPECT_TRUE(system.GetSerializer().GetScopes().empty());

		RuntimeInstanceObject& named = Make(*walker);
		system.AddInstance(u"Scene_4", u"Strider", named, false);
		ASSERT_NE(system.GetSerializer().GetInstanceEntry(u"Scene_4", u"Strider"), nullptr);
		EXPECT_EQ(system.GetSerializer().GetInstanceEntry(u"Scene_4", u"Strider")->GetObject(), &named);
		Set(named, u"Pace", 12);
		EXPECT_EQ(savedIntOf(system.TryGetCurrentVariable(u"Scene_4", u"Strider", u"Pace")), 12);
		system.RemoveInstance(u"Scene_4", u"Strider", named);
		EXPECT_EQ(system.GetSerializer().GetInstanceEntry(u"Scene_4", u"Strider")->GetObject(), nullptr);
		EXPECT_EQ(savedIntOf(system.TryGetCurrentVariable(u"Scene_4", u"Strider", u"Pace")), 12);
	}

	TEST_F(ScriptSaveWorld, ResetKeepsOnlyWhatLives)
	{
		Serializer serializer;
		RuntimeInstanceObject& live = Make(*walker);
		RuntimeInstanceObject& unchanged = Make(*walker);
		RuntimeInstanceObject& gone = Make(*walker);
		RuntimeInstanceObject& temporary = Make(*walker);
		serializer.AddEvent(u"Scene_1", u"Live", live, false);
		serializer.AddEvent(u"Scene_1", u"Unchanged", unchanged, false);
		serializer.AddEvent(u"Scene_1", u"Gone", gone, false);
		serializer.AddEvent(u"Scene_1", u"Temporary", temporary, true);
		Set(live, u"Pace", 8);
		Set(gone, u"Pace", 6);
		Set(temporary, u"Pace", 4);
		serializer.RemoveEvent(u"Scene_1", u"Gone", gone);
		StaticSectionObject& section = MakeSection();
		serializer.AddStaticSection(u"Game", section);
		serializer.AddStaticSection(u"Scene_2", MakeSection());
		serializer.RemoveStaticSection(u"Scene_2");

		serializer.Reset();
		EXPECT_NE(serializer.GetInstanceEntry(u"Scene_1", u"Live"), nullptr);
		for (const char16_t* dropped : {u"Unchanged", u"Gone", u"Temporary"})
			EXPECT_EQ(serializer.GetInstanceEntry(u"Scene_1", dropped), nullptr) << sys::toUtf8(dropped);
		// A bound section stays even when it holds nothing; an unbound one and its scope go.
		ASSERT_NE(serializer.GetSectionEntry(u"Game"), nullptr);
		EXPECT_TRUE(serializer.GetSectionEntry(u"Game")->GetVariables().empty());
		EXPECT_EQ(serializer.GetScopes().count(u"Scene_2"), 0u);
	}

	TEST_F(ScriptSaveWorld, CopyFromKeepsLiveBindingsAndResetsWhatTheOtherLacks)
	{
		Serializer source;
		{
			RuntimeInstanceObject& saved = Make(*walker);
			RuntimeInstanceObject& added = Make(*walker);
			source.AddEvent(u"Scene_1", u"Kept", saved, false);
			source.AddEvent(u"Scene_1", u"Added", added, false);
			Set(saved, u"Pace", 3);
			Set(saved, u"Mood", 1);
			Set(added, u"Pace", 4);
			source.RemoveEvent(u"Scene_1", u"Kept", saved);
			source.RemoveEvent(u"Scene_1", u"Added", added);
		}

		Serializer target;
		RuntimeInstanceObject& kept = Make(*walker);
		RuntimeInstanceObject& missing = Make(*walker);
		RuntimeInstanceObject& elsewhere = Make(*walker);
		target.AddEvent(u"Scene_1", u"Kept", kept, false);
		target.AddEvent(u"Scene_1", u"Missing", missing, false);
		target.AddEvent(u"Scene_3", u"Elsewhere", elsewhere, false);
		Set(kept, u"Pace", 8);
		Set(kept, u"Mood", 7);
		Set(missing, u"Pace", 9);
		Set(elsewhere, u"Pace", 2);

		target.CopyFrom(source);
		// Bound: takes the other's value; the copy-excluded Mood stays.
		EXPECT_EQ(target.GetInstanceEntry(u"Scene_1", u"Kept")->GetObject(), &kept);
		EXPECT_EQ(Get(kept, u"Pace"), 3);
		EXPECT_EQ(Get(kept, u"Mood"), 7);
		// Not in the other: reset to defaults, the bound record stays.
		EXPECT_EQ(Get(missing, u"Pace"), 5);
		EXPECT_NE(target.GetInstanceEntry(u"Scene_1", u"Missing"), nullptr);
		EXPECT_EQ(Get(elsewhere, u"Pace"), 5);
		EXPECT_EQ(target.GetInstanceEntry(u"Scene_3", u"Elsewhere")->GetObject(), &elsewhere);
		// Only in the other: an unbound copy.
		EXPECT_EQ(target.GetInstanceEntry(u"Scene_1", u"Added")->GetObject(), nullptr);
		EXPECT_EQ(savedIntOf(target.TryGetVariable(u"Scene_1", u"Added", u"Pace")), 4);
	}

	TEST_F(ScriptSaveWorld, SaveWritesSortedChangedValuesAndReadsBack)
	{
		Serializer serializer;
		RuntimeInstanceObject& rover = Make(*walker);
		RuntimeInstanceObject& idle = Make(*walker);
		RuntimeInstanceObject& spark = Make(*walker);
		RuntimeInstanceObject& quiet = Make(*walker);
		serializer.AddEvent(u"Scene_B", u"Rover", rover, false);
		serializer.AddEvent(u"Scene_B", u"Idle", idle, false);
		serializer.AddEvent(u"Scene_B", u"Spark", spark, true);
		serializer.AddEvent(u"Scene_A", u"Quiet", quiet, false);
		Set(rover, u"Pace", 7);
		// Copy-excluded values are saved all the same.
		Set(rover, u"Mood", 1);
		Set(spark, u"Pace", 6);
		serializer.GetInstanceEntry(u"Scene_B", u"Spark")->GetDelegates()[u"OnHit"].push_back({core::Variable::FromValue(std::int32_t(3)), u"Bell"});
		StaticSectionObject& section = MakeSection();
		serializer.AddStaticSection(u"Game", section);
		section.SetVariable(score, core::Variable::FromValue(std::int32_t(12)));

		const std::string text = savedEventsText(serializer);
		// Scopes and names ascending; objects at their defaults (Idle, Scene_A) are left out.
		EXPECT_EQ(text, "Events:\n"
						"\tVersion: 2\n"
						"\tScopes:\n"
						"\t\tGame:\n"
						"\t\t\tStaticSection:\n"
						"\t\t\t\tVariables:\n"
						"\t\t\t\t\tTally::Score:\n"
						"\t\t\t\t\t\tType: Int\n"
						"\t\t\t\t\t\tValue: 12\n"
						"\t\t\t\tDelegates: {}\n"
						"\t\tScene_B:\n"
						"\t\t\tInstances:\n"
						"\t\t\t\tRover:\n"
						"\t\t\t\t\tIsTemporary: 0\n"
						"\t\t\t\t\tVariables:\n"
						"\t\t\t\t\t\tMood:\n"
						"\t\t\t\t\t\t\tType: Int\n"
						"\t\t\t\t\t\t\tValue: 1\n"
						"\t\t\t\t\t\tPace:\n"
						"\t\t\t\t\t\t\tType: Int\n"
						"\t\t\t\t\t\t\tValue: 7\n"
						"\t\t\t\t\tDelegates: {}\n"
						"\t\t\t\tSpark:\n"
						"\t\t\t\t\tIsTemporary: 1\n"
						"\t\t\t\t\tVariables:\n"
						"\t\t\t\t\t\tPace:\n"
						"\t\t\t\t\t\t\tType: Int\n"
						"\t\t\t\t\t\t\tValue: 6\n"
						"\t\t\t\t\tDelegates:\n"
						"\t\t\t\t\t\tOnHit:\n"
						"\t\t\t\t\t\t\tEntries:\n"
						"\t\t\t\t\t\t\t\tBell:\n"
						"\t\t\t\t\t\t\t\t\tType: Int\n"
						"\t\t\t\t\t\t\t\t\tValue: 3");

		// Read into a serializer without live objects, the same document comes out.
		const yaml::InDoc doc = parsedSaveState(text);
		Serializer loaded;
		loaded.Load(eventsOf(doc), game::GameContext::GetEmpty());
		EXPECT_EQ(savedEventsText(loaded), text);
		EXPECT_TRUE(loaded.GetInstanceEntry(u"Scene_B", u"Spark")->isTemporary);
	}

	TEST_F(ScriptSaveWorld, LoadNamesScopesByTheFileVersion)
	{
		struct ScopeCase
		{
			const char* version;
			const char* key;
			const char16_t* scope;
		};
		const ScopeCase cases[] = {
			{"Version: 1\n", "1234", u"Scene_1234"},
			{"Version: 1\n", "Game", u"Game"},
			{"Version: 1\n", "Scene_77", u"Scene_77"},
			{"Version: 2\n", "1234", u"1234"},
			{"", "1234", u"Scene_1234"},
		};
		for (const ScopeCase& test : cases)
		{
			const bool oldest = std::strlen(test.version) == 0;
			const std::string text = std::string("Events:\n") + (oldest ? "" : "    ") + test.version + "    Scopes:\n        " + test.key +
									 ":\n            " + (oldest ? "Events" : "Instances") +
									 ":\n                Rover:\n                    IsTemporary: 0\n"
									 "                    Variables:\n                        Pace: {Type: Int, Value: 8}\n";
			const yaml::InDoc doc = parsedSaveState(text);
			Serializer serializer;
			serializer.Load(eventsOf(doc), game::GameContext::GetEmpty());
			EXPECT_EQ(savedIntOf(serializer.TryGetVariable(test.scope, u"Rover", u"Pace")), 8) << text;
			EXPECT_EQ(serializer.GetScopes().size(), 1u) << text;
		}
	}

	TEST_F(ScriptSaveWorld, OldestStaticKeysFillTheSectionRecordByClassAndVariable)
	{
		Serializer serializer;
		StaticSectionObject& section = MakeSection();
		serializer.AddStaticSection(u"Scene_5", section);
		const yaml::InDoc doc = parsedSaveState("Events:\n"
									   "    Scopes:\n"
									   "        Scene_5_STATIC:\n"
									   "            Events:\n"
									   "                Tally:\n"
									   "                    Variables:\n"
									   "                        Score: {Type: Int, Value: 40}\n"
									   "                        Gone: {Type: Int, Value: 1}\n");
		serializer.Load(eventsOf(doc), game::GameContext::GetEmpty());
		const SectionSerializerEntry* record = serializer.GetSectionEntry(u"Scene_5");
		ASSERT_NE(record, nullptr);
		EXPECT_EQ(savedIntOf(record->GetValue(u"Tally::Gone")), 1);
		// Bound: applied at once.
		EXPECT_EQ(savedIntOf(section.GetVariable(score)), 40);
	}

	TEST_F(ScriptSaveWorld, LoadUpdatesBoundObjectsAndSkipsBadValues)
	{
		vl::test::LogCapture log;
		Serializer serializer;
		RuntimeInstanceObject& rover = Make(*walker);
		serializer.AddEvent(u"Scene_1", u"Rover", rover, false);
		StaticSectionObject& section = MakeSection();
		serializer.AddStaticSection(u"Game", section);
		const yaml::InDoc doc = parsedSaveState("Events:\n"
									   "    Version: 2\n"
									   "    Scopes:\n"
									   "        Scene_1:\n"
									   "            Instances:\n"
									   "                Rover:\n"
									   "                    IsTemporary: 0\n"
									   "                    Variables:\n"
									   "                        Pace: {Type: Float, Value: 2.5}\n"
									   "                        Mood: {Type: Int, Value: 4}\n"
									   "                        Odd: {Type: Nonsense, Value: 1}\n"
									   "                        Bare: 5\n"
									   "        Game:\n"
									   "            StaticSection:\n"
									   "                Variables:\n"
									   "                    Tally::Score: {Type: Int}\n"
									   "                    Tally::Level: {Type: Int, Value: 3}\n");
		serializer.Load(eventsOf(doc), game::GameContext::GetEmpty());

		// Read values reach the bound objects at once.
		EXPECT_EQ(Get(rover, u"Mood"), 4);
		EXPECT_EQ(savedIntOf(section.GetVariable(level)), 3);
		// A value of another type than its variable is not applied.
		EXPECT_EQ(Get(rover, u"Pace"), 5);
		EXPECT_TRUE(log.Contains("EVENT Warning: Saved value of script variable 'Scene_1.Rover::Pace' has type 'Float' but the variable has type "
								 "'Int'; the variable keeps its value."));
		// Unreadable values are logged and not stored: the records keep what they had.
		EXPECT_TRUE(log.Contains("EVENT Error: Failed to deserialize value for variable 'Scene_1.Rover::Odd': Invalid type 'Nonsense'"));
		EXPECT_TRUE(log.Contains("EVENT Error: Failed to deserialize value for variable 'Scene_1.Rover::Bare': the value is not a map"));
		EXPECT_TRUE(log.Contains(
			"EVENT Error: Failed to deserialize value for static-section variable 'Game.Tally::Score': the value lacks 'Type' or 'Value'"));
		EXPECT_FALSE(serializer.GetInstanceEntry(u"Scene_1", u"Rover")->HasVariable(u"Odd"));
		EXPECT_EQ(savedIntOf(serializer.GetSectionEntry(u"Game")->GetValue(u"Tally::Score")), 11);

		// The next capture replaces the stale record by the live value's state.
		Set(rover, u"Pace", 6);
		serializer.RemoveEvent(u"Scene_1", u"Rover", rover);
		EXPECT_EQ(savedIntOf(serializer.GetInstanceEntry(u"Scene_1", u"Rover")->GetValue(u"Pace")), 6);
	}

	TEST(ScriptSerializerRecord, LoadReplacesNamedValuesAndWholeDelegates)
	{
		registerSaveStateTypes();
		SerializerRecord record;
		record.AddValue(u"Kept", core::Variable::FromValue(std::int32_t(1)));
		record.AddValue(u"Over", core::Variable::FromValue(std::int32_t(2)));
		// A present name keeps its value.
		record.AddValue(u"Over", core::Variable::FromValue(std::int32_t(9)));
		EXPECT_EQ(savedIntOf(record.GetValue(u"Over")), 2);
		record.GetDelegates()[u"OnHit"] = {{core::Variable::FromValue(std::int32_t(1)), u"A"}, {core::Variable::FromValue(std::int32_t(2)), u"B"}};

		const yaml::InDoc doc = parsedSaveState("Record:\n"
									   "    Variables:\n"
									   "        Over: {Type: String, Value: 'text'}\n"
									   "    Delegates:\n"
									   "        OnHit:\n"
									   "            Entries:\n"
									   "                C: {Type: Int, Value: 3}\n");
		Serializer::LoadRecord(record, *doc.Root()->As<yaml::MapNode>()->GetMapNode(u"Record"), game::GameContext::GetEmpty());
		EXPECT_EQ(savedIntOf(record.GetValue(u"Kept")), 1);
		// A value of another type replaces the stored one whole.
		EXPECT_EQ(record.GetValue(u"Over").GetTypeId(), core::TypeId(core::VariableType::String));
		ASSERT_EQ(record.GetDelegates().at(u"OnHit").size(), 1u);
		EXPECT_EQ(record.GetDelegates().at(u"OnHit")[0].name, u"C");

		// Without delegates and values nothing counts as written, though both maps are there.
		auto [out, node] = yaml::createRootDoc(u"Record");
		EXPECT_FALSE(Serializer::SaveRecordValues(SerializerRecord(), node, {}));
		EXPECT_TRUE(node.HasNode(u"Variables"));
		EXPECT_TRUE(node.HasNode(u"Delegates"));
	}
}
