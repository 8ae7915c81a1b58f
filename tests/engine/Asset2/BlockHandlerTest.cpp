#include "BlockWorld.h"
#include "tests/support/LogCapture.h"

#include "sdk/File/FileStream.h"
#include "sdk/File/WorkingDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

using namespace vl;
using namespace vl::asset2;
using test::NoteAsset;

namespace
{
	namespace fs = std::filesystem;

	// A "Game" block of three notes, loaded.
	struct LoadedBlock
	{
		LoadedBlock()
		{
			for (const char* name : {"Hero", "Sword", "Shield"})
				test::writeNote(project / "Assets", name, name == std::string("Hero") ? "00000000000000A1" : name == std::string("Sword") ? "00000000000000A2" : "00000000000000A3",
					std::string(name) + " text");
			handler.Load();
		}

		NoteAsset& Note(std::uint64_t uid) { return static_cast<NoteAsset&>(*world.storage.GetAsset(uid)); }
		std::string Source(const char* name) { return test::readFileBytes(project / "Assets" / (std::string(name) + ".note")); }
		fs::file_time_type AssetFileTime(const char* name) { return fs::last_write_time(project / "Assets" / (std::string(name) + ".vasset2")); }

		test::TempDir project;
		file::WorkingDirectory inProject{test::wide(project.Path())};
		test::BlockWorld world;
		BlockHandler handler{world.io, core::Scope::Game, false, u"Game"};
	};

	using Saved = std::tuple<std::uint64_t, bool, bool>;
}

TEST(BlockHandlerTest, SavingFollowsTheDirtyState)
{
	LoadedBlock block;
	std::vector<Saved> saved;
	block.world.io.onAssetSaved.Bind([&saved](const BaseAsset& asset, bool file, bool data) { saved.emplace_back(asset.GetUID(), file, data); });
	const auto fileTime = block.AssetFileTime("Hero");
	const auto past = fileTime - std::chrono::hours(1);
	for (const char* name : {"Hero", "Sword", "Shield"})
		fs::last_write_time(block.project / "Assets" / (std::string(name) + ".vasset2"), past);

	NoteAsset& hero = block.Note(0xA1);
	NoteAsset& sword = block.Note(0xA2);
	NoteAsset& shield = block.Note(0xA3);
	hero.m_text = "hero changed";
	sword.m_text = "sword changed";
	shield.m_text = "shield changed";
	hero.m_speed = 4.0f;
	block.world.io.NotifyDirtyAsset(hero, AssetDirtyState::AssetFile);
	block.world.io.NotifyDirtyAsset(sword, AssetDirtyState::Data);
	block.world.io.NotifyDirtyAsset(shield, AssetDirtyState::Data);
	block.world.io.NotifyDirtyAsset(shield, AssetDirtyState::Data);
	EXPECT_EQ(block.handler.GetDirtyState(shield), AssetDirtyState::Data);
	block.world.io.NotifyDirtyAsset(shield, AssetDirtyState::AssetFile);
	EXPECT_EQ(block.handler.GetDirtyState(shield), AssetDirtyState::New);

	// A refused asset stays dirty, alone.
	block.handler.saveFilter = [](const BaseAsset& asset) { return asset.GetUID() != 0xA2; };
	block.handler.Save();
	EXPECT_EQ(block.handler.GetDirtyState(sword), AssetDirtyState::Data);
	EXPECT_FALSE(block.handler.GetDirtyState(hero).has_value());
	EXPECT_FALSE(block.handler.GetDirtyState(shield).has_value());
	std::sort(saved.begin(), saved.end());
	EXPECT_EQ(saved, (std::vector<Saved>{{0xA1, true, false}, {0xA3, true, true}}));
	EXPECT_EQ(block.Source("Hero"), "Hero text");
	EXPECT_NE(block.AssetFileTime("Hero"), past);
	EXPECT_NE(test::readFileBytes(block.project / "Assets" / "Hero.vasset2").find("Speed: 4"), std::string::npos);
	EXPECT_EQ(block.Source("Shield"), "shield changed");
	EXPECT_NE(block.AssetFileTime("Shield"), past);

	// Building refuses the block while the sword is dirty and writes nothing.
	block.handler.RegisterDisplayNameQuery([]() -> std::u16string { return u"Scene (Cellar)"; });
	std::ostringstream bytes;
	file::OutFileStream stream(bytes, false);
	test::LogCapture log;
	try
	{
		block.handler.SaveBinary(stream);
		FAIL() << "wrote a dirty block";
	}
	catch (const VLRuntimeError& error)
	{
		EXPECT_STREQ(error.what(), "Block 'Scene (Cellar)' has dirty assets. Make sure to save everything before starting a build.");
	}
	EXPECT_TRUE(bytes.str().empty());
	EXPECT_EQ(log.Messages("ASSET2"),
		(std::vector<std::string>{"Error: Block 'Scene (Cellar)' has dirty assets. Make sure to save everything before starting a build."}));

	saved.clear();
	block.handler.saveFilter = nullptr;
	block.handler.Save();
	EXPECT_EQ(saved, (std::vector<Saved>{{0xA2, false, true}}));
	EXPECT_EQ(block.Source("Sword"), "sword changed");
	EXPECT_EQ(block.AssetFileTime("Sword"), past);
	block.handler.SaveBinary(stream);
	EXPECT_FALSE(bytes.str().empty());
}

