#include "BlockWorld.h"
#include "tests/support/LogCapture.h"

#include "engine/Core/ObjectRegistry.h"
#include "sdk/File/IntermediateDir.h"
#include "sdk/File/WorkingDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace vl;
using namespace vl::asset2;
using test::ImageAsset;
using test::NoteAsset;

namespace
{
	namespace fs = std::filesystem;

	struct PhaseJournal
	{
		explicit PhaseJournal(IO& io)
		{
			io.onBlockLoading.Bind([](sys::WStringView block) { test::assetJournal().push_back("loading " + test::narrow(block)); });
			io.onBlockPreLoaded.Bind([](sys::WStringView) { test::assetJournal().push_back("preloaded"); });
			io.onBlockLoaded.Bind([](sys::WStringView, bool) { test::assetJournal().push_back("loaded"); });
			io.onBlockPostLoaded.Bind([](sys::WStringView) { test::assetJournal().push_back("postloaded"); });
		}
	};

	// The journal's step names in order, each asset's steps folded into one.
	std::vector<std::string> phases()
	{
		std::vector<std::string> result;
		for (const std::string& entry : test::assetJournal())
		{
			std::string step = entry.substr(0, entry.find(' '));
			if (step == "block")
				step = entry;
			if (result.empty() || result.back() != step)
				result.push_back(step);
		}
		return result;
	}

	NoteAsset* noteAt(Storage& storage, sys::WStringView path) { return static_cast<NoteAsset*>(storage.AquireAssetByPath(path)); }

	bool logged(const test::LogCapture& log, const std::string& text)
	{
		const auto& entries = log.Entries();
		return std::any_of(entries.begin(), entries.end(), [&](const test::LoggedEntry& entry)
			{ return entry.module == "ASSET2" && entry.LevelAndMessage().find(text) != std::string::npos; });
	}
}

TEST(TextBlockTest, BlockLoadsInItsPhases)
{
	test::TempDir project;
	test::writeNote(project / "Assets", "Hero", "00000000000000A1", "hero text", "\tAttributes:\n\t\tSpeed: 2.5\n");
	test::writeNote(project / "Assets" / "Items", "Sword", "00000000000000A2", "sword text");
	file::WorkingDirectory inProject(test::wide(project.Path()));

	test::BlockWorld world;
	PhaseJournal journal(world.io);
	BlockHandler handler(world.io, core::Scope::Game, false, u"Game");
	test::assetJournal().clear();
	handler.Load();
	handler.PostLoad();

	const std::string note = NoteAsset::GetStaticType() < ImageAsset::GetStaticType() ? "block note Game" : "block image Game";
	const std::string image = note == "block note Game" ? "block image Game" : "block note Game";
	EXPECT_EQ(phases(), (std::vector<std::string>{"loading", "initialize", "preload", "preloaded", "load", "finalize", note, image, "loaded",
							"postload", "postloaded"}));
	EXPECT_EQ(std::count(test::assetJournal().begin(), test::assetJournal().end(), "load Sword"), 1);

	NoteAsset* hero = noteAt(world.storage, u"Game\\Hero");
	NoteAsset* sword = noteAt(world.storage, u"Game\\Items\\Sword");
	ASSERT_TRUE(hero && sword);
	EXPECT_EQ(hero->m_text, "hero text");
	EXPECT_EQ(hero->m_speed, 2.5f);
	EXPECT_EQ(sword->m_speed, 1.5f);
	EXPECT_EQ(sword->GetUID(), 0xA2u);
	EXPECT_EQ(sword->GetFile(), sys::WStringView(u"Sword.note"));
	EXPECT_TRUE(sword->IsLoaded());
	EXPECT_EQ(sword->GetScope(), core::Scope::Game);
	EXPECT_EQ(handler.GetAssets().Size(), 2u);
	EXPECT_FALSE(handler.GetDirtyState(*sword).has_value());
	EXPECT_EQ(world.storage.QueryBackingFile(*sword), BackingFileState::Second);
	EXPECT_EQ(world.storage.AquireAssetByFile(world.storage.GetPathForBlock(u"Game").ToString() + u"Items\\Sword.note"), sword);
}

