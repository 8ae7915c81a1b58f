#include "engine/Game/GameIO.h"

#include "engine/Core/GameTimeExtention.h"
#include "engine/Game/Game.h"
#include "engine/Game/SaveGameExtention.h"
#include "engine/Gfx/BlockFiles.h"
#include "engine/System/Compression.h"
#include "samples/Builder/BuildContext.h"
#include "samples/Builder/ProjectBuilder.h"
#include "sdk/File/FileException.h"
#include "sdk/File/FileStreamStore.h"
#include "sdk/File/IntermediateDir.h"
#include "sdk/File/SystemPath.h"
#include "sdk/File/WorkingDirectory.h"
#include "sdk/System/Format.h"
#include "tests/engine/Game/GameTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace vl;
using vl::game::ReleaseStage;
using vl::game::SaveVersion;
using vl::test::game::NotesExtention;
using vl::test::game::events;
using vl::test::game::extention;
namespace fs = std::filesystem;

namespace
{
	// A project with settings for every kind of attribute and a text of its own for "Notes".
	constexpr const char* SampleProject = "Project:\n"
										  "\tVersion: 3\n"
										  "\tName: 'Sample'\n"
										  "\tPreferGameFolderForConfig: 1\n"
										  "\tExtentions:\n"
										  "\t\tGameTime:\n"
										  "\t\t\tAttributes:\n"
										  "\t\t\t\tTimeStep: 0.05\n"
										  "\t\t\t\tUseAlphaInterpolation: 0\n"
										  "\t\tSave:\n"
										  "\t\t\tAttributes:\n"
										  "\t\t\t\tCurrentVersion: {Major: 1, Minor: 2, Revision: 0, Release: Beta}\n"
										  "\t\t\t\tBuild: 12\n"
										  "\t\t\t\tHiddenSaves: ['Auto', 'Quick']\n"
										  "\t\tNotes:\n"
										  "\t\t\tAttributes:\n"
										  "\t\t\t\tTitle: 'Diary'\n"
										  "\t\t\t\tArea: {X: 1, Y: 2, Width: 3, Height: 4}\n";

	class GameIOTest : public ::testing::Test
	{
	protected:
		GameIOTest() { NotesExtention::RegisterWith(m_engine.GetContext()); }

		// A project folder with the document and the given files below "Game/Data".
		fs::path WriteProject(const std::string& document, const std::vector<std::pair<std::string, std::string>>& dataFiles = {})
		{
			const fs::path folder = test::game::newFolder("Project");
			test::writeFileBytes(folder / "Sample.vproject", document);
			for (const auto& [name, text] : dataFiles)
				test::writeFileBytes(folder / "Game" / "Data" / name, text);
			return folder;
		}

		sys::Pointer<game::Game> Load(const fs::path& folder)
		{
			events().clear();
			return m_io.Load(file::fromFsPath(folder / "Sample.vproject"), m_engine.GetContext());
		}

		sample::BuildContext m_engine;
		game::GameIO m_io{m_engine.GetGameManager()};
	};

