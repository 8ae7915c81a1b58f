#include "TestAssets.h"
#include "tests/support/TestSupport.h"

#include "engine/Asset2/Package.h"
#include "engine/Asset2/Registry.h"
#include "engine/Asset2/Storage.h"
#include "sdk/File/IntermediateDir.h"
#include "sdk/File/WorkingDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

using namespace vl;
using namespace vl::asset2;
using test::ImageAsset;
using test::ImageSettings;
using test::NoteAsset;

namespace
{
	struct RegistryWorld
	{
		Package package;
		Registry& registry = *package.GetContext().registry;
		Storage& storage = *package.GetContext().storage;
	};

	class SoundAsset final : public Asset<SoundAsset>
	{
	public:
		static AssetDeclaration GenerateDeclaration() { return AssetDeclaration(u"TestSound", {}, true, false); }
	};
	class SoundIO final : public AssetIO<SoundAsset>
	{
		void OnLoad(SoundAsset&, sys::StringView) const override {}
		void OnBlockLoaded(sys::WStringView block) override { test::assetJournal().push_back("block sound " + test::narrow(block)); }
	};

	constexpr sys::WStringLiteral UpperPng[] = {u"PNG"};
	constexpr sys::WStringLiteral SoundExtensions[] = {u"wav", u"ogg", u"png"};

	std::u16string wide(const std::filesystem::path& path) { return path.generic_u16string(); }
}

TEST(RegistryTest, ExtensionsTypesAndCategories)
{
	RegistryWorld world;
	world.registry.RegisterAsset<ImageAsset, test::ImageIO>(u"Pictures", test::ImageExtensions);
	world.registry.RegisterAsset<SoundAsset, SoundIO>(u"Media", UpperPng);
	world.registry.RegisterAsset<SoundAsset, SoundIO>(u"Media", SoundExtensions);
	world.registry.RegisterAsset<NoteAsset, test::NoteIO>(u"Documents", sys::ArrayView<const sys::WStringLiteral, std::uint8_t>());

	const std::uint8_t image = ImageAsset::GetStaticType();
	const std::uint8_t sound = SoundAsset::GetStaticType();
	const std::uint8_t note = NoteAsset::GetStaticType();
	EXPECT_EQ(world.registry.GetTypeForExtention(u"png"), image);
	EXPECT_EQ(world.registry.GetTypeForExtention(u"PNG"), sound);
	EXPECT_EQ(world.registry.GetTypeForExtention(u"Png"), NO_ASSET_TYPE);
	EXPECT_EQ(world.registry.GetTypeForExtention(u"ogg"), sound);

	// The first registration of a type keeps its entry and default extension.
	EXPECT_EQ(world.registry.GetDefaultExtention(sound), sys::WStringView(u"PNG"));
	EXPECT_EQ(world.registry.GetDefaultExtention(image), sys::WStringView(u"png"));
	EXPECT_EQ(world.registry.GetDefaultExtention(note), sys::WStringView());
	EXPECT_EQ(world.registry.GetDeclaration(sound).GetName(), sys::WStringView(u"TestSound"));
	EXPECT_TRUE(world.registry.GetDeclaration(sound).ExcludeFromBuild());
	EXPECT_TRUE(world.registry.IsAssetType(note));

	const auto& categories = world.registry.GetTypesByCategory();
	EXPECT_EQ(categories.size(), 2u);
	const auto& pictures = categories.find(sys::WStringView(u"Pictures"))->second;
	ASSERT_EQ(pictures.Size(), 1u);
	EXPECT_EQ(pictures[0], image);
	EXPECT_EQ(categories.find(sys::WStringView(u"Media"))->second.Size(), 2u);

	// A type id nobody registered fails with the standard out-of-range error.
	struct Unregistered final : Asset<Unregistered>
	{
		static AssetDeclaration GenerateDeclaration() { return AssetDeclaration(u"Unregistered", {}, false, false); }
	};
	const std::uint8_t unknown = Unregistered::GetStaticType();
	EXPECT_FALSE(world.registry.IsAssetType(unknown));
	EXPECT_THROW(world.registry.GetDeclaration(unknown), std::out_of_range);
	EXPECT_THROW(world.storage.AquireAssetByUID(99, unknown), std::out_of_range);
	EXPECT_EQ(world.registry.GetImporterData(unknown), nullptr);
	EXPECT_EQ(world.registry.GetUserData(unknown).Size(), 0u);
}