TEST(BlockHandlerTest, RegistryReportsReachTheBlockAsData)
{
	LoadedBlock block;
	std::vector<std::pair<std::uint64_t, AssetDirtyState>> reports;
	const BlockHandler::DirtyAction follower = [&reports](const BaseAsset& asset, AssetDirtyState state) { reports.emplace_back(asset.GetUID(), state); };
	block.world.io.NotifyDirtyAsset(block.Note(0xA1), AssetDirtyState::AssetFile);
	block.world.io.NotifyDirtyAsset(block.Note(0xA2), AssetDirtyState::Data);
	// A late follower hears the current dirty assets at once.
	block.handler.RegisterDirtyAsset(follower, nullptr);
	std::sort(reports.begin(), reports.end());
	EXPECT_EQ(reports, (std::vector<std::pair<std::uint64_t, AssetDirtyState>>{{0xA1, AssetDirtyState::AssetFile}, {0xA2, AssetDirtyState::Data}}));
	reports.clear();

	// A type's IO reports through the registry, which the wiring turns into Data.
	struct ReportingNote final : Asset<ReportingNote>
	{
		static AssetDeclaration GenerateDeclaration() { return AssetDeclaration(u"TestReportingNote", {}, false, false); }
	};
	struct Reporter final : AssetIO<ReportingNote>
	{
		void OnLoad(ReportingNote&, sys::StringView) const override {}
		void Report(const ReportingNote& asset) const { NotifyDirtyAsset(asset); }
	};
	block.world.registry.RegisterAsset<ReportingNote, Reporter>(u"Reports", {});
	sys::SharedPtr<BaseAsset> reporting = block.world.storage.AquireAssetByUID(0xB1, ReportingNote::GetStaticType());
	reporting->GetAssetData().Setup(u"Report", u"Report.txt", u"Game\\");
	static_cast<const Reporter&>(block.world.registry.GetIOForAsset(*reporting)).Report(static_cast<ReportingNote&>(*reporting));
	EXPECT_EQ(reports, (std::vector<std::pair<std::uint64_t, AssetDirtyState>>{{0xB1, AssetDirtyState::Data}}));
	EXPECT_EQ(block.handler.GetDirtyState(*reporting), AssetDirtyState::Data);
	block.handler.UnregisterDirtyAsset(follower, nullptr);
}