	TEST_F(GameIOTest, TextProjectLoadsSavesAndReloadsEqual)
	{
		const fs::path folder = WriteProject(SampleProject, {{"Notes.vyml", "hello"}, {"Plugins.vyml", "Plugins: []"}});
		const sys::Pointer<game::Game> game = Load(folder);

		const std::u16string path = file::fromFsPath(folder) + u"\\";
		EXPECT_EQ(game->GetName(), u"Sample");
		EXPECT_EQ(game->GetPath(), sys::WStringView(path));
		EXPECT_TRUE(game->PrefersGameFolderForConfig());
		EXPECT_EQ(game->GetConfigPath(), sys::WStringView(path + u"Saved"));
		EXPECT_EQ(file::getIntermediateDir(), sys::WStringView(path + u"Intermediate\\"));
		EXPECT_TRUE(fs::is_directory(folder / "Intermediate"));

		const auto& time = extention<core::GameTimeExtention>(*game);
		EXPECT_EQ(time.GetTimeStep(), 0.05f);
		EXPECT_EQ(time.GetMaxUpdateDuration(), core::GameTimeExtention::DEFAULT_MAX_UPDATEDURATION);
		EXPECT_FALSE(time.UseAlphaInterpolation());
		const auto& save = extention<game::SaveGameExtention>(*game);
		EXPECT_EQ(save.GetCurrentVersion(), (SaveVersion{1, 2, 0, ReleaseStage::Beta}));
		// "CurrentVersion" resets the build, then the stored build is set.
		EXPECT_EQ(save.GetBuild(), 12);
		EXPECT_TRUE(save.IsSaveHidden(u"Quick"));
		auto& notes = extention<NotesExtention>(*game);
		EXPECT_EQ(notes.m_title.ToView(), u"Diary");
		EXPECT_EQ(notes.m_area, (math::Rect<int>{1, 2, 3, 4}));
		EXPECT_EQ(notes.m_width, 7);
		EXPECT_EQ(events(), (std::vector<std::string>{"Notes OnPreLoad", "Notes OnLoad 'hello'"}));

		// Saving writes the entries in name order, whatever the type indices.
		notes.m_text = "changed";
		game::GameIO::Save(*game);
		const std::string document = test::readFileBytes(folder / "Sample.vproject");
		const std::size_t gameTime = document.find("\t\tGameTime:");
		const std::size_t notesEntry = document.find("\t\tNotes:");
		const std::size_t plugins = document.find("\t\tPlugins:");
		const std::size_t saveEntry = document.find("\t\tSave:");
		ASSERT_NE(saveEntry, std::string::npos) << document;
		EXPECT_LT(gameTime, notesEntry);
		EXPECT_LT(notesEntry, plugins);
		EXPECT_LT(plugins, saveEntry);
		// Defaults are left out; an extension without other settings keeps an empty map.
		EXPECT_EQ(document.find("MaxUpdateDuration"), std::string::npos) << document;
		EXPECT_EQ(document.find("Width: 7"), std::string::npos) << document;
		EXPECT_NE(document.find("Plugins:\r\n\t\t\tAttributes: {}"), std::string::npos) << document;
		EXPECT_EQ(test::readFileBytes(folder / "Game" / "Data" / "Notes.vyml"), "changed");

		const sys::Pointer<game::Game> again = Load(folder);
		EXPECT_EQ(again->GetName(), u"Sample");
		EXPECT_TRUE(again->PrefersGameFolderForConfig());
		test::game::expectSameAttributes(*game, *again);
		EXPECT_EQ(extention<NotesExtention>(*again).m_text, "changed");
		EXPECT_EQ(extention<game::SaveGameExtention>(*again).GetBuild(), 12);
	}

	TEST_F(GameIOTest, ProjectFolderWithADotStillEndsInASeparator)
	{
		const fs::path folder = test::game::newFolder("Dotted") / "My.Game";
		test::writeFileBytes(folder / "Sample.vproject", SampleProject);
		test::writeFileBytes(folder / "Game" / "Data" / "Notes.vyml", "dotted");
		const sys::Pointer<game::Game> game = Load(folder);
		EXPECT_EQ(game->GetPath(), sys::WStringView(file::fromFsPath(folder) + u"\\"));
		// So the data folder lies inside the project folder.
		EXPECT_EQ(extention<NotesExtention>(*game).m_text, "dotted");
	}

	TEST_F(GameIOTest, OwnFileFallsBackToTheOlderExtensionAndElseStartsNew)
	{
		struct Case
		{
			std::vector<std::pair<std::string, std::string>> files;
			std::vector<std::string> calls;
		};
		const std::vector<Case> cases = {
			{{{"Notes.vyml", "new"}, {"Notes.vxm", "old"}}, {"Notes OnPreLoad", "Notes OnLoad 'new'"}},
			{{{"Notes.vxm", "old"}}, {"Notes OnPreLoad", "Notes OnLoad 'old'"}},
			{{}, {"Notes OnNew"}},
		};
		for (const Case& row : cases)
		{
			const sys::Pointer<game::Game> game = Load(WriteProject(SampleProject, row.files));
			EXPECT_EQ(events(), row.calls);
		}
	}

	TEST_F(GameIOTest, SavingWritesOnlyTheOwnFilesAndRemovesStaleOnes)
	{
		// GameTime keeps no file: stale files of it go; Notes keeps its older file beside the new one.
		const fs::path folder = WriteProject(SampleProject, {{"Notes.vxm", "old"}, {"GameTime.vyml", "stale"}, {"GameTime.vxm", "stale"}});
		const sys::Pointer<game::Game> game = Load(folder);
		game::GameIO::Save(*game);
		const fs::path data = folder / "Game" / "Data";
		EXPECT_FALSE(fs::exists(data / "GameTime.vyml"));
		EXPECT_FALSE(fs::exists(data / "GameTime.vxm"));
		EXPECT_FALSE(fs::exists(data / "Save.vyml"));
		EXPECT_EQ(test::readFileBytes(data / "Notes.vyml"), "old");
		EXPECT_TRUE(fs::exists(data / "Notes.vxm"));
		EXPECT_EQ(test::readFileBytes(data / "Plugins.vyml"), "Plugins: []");
	}

