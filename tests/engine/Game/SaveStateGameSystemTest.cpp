#include "engine/Game/SaveStateGameSystem.h"

#include "engine/Core/String.h"
#include "engine/Core/Variable.h"
#include "engine/Event/Binding/BaseBindRegistryEntry.h"
#include "tests/engine/Event/Binding/BindRunSupport.h"
#include "engine/Event/Model/FullScope.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/YieldReturn.h"
#include "engine/Game/SaveGameExtention.h"
#include "engine/Game/SaveState.h"
#include "engine/Game/SaveVersion.h"
#include "sdk/File/MappedFile.h"
#include "sdk/File/SystemPath.h"
#include "sdk/System/Exception.h"
#include "sdk/System/StringConversion.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PlayerGameFixture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

using namespace vl;
using namespace vl::game;
using Names = std::vector<std::string>;
namespace fs = std::filesystem;

namespace
{
	void setSetting(SaveGameExtention& settings, sys::WStringView name, const core::Variable& value)
	{
		for (const auto& entry : SaveGameExtention::GetStaticDeclaration().GetEntries())
			if (entry.GetName() == name)
				entry.SetValue(settings, value);
	}

	core::Variable text(const char16_t* value)
	{
		return core::Variable::FromValue(core::String(value));
	}

	core::Variable number(std::int32_t value)
	{
		return core::Variable::FromValue(value);
	}

	core::Variable flag(bool value)
	{
		return core::Variable::FromValue(value);
	}

	Names namesOf(const core::Variable& array)
	{
		Names names;
		for (const core::String& name : *core::ConstVariableView(array).TryGetValue<sys::Vector<core::String, std::uint32_t>>())
			names.push_back(sys::toUtf8(name.ToView()));
		return names;
	}

	// A started game whose save folder exists; the save-game functions are
	// called through their registry entries.
	class SaveStateGameSystemTest : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite() { SaveStateGameSystem::OnRegister(u"Engine\\Game"); }
		// Opening a missing file is retried; no need to wait for that here.
		static void TearDownTestSuite() { file::MappedFile::SetRetryDelay(s_retryDelay); }

		SaveStateGameSystemTest()
		{
			file::MappedFile::SetRetryDelay(std::chrono::milliseconds(0));
			m_game.Start();
		}

		static const event::RegistryEntry& Entry(const char16_t* name)
		{
			const event::RegistryEntry* entry = event::Registry::GetEntry(event::GLOBAL_SCOPE, name);
			if (!entry)
				throw std::runtime_error("no entry " + sys::toUtf8(name));
			return *entry;
		}

		// The node run as a compiled script runs it; attributes not given keep their declared defaults.
		core::Variable Call(const char16_t* name, std::initializer_list<core::Variable> inputs = {})
		{
			const event::RegistryEntry& entry = Entry(name);
			std::vector<core::Variable> values(inputs);
			const auto attributes = entry.GetDeclaration().GetAttributes();
			for (std::uint8_t n = static_cast<std::uint8_t>(values.size()); n < attributes.Size(); ++n)
				values.emplace_back(attributes[n].GetDefault());
			return event::bind_test::runBound(entry, std::move(values), &m_scene, 0.0f);
		}

		// A script that called SaveGame and waits for it: each Poll is the script's next run.
		class WaitingSave
		{
		public:
			WaitingSave(const event::RegistryEntry& entry, const char16_t* name, const game::SceneContext& context)
				: m_run(entry, {core::Variable::FromValue(core::String(name))}, &context)
			{
				m_run.Start(0.0f, true);
			}
			// True once the call has finished (its script went on behind it).
			bool Poll()
			{
				if (m_run.IsWaiting())
					m_run.Resume(0.0f);
				return !m_run.IsWaiting();
			}
			core::Variable Success() { return m_run.TakeResult(); }

		private:
			event::bind_test::BoundRun m_run;
		};

		std::unique_ptr<WaitingSave> Save(const char16_t* name) { return std::make_unique<WaitingSave>(Entry(u"SaveGame"), name, m_scene); }