TEST(BlockHandlerTest, UnloadingAndLoadingAgain)
{
	LoadedBlock block;
	test::LogCapture log;
	sys::SharedPtr<BaseAsset> held(&block.Note(0xA1));
	// A placeholder nobody holds, and one that is held.
	(void)block.world.storage.AquireAssetByUID(0xF1, NoteAsset::GetStaticType());
	sys::SharedPtr<BaseAsset> heldPlaceholder = block.world.storage.AquireAssetByUID(0xF2, NoteAsset::GetStaticType());
	block.world.io.NotifyDirtyAsset(*held, AssetDirtyState::Data);

	test::assetJournal().clear();
	block.handler.Unload();
	std::vector<std::string> unloads = test::assetJournal();
	std::sort(unloads.begin(), unloads.end());
	EXPECT_EQ(unloads, (std::vector<std::string>{"unload Hero", "unload Shield", "unload Sword"}));
	EXPECT_TRUE(block.handler.IsEmpty());
	EXPECT_FALSE(block.handler.GetDirtyState(*held).has_value());
	EXPECT_TRUE(held->GetName().IsEmpty());
	EXPECT_FALSE(held->IsLoaded());
	EXPECT_EQ(block.world.storage.GetAsset(0xA1), held.Get());
	EXPECT_EQ(block.world.storage.GetAsset(0xA2), nullptr);
	EXPECT_EQ(block.world.storage.GetAsset(0xF1), nullptr);
	EXPECT_EQ(block.world.storage.GetAsset(0xF2), heldPlaceholder.Get());
	EXPECT_EQ(block.world.storage.AquireAssetByPath(u"Game\\Hero"), nullptr);

	// The UIDs load again, without the "already taken" error; the held asset is reused.
	block.handler.Load();
	EXPECT_EQ(block.handler.GetAssets().Size(), 3u);
	EXPECT_EQ(block.world.storage.GetAsset(0xA1), held.Get());
	EXPECT_TRUE(held->IsLoaded());
	EXPECT_FALSE(log.Contains("already taken"));
}

TEST(BlockHandlerTest, ListenersAndSharedNotifiers)
{
	LoadedBlock block;
	test::LogCapture log;
	std::vector<std::string> heard;
	static std::vector<std::string>* s_heard = nullptr;
	s_heard = &heard;
	const IO::BlockLoadedAction listener = [](sys::WStringView block, bool editor)
	{ s_heard->push_back(test::narrow(block) + (editor ? " editor " : " ") + test::narrow(file::getCurrentPath())); };
	block.world.io.RegisterBlockLoaded(listener);
	block.world.io.RegisterBlockLoaded(listener);
	const std::string gameFolder = test::narrow(block.world.io.GetBlockPath(u"Game"));
	ASSERT_EQ(heard.size(), 2u);
	EXPECT_EQ(heard[0], "Game " + gameFolder.substr(0, gameFolder.size() - 1));

	heard.clear();
	fs::create_directories(block.project / "Tools");
	{
		file::WorkingDirectory inTools(test::wide(block.project / "Tools"));
		BlockHandler tools(block.world.io, core::Scope::Plugin, true, u"Tools");
		tools.Load();
	}
	ASSERT_EQ(heard.size(), 1u);
	EXPECT_EQ(heard[0].substr(0, 13), "Tools editor ");
	s_heard = nullptr;
	block.world.io.onBlockLoaded.Unbind(listener);

	block.world.io.ReloadFile(u"/nowhere/Assets\\Ghost.note", u"Game", [](const BaseAsset&) { return true; },
		EditorToken());
	EXPECT_TRUE(log.Contains("File '/nowhere/Assets\\Ghost.note' cannot be reloaded. It does not belong to an asset (for block: 'Game)'."));

	// Two handlers of one block share its notifiers; a destroyed one hears nothing more.
	{
		BlockHandler second(block.world.io, core::Scope::Game, false, u"Game");
		EXPECT_TRUE(second.IsEmpty());
		block.world.io.NotifyDirtyAsset(block.Note(0xA2), AssetDirtyState::Data);
		EXPECT_EQ(second.GetDirtyState(block.Note(0xA2)), AssetDirtyState::Data);
	}
	block.world.io.NotifyDirtyAsset(block.Note(0xA3), AssetDirtyState::Data);
	EXPECT_EQ(block.handler.GetDirtyState(block.Note(0xA3)), AssetDirtyState::Data);

	// Reloading reads the source again.
	test::writeFileBytes(block.project / "Assets" / "Sword.note", "sword edited");
	bool reloaded = false;
	block.world.io.onAssetReloaded.Bind([&reloaded](BaseAsset&) { reloaded = true; });
	block.world.io.ReloadAsset(block.Note(0xA2));
	EXPECT_TRUE(reloaded);
	EXPECT_EQ(block.Note(0xA2).m_text, "sword edited");
	EXPECT_EQ(block.world.storage.GetCachedData(block.Note(0xA2)), sys::StringView("sword edited"));
}