	TEST_F(GameIOTest, OlderDocumentsKeepSettingsInTheEntryAndUseTheDocumentsFolder)
	{
		// Version 1: the attributes stand in the entry itself, and a rectangle
		// written as flat member keys is read into it, except "Width", which is
		// an attribute of its own.
		const sys::Pointer<game::Game> first = Load(WriteProject("Project:\n\tVersion: 1\n\tName: 'Sample'\n\tPreferGameFolderForConfig: 1\n"
																 "\tExtentions:\n\t\tNotes: {Title: 'Old', X: 5, Height: 6, Width: 9}\n"
																 "\t\tSave: {Major: 2, Build: 3}\n"));
		EXPECT_FALSE(first->PrefersGameFolderForConfig());
		const auto& notes = extention<NotesExtention>(*first);
		EXPECT_EQ(notes.m_title.ToView(), u"Old");
		EXPECT_EQ(notes.m_area, (math::Rect<int>{5, 0, 0, 6}));
		EXPECT_EQ(notes.m_width, 9);
		EXPECT_EQ(extention<game::SaveGameExtention>(*first).GetCurrentVersion(), (SaveVersion{2, 0, 0, ReleaseStage::Alpha}));
		EXPECT_EQ(extention<game::SaveGameExtention>(*first).GetBuild(), 3);

		// Version 2: "PreferGameFolderForConfig" is not read yet; an entry that
		// is no map leaves the defaults.
		const sys::Pointer<game::Game> second = Load(WriteProject("Project:\n\tVersion: 2\n\tName: 'Sample'\n\tPreferGameFolderForConfig: 1\n"
																  "\tExtentions:\n\t\tNotes: 5\n"
																  "\t\tGameTime:\n\t\t\tAttributes: {TimeStep: 0.1}\n"));
		EXPECT_FALSE(second->PrefersGameFolderForConfig());
		EXPECT_EQ(second->GetConfigPath(), sys::WStringView(file::fromFsPath(test::game::documentsFolder() / "Sample")));
		EXPECT_EQ(extention<NotesExtention>(*second).m_title.ToView(), u"Untitled");
		EXPECT_EQ(extention<core::GameTimeExtention>(*second).GetTimeStep(), 0.1f);
	}

	TEST_F(GameIOTest, PreferGameFolderReadsAsTrueUnlessEmptyOrStartingWithZero)
	{
		const std::vector<std::pair<std::string, bool>> cases = {
			{"\tPreferGameFolderForConfig: ''\n", false},
			{"\tPreferGameFolderForConfig: 0\n", false},
			{"\tPreferGameFolderForConfig: 0x1\n", false},
			{"\tPreferGameFolderForConfig: 1\n", true},
			{"\tPreferGameFolderForConfig: yes\n", true},
			{"\tPreferGameFolderForConfig: false\n", true},
			{"", false},
		};
		for (const auto& [line, expected] : cases)
		{
			const sys::Pointer<game::Game> game = Load(WriteProject("Project:\n\tVersion: 3\n\tName: 'Sample'\n" + line + "\tExtentions: {}\n"));
			EXPECT_EQ(game->PrefersGameFolderForConfig(), expected) << line;
		}
	}

	TEST_F(GameIOTest, MalformedOrNewerDocumentsAreRefused)
	{
		const std::vector<std::pair<std::string, std::string>> cases = {
			{"Project:\n\tVersion: 4\n\tName: 'Sample'\n\tExtentions: {}\n", "version '4'"},
			{"Project:\n\tVersion: 3\n\tExtentions: {}\n", "\"Name\""},
			{"Project:\n\tVersion: 3\n\tName: 'Sample'\n", "\"Extentions\""},
			{"Scene:\n\tVersion: 1\n", "Project"},
		};
		for (const auto& [document, mentioned] : cases)
		{
			try
			{
				Load(WriteProject(document));
				ADD_FAILURE() << "accepted: " << document;
			}
			catch (const file::FileException& error)
			{
				EXPECT_NE(std::string(error.what()).find(mentioned), std::string::npos) << error.what();
			}
		}
	}