TEST(TextBlockTest, VersionsFlagsAndIdentities)
{
	struct Case
	{
		std::string name;
		std::string body;
		float animationSpeed;
		bool exclude;
		bool addressable;
		bool dirty;
	};
	const std::string userData = "\tUserData:\n\t\tAnimation:\n\t\t\tSpeed: 9\n";
	const std::vector<Case> cases{
		{"V1", "\tVersion: 1\n", 2.0f, false, false, true},
		{"V2", "\tVersion: 2\n" + userData, 2.0f, false, false, true},
		{"V3", "\tVersion: 3\n" + userData, 9.0f, false, false, true},
		{"V4", "\tVersion: 4\n" + userData, 9.0f, false, false, false},
		{"True1", "\tVersion: 4\n\tExcludeFromBuild: 1\n\tAddressableInBuild: 1\n", 2.0f, true, false, false},
		{"True2", "\tVersion: 4\n\tExcludeFromBuild: 2\n", 2.0f, true, false, false},
		{"TrueYes", "\tVersion: 4\n\tExcludeFromBuild: yes\n", 2.0f, true, false, false},
		{"False0", "\tVersion: 4\n\tExcludeFromBuild: 0\n\tAddressableInBuild: 1\n", 2.0f, false, true, false},
		{"False00", "\tVersion: 4\n\tExcludeFromBuild: 00\n\tAddressableInBuild: yes\n", 2.0f, false, true, false},
		{"FalseEmpty", "\tVersion: 4\n\tExcludeFromBuild: ''\n", 2.0f, false, false, false},
		{"AddressableAlone", "\tVersion: 4\n\tAddressableInBuild: 1\n", 2.0f, false, false, false},
	};
	test::TempDir project;
	std::uint64_t uid = 0x100;
	for (const Case& c : cases)
	{
		test::writeFileBytes(project / "Assets" / (c.name + ".note"), c.name);
		test::writeAssetFile(project / "Assets" / (c.name + ".vasset2"),
			c.body + "\tUID: " + test::narrow(uidToString(++uid)) + "\n\tType: TestNote\n\tFile: " + c.name + ".note\n");
	}
	// Without UID, twice the same UID, and a missing source.
	test::writeFileBytes(project / "Assets" / "NoUid.note", "x");
	test::writeAssetFile(project / "Assets" / "NoUid.vasset2", "\tVersion: 4\n\tType: TestNote\n\tFile: NoUid.note\n");
	test::writeNote(project / "Assets" / "Twins", "TwinA", "00000000000000CC", "a");
	test::writeNote(project / "Assets" / "Twins", "TwinB", "00000000000000CC", "b");
	test::writeAssetFile(project / "Assets" / "Gone.vasset2", "\tVersion: 4\n\tUID: 00000000000000DD\n\tType: TestNote\n\tFile: Gone.note\n");

	file::WorkingDirectory inProject(test::wide(project.Path()));
	test::BlockWorld world;
	BlockHandler handler(world.io, core::Scope::Game, false, u"Game");
	test::LogCapture log;
	handler.Load();

	using AnimationData = UserData<NoteAsset, test::Animation>;
	for (const Case& c : cases)
	{
		const std::u16string path = u"Game\\" + std::u16string(c.name.begin(), c.name.end());
		NoteAsset* note = noteAt(world.storage, path);
		ASSERT_NE(note, nullptr) << c.name;
		EXPECT_TRUE(note->IsLoaded()) << c.name;
		EXPECT_EQ(AnimationData::Get(*note).speed, c.animationSpeed) << c.name;
		EXPECT_EQ(note->ExcludeFromBuild(), c.exclude) << c.name;
		EXPECT_EQ(note->IsAddressableInBuild(), c.addressable) << c.name;
		EXPECT_EQ(handler.GetDirtyState(*note), c.dirty ? std::optional(AssetDirtyState::AssetFile) : std::nullopt) << c.name;
	}

	NoteAsset* noUid = noteAt(world.storage, u"Game\\NoUid");
	ASSERT_NE(noUid, nullptr);
	EXPECT_TRUE(logged(log, "Info: Found asset '") && logged(log, " without UID. Generating new one: " + test::narrow(noUid->GetUIDString()) + "."));
	EXPECT_EQ(handler.GetDirtyState(*noUid), AssetDirtyState::AssetFile);

	NoteAsset* twinA = noteAt(world.storage, u"Game\\Twins\\TwinA");
	NoteAsset* twinB = noteAt(world.storage, u"Game\\Twins\\TwinB");
	ASSERT_TRUE(twinA && twinB);
	EXPECT_TRUE(twinA->IsLoaded() && twinB->IsLoaded());
	EXPECT_NE(twinA->GetUID(), twinB->GetUID());
	NoteAsset* second = twinA->GetUID() == 0xCC ? twinB : twinA;
	EXPECT_EQ(handler.GetDirtyState(*second), AssetDirtyState::AssetFile);
	EXPECT_TRUE(logged(log, "Error: Trying to load '" + test::narrow(second->GetName()) + "' with UID (204) which is already taken"));

	EXPECT_TRUE(logged(log, "Error: Failed to load asset '221' (Gone), as its source-file (Gone.note) does not exist. Deleting asset-file."));
	EXPECT_FALSE(fs::exists(project / "Assets" / "Gone.vasset2"));
	EXPECT_EQ(world.storage.GetAsset(0xDD), nullptr);

	// An editor block reads no build flags.
	BlockHandler editor(world.io, core::Scope::Game, true, u"Editor");
	fs::create_directories(project / "Editor");
	test::writeNote(project / "Editor" / "Assets", "Flagged", "00000000000000EE", "x", "\tExcludeFromBuild: 1\n");
	file::WorkingDirectory inEditor(test::wide(project / "Editor"));
	editor.Load();
	NoteAsset* flagged = noteAt(world.storage, u"Editor\\Flagged");
	ASSERT_NE(flagged, nullptr);
	EXPECT_FALSE(flagged->ExcludeFromBuild());
	EXPECT_TRUE(flagged->IsEditor());
}