TEST(RegistryTest, BlockNotificationsRunInAscendingTypeOrder)
{
	RegistryWorld world;
	std::vector<std::pair<std::uint8_t, std::string>> types{
		{NoteAsset::GetStaticType(), "note"}, {ImageAsset::GetStaticType(), "image"}, {SoundAsset::GetStaticType(), "sound"}};
	// Registered from the highest id down.
	std::sort(types.begin(), types.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
	for (const auto& [type, name] : types)
	{
		if (name == "note")
			world.registry.RegisterAsset<NoteAsset, test::NoteIO>(u"Documents", test::NoteExtensions);
		else if (name == "image")
			world.registry.RegisterAsset<ImageAsset, test::ImageIO>(u"Pictures", test::ImageExtensions);
		else
			world.registry.RegisterAsset<SoundAsset, SoundIO>(u"Media", SoundExtensions);
	}
	test::assetJournal().clear();
	world.registry.NotifyBlockLoaded(u"Game");
	std::vector<std::string> expected;
	for (auto it = types.rbegin(); it != types.rend(); ++it)
		expected.push_back("block " + it->second + " Game");
	EXPECT_EQ(test::assetJournal(), expected);
}

TEST(RegistryTest, SavingKeepsTheCachedTextWhenTheTypeSavesNothing)
{
	RegistryWorld world;
	test::registerTestAssets(world.registry);
	sys::SharedPtr<BaseAsset> image = world.storage.AquireAssetByUID(1, ImageAsset::GetStaticType());
	EXPECT_FALSE(world.registry.SaveAsset(*image).has_value());
	world.storage.AddLoadedAsset(*image, "loaded text");
	EXPECT_EQ(world.registry.SaveAsset(*image), sys::StringView("loaded text"));

	auto note = world.storage.AquireAssetByUID(2, NoteAsset::GetStaticType());
	static_cast<NoteAsset&>(*note).m_text = "saved text";
	world.storage.AddLoadedAsset(*note, "loaded text");
	EXPECT_EQ(world.registry.SaveAsset(*note), sys::StringView("saved text"));
	EXPECT_EQ(world.storage.GetCachedData(*note), sys::StringView("saved text"));
}

TEST(RegistryTest, UserDataRecordsArePackedAndBounded)
{
	RegistryWorld world;
	test::registerTestAssets(world.registry);
	using AnimationData = UserData<NoteAsset, test::Animation>;
	using TintData = UserData<NoteAsset, test::Tint>;
	EXPECT_EQ(AnimationData::GetStaticDeclaration().Offset(), 0);
	EXPECT_EQ(TintData::GetStaticDeclaration().Offset(), 8);
	EXPECT_EQ(world.registry.GetUserData(NoteAsset::GetStaticType()).Size(), 2u);
	EXPECT_TRUE(AnimationData::BelongsToAsset(NoteAsset::GetStaticType()));
	EXPECT_FALSE(AnimationData::BelongsToAsset(ImageAsset::GetStaticType()));

	auto asset = world.storage.AquireAssetByUID(1, NoteAsset::GetStaticType());
	auto& note = static_cast<NoteAsset&>(*asset);
	EXPECT_FALSE(TintData::Has(note));
	EXPECT_EQ(TintData::GetSafe(note), nullptr);
	const test::Tint& fallback = TintData::GetOrDefault(note);
	EXPECT_EQ(&fallback, &TintData::GetOrDefault(note));
	EXPECT_EQ(fallback.color, 7);
	EXPECT_EQ(fallback.alpha, 255);

	world.registry.InitializeAsset(note);
	EXPECT_EQ(note.GetUserDataBytes().Size(), 16u);
	EXPECT_TRUE(TintData::Has(note));
	EXPECT_EQ(AnimationData::Get(note).speed, 2.0f);
	EXPECT_EQ(AnimationData::Get(note).frames, 4);
	TintData::Get(note).color = 9;
	EXPECT_EQ(TintData::GetOrDefault(note).color, 9);
	EXPECT_EQ(fallback.color, 7);

	world.registry.NotifyAssetUnloaded(note);
	EXPECT_FALSE(note.HasAnyUserData());

	// A record that would end past byte 255 is refused and placed nowhere.
	using BulkData = UserData<NoteAsset, test::Bulk>;
	try
	{
		BulkData::Register(world.registry);
		FAIL() << "registered";
	}
	catch (const VLRuntimeError& error)
	{
		EXPECT_NE(std::string(error.what()).find("'Bulk'"), std::string::npos) << error.what();
		EXPECT_NE(std::string(error.what()).find("'TestNote'"), std::string::npos) << error.what();
	}
	EXPECT_EQ(world.registry.GetUserData(NoteAsset::GetStaticType()).Size(), 2u);
	EXPECT_EQ(BulkData::GetStaticDeclaration().Offset(), UserDataDeclaration::UnplacedOffset);
}

TEST(RegistryTest, ImportCacheFollowsSourceAndSettings)
{
	test::TempDir temp;
	std::filesystem::create_directories(temp / "Block" / "Textures");
	test::writeFileBytes(temp / "Block" / "Textures" / "Hero.PNG", "source");
	file::setIntermediateDir(wide(temp / "Intermediate") + u"/");
	file::WorkingDirectory inBlock(wide(temp / "Block"));

	RegistryWorld world;
	test::registerTestAssets(world.registry);
	auto asset = world.storage.AquireAssetByUID(0xAB, ImageAsset::GetStaticType());
	auto& image = static_cast<ImageAsset&>(*asset);
	image.GetAssetData().Setup(u"Hero", u"Hero.PNG", u"Game\\Textures\\");
	const ImporterDataDeclaration* declaration = world.registry.GetImporterData(ImageAsset::GetStaticType());
	ASSERT_NE(declaration, nullptr);
	auto& settings = static_cast<ImageSettings&>(world.storage.AddImporterData(image, declaration->CreateData()));
	declaration->SetDefault(settings);
	EXPECT_EQ(settings.quality, 50);

	const auto cacheFile = [&]
	{
		return temp / "Intermediate" / "Assets" / "TestImage" /
			("00000000000000AB_" + std::to_string(declaration->HashValues(settings)) + "_3.vasset2.tmp");
	};
	const auto load = [&]
	{
		const AssetLoadData data = world.registry.PrepareLoadAsset(image, &settings);
		EXPECT_TRUE(world.registry.LoadAsset(data, "source"));
	};

	test::importerCalls() = 0;
	load();
	EXPECT_EQ(test::importerCalls(), 1);
	EXPECT_EQ(image.m_pixels, "imported 50: source");
	EXPECT_EQ(world.storage.GetImportedData(image), sys::StringView("imported 50: source"));
	ASSERT_TRUE(std::filesystem::exists(cacheFile()));
	EXPECT_EQ(test::readFileBytes(cacheFile()), "imported 50: source");

	// Unchanged source: the cache is read and its time taken.
	const auto cacheTime = std::filesystem::last_write_time(cacheFile()) - std::chrono::hours(1);
	std::filesystem::last_write_time(cacheFile(), cacheTime);
	std::filesystem::last_write_time(temp / "Block" / "Textures" / "Hero.PNG", cacheTime - std::chrono::hours(1));
	test::writeFileBytes(cacheFile(), "cached bytes");
	std::filesystem::last_write_time(cacheFile(), cacheTime);
	image.m_pixels.clear();
	load();
	EXPECT_EQ(test::importerCalls(), 1);
	EXPECT_EQ(image.m_pixels, "cached bytes");
	const auto expectedTime = std::chrono::time_point_cast<AssetTimeDuration>(std::chrono::file_clock::to_sys(cacheTime));
	EXPECT_EQ(image.GetLastChangeTime().time_since_epoch().count(), expectedTime.time_since_epoch().count());

	// A touched source imports again.
	std::filesystem::last_write_time(temp / "Block" / "Textures" / "Hero.PNG", cacheTime + std::chrono::hours(1));
	load();
	EXPECT_EQ(test::importerCalls(), 2);
	EXPECT_EQ(image.m_pixels, "imported 50: source");

	// Another setting gives another hash and so another cache file.
	const auto firstCache = cacheFile();
	settings.quality = 90;
	EXPECT_NE(cacheFile(), firstCache);
	load();
	EXPECT_EQ(test::importerCalls(), 3);
	EXPECT_EQ(image.m_pixels, "imported 90: source");
	EXPECT_TRUE(std::filesystem::exists(cacheFile()));
	file::setIntermediateDir(u"");
}