	TEST_F(GameIOTest, NewProjectHasDefaultsAndItsFolders)
	{
		const fs::path folder = test::game::newFolder("New");
		events().clear();
		const sys::Pointer<game::Game> game = m_io.New(u"Fresh", file::fromFsPath(folder / "Fresh.vproject"), m_engine.GetContext());
		EXPECT_EQ(game->GetName(), u"Fresh");
		EXPECT_FALSE(game->PrefersGameFolderForConfig());
		EXPECT_EQ(events(), (std::vector<std::string>{"Notes OnNew"}));
		EXPECT_TRUE(fs::is_directory(folder / "Intermediate"));
		EXPECT_TRUE(fs::is_directory(folder / "Game" / "Data"));
		// The plug-in list's folder, next to the data folder.
		EXPECT_TRUE(fs::is_directory(folder / "Game" / "Plugins"));
		for (const sys::Pointer<game::BaseGameExtention>& each : game->GetExtentions())
			EXPECT_TRUE(each->GetDeclaration().IsDefault(*each));

		game::GameIO::Save(*game);
		EXPECT_TRUE(fs::exists(folder / "Fresh.vproject"));
		const sys::Pointer<game::Game> again = m_io.Load(file::fromFsPath(folder / "Fresh.vproject"), m_engine.GetContext());
		test::game::expectSameAttributes(*game, *again);
	}

	TEST_F(GameIOTest, BuiltFormLoadsToTheSameGame)
	{
		for (const bool debug : {false, true})
		{
			SCOPED_TRACE(debug ? "debug streams" : "plain streams");
			const fs::path folder = WriteProject(SampleProject, {{"Notes.vyml", "hello"}, {"Plugins.vyml", "Plugins: []"}});
			const sys::Pointer<game::Game> text = Load(folder);
			const std::u16string written = sample::writeBuiltGame(*text, m_engine.GetContext(), debug);
			EXPECT_EQ(written, file::fromFsPath(folder / "Sample.vlgame"));
			EXPECT_TRUE(fs::exists(folder / "Game" / "Data.vpak"));

			// The player loads from the folder that holds the built project file.
			const file::WorkingDirectory root(file::fromFsPath(folder), true);
			events().clear();
			const sys::Pointer<game::Game> built = m_io.LoadBinary(u"Sample.vlgame", m_engine.GetContext());
			EXPECT_EQ(built->GetName(), text->GetName());
			EXPECT_EQ(built->GetPath(), text->GetPath());
			EXPECT_TRUE(built->PrefersGameFolderForConfig());
			EXPECT_EQ(built->GetConfigPath(), text->GetConfigPath());
			test::game::expectSameAttributes(*text, *built);
			EXPECT_EQ(extention<game::SaveGameExtention>(*built).GetBuild(), 12);
			// Each binary hook read its own piece, in pass order.
			EXPECT_EQ(events(), (std::vector<std::string>{"Notes OnPostLoadBinary 'pre:hello:post'"}));
			EXPECT_EQ(extention<NotesExtention>(*built).m_binary, "pre:hello:post");
		}
		bool registered = false;
		for (const gfx::BlockFile& block : gfx::getBlockFiles())
			registered = registered || (block.first == u"Game" && block.second.ends_with(u"Data.vpak"));
		EXPECT_TRUE(registered);
	}

	TEST_F(GameIOTest, BuiltDataOfAnotherLayoutFailsAtTheNameCheck)
	{
		struct Case
		{
			void (*write)(file::OutFileStream& stream);
			std::string message;
		};
		const std::vector<Case> cases = {
			{[](file::OutFileStream& stream) { stream.WriteCustomValueCheck(sys::WStringView(u"Assets")); }, "Invalid custom-stored valued."},
			{[](file::OutFileStream& stream) { stream.WriteRaw(0x1234); }, "Invalid debug-info identifier 4660 (was expecting 818345815)."},
		};
		for (const Case& row : cases)
		{
			const fs::path folder = test::game::newFolder("Broken");
			{
				file::OutFileStreamStoreFile project(file::fromFsPath(folder / "Broken.vlgame"), true);
				project.WriteString("");
				project.WriteWideString(u"Broken");
				project.WriteBool(true);
				project.Close();
				file::OutFileStreamStoreMemory data(true);
				data.WriteString("");
				row.write(data);
				fs::create_directories(folder / "Game");
				sys::Compression::Compress(data, file::fromFsPath(folder / "Game" / "Data.vpak"));
			}
			const file::WorkingDirectory root(file::fromFsPath(folder), true);
			try
			{
				m_io.LoadBinary(u"Broken.vlgame", m_engine.GetContext());
				ADD_FAILURE() << "accepted";
			}
			catch (const file::FileException& error)
			{
				const std::string message = error.what();
				EXPECT_EQ(message.rfind("Failed to read file '", 0), 0u) << message;
				EXPECT_TRUE(message.ends_with("Data.vpak': " + row.message)) << message;
			}
		}
	}

