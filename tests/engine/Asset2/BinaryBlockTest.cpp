#include "BlockWorld.h"
#include "tests/support/LogCapture.h"

#include "sdk/File/FileException.h"
#include "sdk/File/FileStream.h"
#include "sdk/File/IntermediateDir.h"
#include "sdk/File/WorkingDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace vl;
using namespace vl::asset2;
using test::ImageAsset;
using test::NoteAsset;

namespace
{
	namespace fs = std::filesystem;

	// A project whose "Game" block has two notes (one with user data and a
	// parent) and an image with import settings.
	struct Project
	{
		Project()
		{
			test::writeNote(temp / "Assets", "Hero", "00000000000000A1", "hero text",
				"\tAttributes:\n\t\tSpeed: 2.5\n\t\tParent: 00000000000000A2\n\tUserData:\n\t\tTint:\n\t\t\tColor: 3\n\tExcludeFromBuild: 0\n"
				"\tAddressableInBuild: 1\n");
			test::writeNote(temp / "Assets" / "Items", "Sword", "00000000000000A2", "sword text");
			test::writeFileBytes(temp / "Assets" / "Items" / "Map.png", "pixels");
			test::writeAssetFile(temp / "Assets" / "Items" / "Map.vasset2",
				"\tVersion: 4\n\tUID: 00000000000000A3\n\tType: TestImage\n\tFile: Map.png\n\tImporter:\n\t\tAttributes:\n\t\t\tQuality: 80\n");
			file::setIntermediateDir(test::wide(temp / "Intermediate") + u"/");
		}
		~Project() { file::setIntermediateDir(u""); }

		test::TempDir temp;
	};

	std::string writeBlock(const BlockHandler& handler, bool debug)
	{
		std::ostringstream bytes;
		file::OutFileStream stream(bytes, debug);
		handler.SaveBinary(stream);
		return bytes.str();
	}

	struct AssetSummary
	{
		std::u16string name;
		std::u16string path;
		std::uint8_t type;
		std::string data;
		float speed;
		std::uint64_t parent;
		std::int32_t tint;
		std::int32_t quality;
		bool addressable;

		friend bool operator==(const AssetSummary&, const AssetSummary&) = default;
	};

	std::map<std::uint64_t, AssetSummary> summarize(const Storage& storage, const BlockHandler& handler)
	{
		std::map<std::uint64_t, AssetSummary> result;
		for (const sys::SharedPtr<BaseAsset>& asset : handler.GetAssets())
		{
			AssetSummary summary{asset->GetName().ToString(), asset->GetPath().ToString(), asset->GetDynamicType(), {}, 0, 0, 0, 0,
				asset->IsAddressableInBuild()};
			if (auto* note = dynamic_cast<const NoteAsset*>(asset.Get()))
			{
				summary.data = note->m_text;
				summary.speed = note->m_speed;
				summary.parent = note->m_pParent ? note->m_pParent->GetUID() : 0;
				summary.tint = UserData<NoteAsset, test::Tint>::Get(*note).color;
			}
			if (auto* image = dynamic_cast<const ImageAsset*>(asset.Get()))
			{
				summary.data = image->m_pixels;
				summary.quality = static_cast<const test::ImageSettings*>(storage.GetImporterData(*image))->quality;
			}
			result.emplace(asset->GetUID(), summary);
		}
		return result;
	}

	// What a failed load must leave as it was.
	struct StorageState
	{
		std::map<std::uint8_t, std::size_t> types;
		std::vector<BaseAsset*> paths;

		explicit StorageState(const Storage& storage, std::initializer_list<const char16_t*> knownPaths)
		{
			for (const auto& [type, assets] : storage.AllAssets())
				types[type] = assets.size();
			for (const char16_t* path : knownPaths)
				paths.push_back(storage.AquireAssetByPath(path));
		}
		friend bool operator==(const StorageState&, const StorageState&) = default;
	};
}

TEST(BinaryBlockTest, WrittenBlocksReadBackToEqualAssets)
{
	Project project;
	for (const bool debug : {false, true})
	{
		std::string bytes;
		std::map<std::uint64_t, AssetSummary> original;
		{
			file::WorkingDirectory inProject(test::wide(project.temp.Path()));
			test::BlockWorld world;
			BlockHandler handler(world.io, core::Scope::Game, false, u"Game");
			handler.Load();
			original = summarize(world.storage, handler);
			bytes = writeBlock(handler, debug);
		}
		ASSERT_EQ(original.size(), 3u);
		EXPECT_EQ(original.at(0xA1).parent, 0xA2u);
		EXPECT_EQ(original.at(0xA1).tint, 3);
		EXPECT_EQ(original.at(0xA3).quality, 80);

		test::TempDir built;
		file::WorkingDirectory inBuilt(test::wide(built.Path()));
		test::BlockWorld world;
		BlockHandler handler(world.io, core::Scope::Game, false, u"Game");
		file::InFileStream stream(bytes, debug);
		test::LogCapture log;
		handler.LoadBinary(stream);
		EXPECT_EQ(stream.GetPosition(), bytes.size());
		const auto loaded = summarize(world.storage, handler);
		EXPECT_EQ(loaded, original) << "debug " << debug;
		for (const sys::SharedPtr<BaseAsset>& asset : handler.GetAssets())
		{
			EXPECT_TRUE(asset->IsLoaded());
			EXPECT_TRUE(asset->GetFile().IsEmpty());
			EXPECT_EQ(world.storage.AquireAssetByPath(asset->AssetPath()), asset.Get());
		}
		EXPECT_TRUE(log.Contains("Attempting to load asset from binary block 'Game'."));
		EXPECT_TRUE(log.Contains("Loading 3 assets in block 'Game'"));
		EXPECT_TRUE(log.Contains("Sucessfully loaded binary asset block 'Game'."));
	}
}