TEST(TextBlockTest, ImporterValuesFollowTheVersion)
{
	struct Case
	{
		std::string name;
		std::string body;
		std::int32_t quality;
	};
	const std::vector<Case> cases{
		{"V3", "\tVersion: 3\n\tAttributes:\n\t\tQuality: 70\n", 70},
		{"V4Top", "\tVersion: 4\n\tAttributes:\n\t\tQuality: 71\n", 71},
		{"V4Importer", "\tVersion: 4\n\tAttributes:\n\t\tQuality: 1\n\tImporter:\n\t\tAttributes:\n\t\t\tQuality: 72\n", 72},
		{"V4EmptyImporter", "\tVersion: 4\n\tAttributes:\n\t\tQuality: 1\n\tImporter:\n\t\tOther: 1\n", 50},
	};
	test::TempDir project;
	std::uint64_t uid = 0x200;
	for (const Case& c : cases)
	{
		test::writeFileBytes(project / "Assets" / (c.name + ".png"), "pixels");
		test::writeAssetFile(project / "Assets" / (c.name + ".vasset2"),
			c.body + "\tUID: " + test::narrow(uidToString(++uid)) + "\n\tType: TestImage\n\tFile: " + c.name + ".png\n");
	}
	file::setIntermediateDir(test::wide(project / "Intermediate") + u"/");
	file::WorkingDirectory inProject(test::wide(project.Path()));
	test::BlockWorld world;
	BlockHandler handler(world.io, core::Scope::Game, false, u"Game");
	handler.Load();
	for (const Case& c : cases)
	{
		const std::u16string path = u"Game\\" + std::u16string(c.name.begin(), c.name.end());
		auto* image = static_cast<ImageAsset*>(world.storage.AquireAssetByPath(path));
		ASSERT_NE(image, nullptr) << c.name;
		const auto* settings = static_cast<const test::ImageSettings*>(world.storage.GetImporterData(*image));
		ASSERT_NE(settings, nullptr) << c.name;
		EXPECT_EQ(settings->quality, c.quality) << c.name;
		EXPECT_EQ(image->m_pixels, "imported " + std::to_string(c.quality) + ": pixels") << c.name;
	}
	file::setIntermediateDir(u"");
}

namespace
{
	// A registered object type that is no asset type.
	struct PlainObject
	{
	};
}