	TEST_F(GameIOTest, DamagedBuiltProjectFilesAreRefusedNamingTheFile)
	{
		const fs::path folder = WriteProject(SampleProject, {{"Notes.vyml", "hello"}, {"Plugins.vyml", "Plugins: []"}});
		sample::writeBuiltGame(*Load(folder), m_engine.GetContext(), false);
		const std::string good = test::readFileBytes(folder / "Sample.vlgame");
		// Plain: header, the skipped text, the name "Sample", the flag.
		std::uint32_t skipped = 0;
		std::memcpy(&skipped, good.data() + 9, sizeof(skipped));
		const std::size_t nameAt = 13 + skipped;
		ASSERT_EQ(good.size(), nameAt + 4 + 12 + 1);
		const auto withWord = [&good](std::size_t offset, std::uint32_t word)
		{
			std::string bytes = good;
			std::memcpy(bytes.data() + offset, &word, sizeof(word));
			return bytes;
		};
		const auto endOfData = [](std::uint64_t wanted, std::size_t position, std::size_t left)
		{ return sys::format("Unexpected end of data: {} bytes wanted at position {}, {} left (the data is cut or damaged).", wanted, position, left); };
		struct Case
		{
			const char* name;
			std::string bytes;
			std::string message;
		};
		const std::vector<Case> cases = {
			{"cut in the name's length", good.substr(0, nameAt + 2), endOfData(4, nameAt, 2)},
			{"header only", good.substr(0, 9), endOfData(4, 9, 0)},
			{"huge text length", withWord(9, 0xFFFFFFFF), endOfData(4294967295, 13, good.size() - 13)},
			{"huge name length", withWord(nameAt, 0xFFFFFFFF), endOfData(8589934590, nameAt + 4, good.size() - nameAt - 4)},
			{"shorter name", withWord(nameAt, 5), "2 bytes follow the project's settings."},
			{"empty name", withWord(nameAt, 0).substr(0, nameAt + 4) + good.substr(good.size() - 1), "The project has no name."},
		};
		const file::WorkingDirectory root(file::fromFsPath(folder), true);
		for (const Case& row : cases)
		{
			SCOPED_TRACE(row.name);
			test::writeFileBytes(folder / "Sample.vlgame", row.bytes);
			try
			{
				m_io.LoadBinary(u"Sample.vlgame", m_engine.GetContext());
				ADD_FAILURE() << "accepted";
			}
			catch (const file::FileException& error)
			{
				EXPECT_EQ(std::string(error.what()), "Failed to read file 'Sample.vlgame': " + row.message);
			}
		}

		// The data file: a stored size that its compressed bytes cannot hold.
		test::writeFileBytes(folder / "Sample.vlgame", good);
		std::string data = test::readFileBytes(folder / "Game" / "Data.vpak");
		std::memset(data.data() + 9, 0xFF, 4);
		test::writeFileBytes(folder / "Game" / "Data.vpak", data);
		try
		{
			m_io.LoadBinary(u"Sample.vlgame", m_engine.GetContext());
			ADD_FAILURE() << "accepted";
		}
		catch (const file::FileException& error)
		{
			const std::string message = error.what();
			EXPECT_NE(message.find("Data.vpak': Failed to uncompress file: a stored size of 4294967295 bytes cannot come from "), std::string::npos)
				<< message;
		}
	}

	TEST_F(GameIOTest, BuilderWritesTheBuiltFormBesideTheProject)
	{
		const fs::path folder = WriteProject(SampleProject, {{"Notes.vyml", "built"}});
		const std::u16string written = sample::buildProject(file::fromFsPath(folder), m_engine.GetContext(), false);
		EXPECT_EQ(written, file::fromFsPath(folder / "Sample.vlgame"));
		const file::WorkingDirectory root(file::fromFsPath(folder), true);
		const sys::Pointer<game::Game> built = m_io.LoadBinary(u"Sample.vlgame", m_engine.GetContext());
		EXPECT_EQ(extention<NotesExtention>(*built).m_binary, "pre:built:post");
		// The plug-in list wrote its (empty) data into the built game's plug-in folder.
		EXPECT_TRUE(fs::is_directory(folder / "Game" / "Plugins"));
	}
}