TEST(BinaryBlockTest, EmptyBlockRunsItsSignals)
{
	test::TempDir built;
	file::WorkingDirectory inBuilt(test::wide(built.Path()));
	test::BlockWorld world;
	std::vector<std::string> calls;
	world.io.onBlockLoading.Bind([&calls](sys::WStringView) { calls.push_back("loading"); });
	world.io.onBlockPreLoaded.Bind([&calls](sys::WStringView) { calls.push_back("preloaded"); });
	world.io.onBlockLoaded.Bind([&calls](sys::WStringView, bool) { calls.push_back("loaded"); });
	std::ostringstream bytes;
	file::OutFileStream out(bytes, false);
	world.io.SaveBlockBinary({}, out);
	EXPECT_EQ(bytes.str(), std::string(4, '\0'));
	const std::string data = bytes.str() + "tail";
	file::InFileStream stream(data, false);
	world.io.LoadBlockBinary(u"Game", stream);
	EXPECT_EQ(calls, (std::vector<std::string>{"loading", "preloaded", "loaded", "loaded"}));
	EXPECT_EQ(stream.GetPosition(), 4u);
}

TEST(BinaryBlockTest, BadBlocksAreRefusedAsAWhole)
{
	Project project;
	std::string plain;
	std::string debug;
	{
		file::WorkingDirectory inProject(test::wide(project.temp.Path()));
		test::BlockWorld world;
		BlockHandler handler(world.io, core::Scope::Game, false, u"Game");
		handler.Load();
		plain = writeBlock(handler, false);
		debug = writeBlock(handler, true);
	}

	// One header of the given fields, then nothing.
	const auto header = [](std::uint64_t uid, std::u16string type, std::u16string name, std::u16string path)
	{
		std::ostringstream bytes;
		file::OutFileStream out(bytes, false);
		out.WriteInt(1);
		out.WriteUInt64(uid);
		out.WriteWideString(type);
		out.WriteWideString(name);
		out.WriteWideString(path);
		out.WriteSystemTime(0);
		out.WriteBool(false);
		out.WriteBytes(std::string(64, '\0'));
		return bytes.str();
	};
	std::string hostile = plain;
	hostile[0] = '\xFF';
	hostile[1] = '\xFF';
	hostile[2] = '\xFF';
	hostile[3] = '\x7F';
	std::string negative = plain;
	negative[3] = '\x80';

	struct Case
	{
		std::string name;
		std::string bytes;
		bool debug;
		std::string reason;
	};
	std::vector<Case> cases{
		{"hostile count", hostile, false, "Invalid asset count"},
		{"negative count", negative, false, "Invalid asset count"},
		{"unknown type", header(0xB1, u"Nope", u"Thing", u"Other\\"), false, "has no known asset type ('Nope')"},
		{"loaded UID", header(0xA1, u"TestNote", u"Thing", u"Other\\"), false, "held by the loaded asset 'Game\\Hero'"},
		{"UID of another type", header(0xA3, u"TestNote", u"Thing", u"Other\\"), false, "held by an asset of another type"},
		{"parent path", header(0xB2, u"TestNote", u"Thing", u"Other\\..\\"), false, "invalid path"},
		{"foreign block path", header(0xB3, u"TestNote", u"Thing", u"Game\\"), false, "invalid path"},
		{"dotted name", header(0xB4, u"TestNote", u"..", u"Other\\"), false, "invalid name"},
		{"separator in name", header(0xB5, u"TestNote", u"a\\b", u"Other\\"), false, "invalid name"},
	};
	for (std::size_t size = 0; size < plain.size(); ++size)
		cases.push_back({"plain prefix " + std::to_string(size), plain.substr(0, size), false, ""});
	for (std::size_t size = 0; size < debug.size(); ++size)
		cases.push_back({"debug prefix " + std::to_string(size), debug.substr(0, size), true, ""});

	file::WorkingDirectory inProject(test::wide(project.temp.Path()));
	test::BlockWorld world;
	BlockHandler game(world.io, core::Scope::Game, false, u"Game");
	game.Load();
	const auto gameAssets = summarize(world.storage, game);
	const StorageState before(world.storage, {u"Game\\Hero", u"Game\\Items\\Sword", u"Game\\Items\\Map", u"Other\\Hero"});
	BlockHandler other(world.io, core::Scope::Game, false, u"Other");
	for (const Case& c : cases)
	{
		file::InFileStream stream(c.bytes, c.debug);
		try
		{
			other.LoadBinary(stream);
			ADD_FAILURE() << c.name << " was accepted";
		}
		catch (const file::FileException& error)
		{
			const std::string message = error.what();
			EXPECT_NE(message.find("block 'Other'"), std::string::npos) << c.name << ": " << message;
			if (!c.reason.empty())
			{
				EXPECT_NE(message.find(c.reason), std::string::npos) << c.name << ": " << message;
			}
		}
		EXPECT_TRUE(other.IsEmpty()) << c.name;
		EXPECT_TRUE(StorageState(world.storage, {u"Game\\Hero", u"Game\\Items\\Sword", u"Game\\Items\\Map", u"Other\\Hero"}) == before)
			<< c.name;
		EXPECT_EQ(summarize(world.storage, game), gameAssets) << c.name;
		other.Unload();
	}
	// A prefix's complement: the whole block loads under its own name once "Game" is gone.
	game.Unload();
	file::InFileStream whole(plain, false);
	other.SetName(u"Game");
	other.LoadBinary(whole);
	EXPECT_EQ(summarize(world.storage, other).size(), 3u);
}