TEST(TextBlockTest, MalformedAssetFilesAreSkipped)
{
	core::ObjectRegistry::RegisterType<PlainObject>(u"TestPlainObject");
	struct Case
	{
		std::string name;
		std::string content;
		std::string message;
	};
	const std::vector<Case> cases{
		{"NotYaml", "Asset: [\n\t:::\n", "Error: Failed to read asset file '"},
		{"NoAsset", "Other:\n\tVersion: 4\n", "Error: Failed to read asset file '"},
		{"Version0", "Asset:\n\tVersion: 0\n\tUID: 0000000000000301\n\tType: TestNote\n\tFile: Version0.note\n",
			"Error: Unsupported version 0 of asset file '"},
		{"Version5", "Asset:\n\tVersion: 5\n\tUID: 0000000000000302\n\tType: TestNote\n\tFile: Version5.note\n",
			"Error: Unsupported version 5 of asset file '"},
		{"UnknownType", "Asset:\n\tVersion: 4\n\tUID: 0000000000000303\n\tType: Nope\n\tFile: UnknownType.note\n",
			"Error: Invalid type 'Nope' in asset uid."},
		{"NoAssetType", "Asset:\n\tVersion: 4\n\tUID: 0000000000000304\n\tType: TestPlainObject\n\tFile: NoAssetType.note\n",
			"Error: Invalid type 'TestPlainObject' in asset uid."},
		{"ParentFile", "Asset:\n\tVersion: 4\n\tUID: 0000000000000305\n\tType: TestNote\n\tFile: ..\\Outside.note\n",
			"\"File\" '..\\Outside.note' is no plain file name"},
		{"DotFile", "Asset:\n\tVersion: 4\n\tUID: 0000000000000306\n\tType: TestNote\n\tFile: .\n", "\"File\" '.' is no plain file name"},
		{"NoType", "Asset:\n\tVersion: 4\n\tUID: 0000000000000307\n\tFile: NoType.note\n", "\"Type\" is missing or no value"},
		{"ScalarAttributes", "Asset:\n\tVersion: 4\n\tUID: 0000000000000308\n\tType: TestNote\n\tFile: ScalarAttributes.note\n\tAttributes: 5\n",
			"\"Attributes\" is no map"},
	};
	test::TempDir project;
	for (const Case& c : cases)
	{
		test::writeFileBytes(project / "Assets" / (c.name + ".note"), "x");
		test::writeFileBytes(project / "Assets" / (c.name + ".vasset2"), c.content);
	}
	test::writeFileBytes(project / "Outside.note", "outside");
	test::writeNote(project / "Assets", "Good", "0000000000000399", "good");

	file::WorkingDirectory inProject(test::wide(project.Path()));
	test::BlockWorld world;
	BlockHandler handler(world.io, core::Scope::Game, false, u"Game");
	test::LogCapture log;
	handler.Load();

	ASSERT_EQ(handler.GetAssets().Size(), 1u);
	EXPECT_EQ(handler.GetAssets()[0]->GetName(), sys::WStringView(u"Good"));
	EXPECT_TRUE(handler.GetAssets()[0]->IsLoaded());
	for (const Case& c : cases)
	{
		EXPECT_TRUE(logged(log, c.message)) << c.name;
		EXPECT_TRUE(fs::exists(project / "Assets" / (c.name + ".vasset2"))) << c.name;
	}
	EXPECT_EQ(test::readFileBytes(project / "Outside.note"), "outside");
	for (std::uint64_t uid = 0x301; uid <= 0x308; ++uid)
		EXPECT_EQ(world.storage.GetAsset(uid), nullptr) << uid;

	// Single files outside the block's folder are refused.
	test::writeNote(project / "Elsewhere", "Stray", "0000000000000398", "stray");
	world.io.LoadSingleAsset(test::wide(project / "Elsewhere" / "Stray.vasset2"), u"Game", false);
	EXPECT_EQ(world.storage.GetAsset(0x398), nullptr);
	EXPECT_TRUE(logged(log, "does not lie in the folder of block 'Game'."));
	test::writeNote(project / "Assets" / "Late", "Late", "0000000000000397", "late");
	world.io.LoadSingleAsset(test::wide(project / "Assets" / "Late" / "Late.vasset2"), u"Game", false);
	ASSERT_NE(world.storage.GetAsset(0x397), nullptr);
	EXPECT_TRUE(world.storage.GetAsset(0x397)->IsLoaded());
	EXPECT_EQ(world.storage.GetAsset(0x397)->GetPath(), sys::WStringView(u"Game\\Late\\"));
}

TEST(TextBlockTest, AThrowingTypeReaderLeavesItsAssetUnloaded)
{
	struct FailingNote final : Asset<FailingNote>
	{
		static AssetDeclaration GenerateDeclaration() { return AssetDeclaration(u"TestFailingNote", {}, false, false); }
	};
	struct FailingIO final : AssetIO<FailingNote>
	{
		void OnLoad(FailingNote&, sys::StringView) const override { throw VLRuntimeError("broken data"); }
	};
	test::TempDir project;
	test::writeNote(project / "Assets", "Good", "0000000000000401", "good");
	test::writeFileBytes(project / "Assets" / "Bad.fail", "bad");
	test::writeAssetFile(project / "Assets" / "Bad.vasset2", "\tVersion: 4\n\tUID: 0000000000000402\n\tType: TestFailingNote\n\tFile: Bad.fail\n");
	file::WorkingDirectory inProject(test::wide(project.Path()));
	test::BlockWorld world;
	constexpr sys::WStringLiteral failExtensions[] = {u"fail"};
	world.registry.RegisterAsset<FailingNote, FailingIO>(u"Failing", failExtensions);
	PhaseJournal journal(world.io);
	BlockHandler handler(world.io, core::Scope::Game, false, u"Game");
	test::LogCapture log;
	test::assetJournal().clear();
	handler.Load();
	EXPECT_TRUE(world.storage.GetAsset(0x401)->IsLoaded());
	EXPECT_FALSE(world.storage.GetAsset(0x402)->IsLoaded());
	EXPECT_TRUE(logged(log, "broken data"));
	EXPECT_EQ(std::count(test::assetJournal().begin(), test::assetJournal().end(), "loaded"), 1);
	EXPECT_EQ(std::count(test::assetJournal().begin(), test::assetJournal().end(), "finalize Good"), 1);
}