		fs::path SaveFolder() const { return file::toFsPath(m_saves.GetSaveDirectory()); }
		fs::path SaveFile(const std::string& name) const { return SaveFolder() / (name + ".vsave2"); }

		// Saves the ledger's count under the name, then dates the file `age` minutes back.
		void MakeSave(const char16_t* name, std::int32_t count, int age)
		{
			m_game.Counter().m_count = count;
			m_saves.SaveDirect(SaveStateGameSystem::MakeFullSaveName(name), false);
			const fs::path path = SaveFolder() / file::toFsPath(SaveStateGameSystem::MakeFullSaveName(name));
			fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::minutes(age));
		}

		Names List(std::int32_t maxNumber) { return namesOf(Call(u"ListSaveFiles", {number(maxNumber)})); }
		Names Menu(std::int32_t perPage, bool onlyOnePage)
		{
			return namesOf(Call(u"ListOutputSaveFiles", {number(perPage), text(u"New"), flag(onlyOnePage)}));
		}

		static inline const std::chrono::milliseconds s_retryDelay = file::MappedFile::GetRetryDelay();
		test::TempDir m_folder;
		core::BaseContext m_context;
		test::PlayerGame m_game{m_folder.Path(), m_context};
		SaveStateGameSystem& m_saves = m_game.Saves();
		const game::SceneContext m_scene{m_game.GetGameContext(), nullptr};
	};

	TEST(SaveStateGameSystemNameTest, FullNameAddsTheExtensionOnlyWhenItIsMissing)
	{
		const std::pair<const char16_t*, const char16_t*> cases[] = {
			{u"Slot1", u"Slot1.vsave2"},
			{u"Slot1.vsave2", u"Slot1.vsave2"},
			{u"", u".vsave2"},
			{u"Slotvsave2", u"Slotvsave2"},
			{u"Chapter\\Slot", u"Chapter\\Slot.vsave2"},
		};
		for (const auto& [name, full] : cases)
			EXPECT_EQ(SaveStateGameSystem::MakeFullSaveName(name), std::u16string(full)) << sys::toUtf8(name);
	}

	TEST(SaveStateGameSystemNameTest, NamesThatLeaveTheSaveFolderAreUnsafe)
	{
		for (const char16_t* name : {u"..\\Escape", u"Sub\\..\\..\\Escape", u"Sub/../x", u"..", u"\\tmp\\x", u"/tmp/x", u"C:\\x", u"C:x"})
			EXPECT_FALSE(SaveStateGameSystem::IsSafeSaveName(name)) << sys::toUtf8(name);
		for (const char16_t* name : {u"Slot", u"Chapter\\Slot", u"Slot..1", u"...", u"", u"a.b\\c"})
			EXPECT_TRUE(SaveStateGameSystem::IsSafeSaveName(name)) << sys::toUtf8(name);
	}

	TEST_F(SaveStateGameSystemTest, SaveLoadListAndDeleteAcrossTicksThroughTheScriptFunctions)
	{
		m_game.Counter().m_count = 3;
		EXPECT_EQ(Call(u"SaveGameDirect", {text(u"Slot1")}), flag(true));
		EXPECT_TRUE(fs::is_regular_file(SaveFile("Slot1")));
		EXPECT_EQ(m_saves.GetLastSave(), sys::WStringView(u"Slot1"));
		fs::last_write_time(SaveFile("Slot1"), fs::file_time_type::clock::now() - std::chrono::minutes(5));

		// A waiting save: written at the end of the tick, reported at the next poll.
		m_game.Counter().m_count = 7;
		std::unique_ptr<WaitingSave> wait = Save(u"Slot2");
		EXPECT_FALSE(wait->Poll());
		EXPECT_FALSE(fs::exists(SaveFile("Slot2")));
		m_game.Tick();
		EXPECT_TRUE(fs::is_regular_file(SaveFile("Slot2")));
		EXPECT_TRUE(wait->Poll());
		EXPECT_EQ(wait->Success(), flag(true));
		EXPECT_EQ(m_saves.GetLastSave(), sys::WStringView(u"Slot2"));

		EXPECT_EQ(List(-1), (Names{"Slot2", "Slot1"}));
		EXPECT_EQ(Call(u"HasValidSaves"), flag(true));

		// A load waits for the next tick's PreUpdate.
		Call(u"LoadGame", {text(u"Slot1")});
		EXPECT_EQ(m_game.Counter().m_count, 7);
		m_game.Tick();
		EXPECT_EQ(m_game.Counter().m_count, 3);
		EXPECT_EQ(m_saves.GetLastSave(), sys::WStringView(u"Slot1"));

		EXPECT_EQ(Call(u"SaveExists", {text(u"Slot1")}), flag(true));
		Call(u"DeleteSave", {text(u"Slot1")});
		EXPECT_EQ(Call(u"SaveExists", {text(u"Slot1")}), flag(false));
		EXPECT_EQ(List(-1), (Names{"Slot2"}));
		// Deleting a missing save is no error; the last save stays.
		Call(u"DeleteSave", {text(u"Slot1")});
		EXPECT_EQ(m_saves.GetLastSave(), sys::WStringView(u"Slot1"));
	}

	TEST_F(SaveStateGameSystemTest, WaitingSaveInTheTickOfALoadHoldsTheStateBeforeTheLoad)
	{
		MakeSave(u"Old", 1, 10);
		m_game.Counter().m_count = 2;
		// Both calls during a tick's update, then the end of that tick.
		Call(u"LoadGame", {text(u"Old")});
		std::unique_ptr<WaitingSave> wait = Save(u"Before");
		m_saves.PostUpdate(1.0f / 60.0f);
		EXPECT_TRUE(wait->Poll());
		EXPECT_EQ(wait->Success(), flag(true));
		EXPECT_EQ(m_game.Counter().m_count, 2);
		// The load follows at the next tick.
		m_game.Tick();
		EXPECT_EQ(m_game.Counter().m_count, 1);

		// A save still pending when a load runs is dropped; its script keeps waiting.
		// (A script left waiting for ever keeps its frame, and the frame's operation, past the test: the
		// pending save that the load drops is not run as a script here.)
		Call(u"LoadGame", {text(u"Before")});
		m_game.Tick();
		EXPECT_EQ(m_game.Counter().m_count, 2);
	}

	TEST_F(SaveStateGameSystemTest, FailedLoadsReturnFalseAndRecordNoLastSave)
	{
		MakeSave(u"Good", 4, 1);
		test::writeFileBytes(SaveFile("Foreign"), "SaveState:\n\tVersion: 2\n\tGame: 'Other'\n");
		test::writeFileBytes(SaveFile("Broken"), "SaveState: [\n");
		m_game.Counter().m_count = 9;

		const test::LogCapture log;
		for (const char16_t* name : {u"Foreign.vsave2", u"Broken.vsave2", u"Missing.vsave2"})
			EXPECT_FALSE(m_saves.LoadDirect(name, true)) << sys::toUtf8(name);
		EXPECT_EQ(m_game.Counter().m_count, 9);
		EXPECT_TRUE(log.Contains("GAME Error: Failed to load save from file 'Foreign.vsave2', due to incompatibility."));
		EXPECT_TRUE(log.Contains("GAME Error: Failed to load savegame 'Missing.vsave2': "));

		for (const char16_t* name : {u"Foreign", u"Missing"})
		{
			Call(u"LoadGame", {text(name)});
			m_game.Tick();
			EXPECT_EQ(m_saves.GetLastSave(), sys::WStringView()) << sys::toUtf8(name);
		}
		EXPECT_TRUE(m_saves.LoadDirect(u"Good.vsave2", false));
		EXPECT_EQ(m_game.Counter().m_count, 4);

		// Neither counts as a save this game has; the file system still knows them.
		EXPECT_EQ(Call(u"SaveExists", {text(u"Foreign")}), flag(false));
		EXPECT_EQ(Call(u"SaveExistsFilesystem", {text(u"Foreign")}), flag(true));
		EXPECT_EQ(m_saves.IsInvalidSave(u"Foreign"), std::u16string(u"Failed to load savegame Foreign.vsave2. File is from another game ('Other', is 'Orsolund')."));
		EXPECT_TRUE(m_saves.IsInvalidSave(u"Broken").has_value());
		EXPECT_FALSE(m_saves.IsInvalidSave(u"Good").has_value());
		EXPECT_EQ(List(-1), (Names{"Good"}));
	}

	TEST_F(SaveStateGameSystemTest, ListingKeepsTheNewestValidSavesOfTheFolderItself)
	{
		MakeSave(u"E", 1, 50);
		MakeSave(u"D", 1, 40);
		MakeSave(u"C", 1, 30);
		MakeSave(u"B", 1, 20);
		MakeSave(u"A", 1, 10);
		MakeSave(u"Sub\\Deep", 1, 1);
		// The extension is compared exactly.
		fs::copy_file(SaveFile("A"), SaveFolder() / "Upper.VSAVE2");

		EXPECT_EQ(List(2), (Names{"A", "B"}));
		EXPECT_EQ(List(0), (Names{"A", "B", "C", "D", "E"}));
		EXPECT_EQ(List(-1), (Names{"A", "B", "C", "D", "E"}));
		// File names are case-sensitive here: the save name finds no file.
		EXPECT_EQ(Call(u"SaveExistsFilesystem", {text(u"Upper")}), flag(false));
		EXPECT_EQ(Call(u"SaveExists", {text(u"Sub\\Deep")}), flag(true));
	}

	TEST_F(SaveStateGameSystemTest, SaveMenuPutsTheLastSaveFirstAndFillsThePageWithNewEntries)
	{
		MakeSave(u"B", 1, 20);
		MakeSave(u"A", 1, 10);
		EXPECT_EQ(Menu(4, false), (Names{"New", "A", "B", "New"}));

		Call(u"LoadGame", {text(u"B")});
		m_game.Tick();
		EXPECT_EQ(Menu(4, false), (Names{"B", "A", "New", "New"}));
		// The last save stays first after its file is gone.
		MakeSave(u"C", 1, 30);
		EXPECT_EQ(Menu(2, true), (Names{"B", "A"}));
		Call(u"DeleteSave", {text(u"B")});
		EXPECT_EQ(Menu(3, false), (Names{"B", "A", "C"}));

		// A hidden last save keeps its place on the page, unseen.
		setSetting(m_game.Settings(), u"HiddenSaves", core::Variable::FromValue(SaveGameExtention::HiddenSaves{core::String(u"B")}));
		EXPECT_EQ(Menu(4, false), (Names{"A", "C", "New"}));
	}

	TEST_F(SaveStateGameSystemTest, FreeSaveNamesCountOnFromTrailingDigits)
	{
		for (const char16_t* name : {u"Save", u"Save2", u"Save9", u"123", u"Save255", u"Big99999999999999999999"})
			MakeSave(name, 1, 1);
		const std::pair<const char16_t*, const char16_t*> cases[] = {
			{u"Free", u"Free"},
			{u"Save", u"Save3"},
			{u"Save9", u"Save10"},
			{u"123", u"1232"},
			{u"Save255", u"Save256"},
			// Too many digits to count on: numbered like a name without digits.
			{u"Big99999999999999999999", u"Big999999999999999999992"},
		};
		for (const auto& [name, free] : cases)
			EXPECT_EQ(Call(u"MakeFreeSaveName", {text(name)}), text(free)) << sys::toUtf8(name);
	}

	TEST_F(SaveStateGameSystemTest, FreeSaveNameSearchEndsWithAnErrorWhenEveryNumberIsTaken)
	{
		MakeSave(u"Full", 1, 1);
		for (std::uint32_t i = 2; i < 2 + SaveStateGameSystem::MAX_FREE_NAME_TRIES; ++i)
			fs::copy_file(SaveFile("Full"), SaveFile("Full" + std::to_string(i)));
		EXPECT_THROW(Call(u"MakeFreeSaveName", {text(u"Full")}), VLRuntimeError);
		fs::remove(SaveFile("Full500"));
		EXPECT_EQ(Call(u"MakeFreeSaveName", {text(u"Full")}), text(u"Full500"));
	}

	TEST_F(SaveStateGameSystemTest, NamesOutsideTheSaveFolderAreRefused)
	{
		const fs::path outside = SaveFolder().parent_path() / "Escape.vsave2";
		MakeSave(u"Kept", 5, 1);
		m_game.Counter().m_count = 6;
		const test::LogCapture log;
		for (const char16_t* name : {u"..\\Escape", u"Sub\\..\\..\\Escape"})
		{
			EXPECT_EQ(Call(u"SaveGameDirect", {text(name)}), flag(false));
			std::unique_ptr<WaitingSave> wait = Save(name);
			EXPECT_TRUE(wait->Poll());
			EXPECT_EQ(wait->Success(), flag(false));
			m_game.Tick();
			EXPECT_THROW(Call(u"DeleteSave", {text(name)}), VLRuntimeError);
			EXPECT_THROW(Call(u"MakeFreeSaveName", {text(name)}), VLRuntimeError);
			EXPECT_EQ(Call(u"SaveExistsFilesystem", {text(name)}), flag(false));
		}
		EXPECT_FALSE(fs::exists(outside));
		EXPECT_TRUE(log.Contains("GAME Error: Refused save name '..\\Escape': a save name must stay inside the save folder."));

		// A refused load changes nothing, also not at the next tick.
		fs::copy_file(SaveFile("Kept"), outside);
		Call(u"LoadGame", {text(u"..\\Escape")});
		m_game.Tick();
		EXPECT_EQ(m_game.Counter().m_count, 6);
		EXPECT_EQ(m_saves.GetLastSave(), sys::WStringView());
	}

	TEST_F(SaveStateGameSystemTest, ListenersHearOfNotifiedSavesOnly)
	{
		std::vector<std::u16string> heard;
		struct Listener
		{
			std::vector<std::u16string>* heard;
			void OnSaved(sys::WStringView name) { heard->push_back(name.ToString()); }
		} listener{&heard};
		m_saves.onSaved += core::bind<&Listener::OnSaved>(&listener);

		Call(u"SaveGameDirect", {text(u"Script")});
		m_saves.SaveDirect(u"Quiet.vsave2", false);
		m_saves.SaveDirect(u"Chapter\\Loud.vsave2", true);
		EXPECT_EQ(heard, (std::vector<std::u16string>{u"Script.vsave2", u"Chapter\\Loud.vsave2"}));
		EXPECT_TRUE(fs::is_regular_file(SaveFolder() / "Chapter" / "Loud.vsave2"));
	}

	TEST_F(SaveStateGameSystemTest, VersionFunctionsReportTheSaveSettings)
	{
		const SaveVersion version{1, 2, 3, ReleaseStage::Release};
		setSetting(m_game.Settings(), u"CurrentVersion", core::Variable::FromValue(version));
		setSetting(m_game.Settings(), u"Build", number(45));
		EXPECT_EQ(Call(u"GetVersionString"), text(u"(RELEASE) V1.2.3 Build 45"));
		EXPECT_EQ(Call(u"GetCurrentVersion"), core::Variable::FromValue(version));
		setSetting(m_game.Settings(), u"CurrentVersion", core::Variable::FromValue(SaveVersion{0, 9, 0, ReleaseStage::Beta}));
		EXPECT_EQ(m_saves.GetFullVersionString(), u"(BETA) V0.9.0 Build 0");
		EXPECT_EQ(Call(u"CanSave"), flag(true));
	}
}
