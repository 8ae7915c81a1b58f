#include "TestAssets.h"

#include "engine/Asset2/Asset.h"
#include "engine/Asset2/Package.h"
#include "engine/Asset2/Storage.h"
#include "engine/Core/VariableParseContext.h"
#include "engine/Core/VariableText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vl;
using namespace vl::asset2;
using vl::test::NoteAsset;

namespace
{
	struct AssetWorld
	{
		AssetWorld() { test::registerTestAssets(registry); }

		Package package;
		Registry& registry = *package.GetContext().registry;
		Storage& storage = *package.GetContext().storage;
	};

	// Sets a placeholder up as a loaded asset of the storage.
	NoteAsset& loadNote(Storage& storage, std::uint64_t uid, std::u16string name, std::u16string path)
	{
		auto& note = static_cast<NoteAsset&>(*storage.AquireAssetByUID(uid, NoteAsset::GetStaticType()));
		note.GetAssetData().Setup(name, name + u".note", std::move(path));
		note.SetIsLoaded(true);
		storage.AddLoadedAsset(note, "text");
		return note;
	}
}

TEST(AssetTest, IdentityForms)
{
	struct UidCase
	{
		std::u16string text;
		std::uint64_t uid;
	};
	for (const UidCase& c : std::vector<UidCase>{{u"0000000000000000", 0}, {u"00000000000000ff", 255}, {u"FF", 255},
			 {u"00000000000000FF", 255}, {u"DEADBEEF01234567", 0xDEADBEEF01234567ull}, {u"xyz1", 1}})
		EXPECT_EQ(uidFromString(c.text), c.uid) << test::narrow(c.text);
	// The 17th character from the end is the lowest digit again.
	EXPECT_EQ(uidFromString(u"10000000000000000"), 1u);
	EXPECT_EQ(uidToString(0), u"0000000000000000");
	EXPECT_EQ(uidToString(255), u"00000000000000FF");
	EXPECT_EQ(uidToString(0xDEADBEEF01234567ull), u"DEADBEEF01234567");

	AssetWorld world;
	NoteAsset& placeholder = static_cast<NoteAsset&>(*world.storage.AquireAssetByUID(255, NoteAsset::GetStaticType()));
	EXPECT_EQ(impl::displayStringFromAsset(placeholder), u"<MISSING> (00000000000000FF)");
	EXPECT_EQ(impl::keyFromAsset(placeholder), u"00000000000000FF");
	EXPECT_FALSE(placeholder.IsAssetLoaded());

	struct PathCase
	{
		std::u16string path;
		std::u16string block;
		std::u16string folder;
		std::u16string assetPath;
	};
	for (const PathCase& c : std::vector<PathCase>{{u"Game\\Textures\\", u"Game", u"Textures\\", u"Game\\Textures\\Hero"},
			 {u"Game\\", u"Game", u"", u"Game\\Hero"},
			 {u"Game", u"Game", u"", u"GameHero"}})
	{
		placeholder.GetAssetData().Setup(u"Hero", u"Hero.png", c.path);
		EXPECT_EQ(placeholder.GetBlock(), sys::WStringView(c.block)) << test::narrow(c.path);
		EXPECT_EQ(placeholder.GetFolderPath(), sys::WStringView(c.folder)) << test::narrow(c.path);
		EXPECT_EQ(placeholder.AssetPath(), c.assetPath) << test::narrow(c.path);
	}
	EXPECT_TRUE(placeholder.IsAssetLoaded());
	placeholder.SetIsLoaded(true);
	EXPECT_EQ(impl::displayStringFromAsset(placeholder), u"Hero");
	EXPECT_EQ(makeAssetIdentifier(placeholder), u"Hero (UID: 00000000000000FF)");

	placeholder.GetAssetData().Rename(u"Villain");
	EXPECT_EQ(placeholder.GetFile(), sys::WStringView(u"Villain.png"));
	placeholder.GetAssetData().Setup(u"Hero", u"Hero", u"Game\\");
	placeholder.GetAssetData().Rename(u"Villain");
	EXPECT_EQ(placeholder.GetFile(), sys::WStringView(u"Villain."));
	EXPECT_EQ(placeholder.GetName(), sys::WStringView(u"Villain"));
}

TEST(AssetTest, PlaceholdersKeepReferencesValid)
{
	AssetWorld world;
	const std::uint8_t note = NoteAsset::GetStaticType();
	const std::uint8_t image = test::ImageAsset::GetStaticType();

	sys::SharedPtr<BaseAsset> first = world.storage.AquireAssetByUID(42, note);
	ASSERT_TRUE(first);
	EXPECT_EQ(world.storage.AquireAssetByUID(42, note), first);
	EXPECT_EQ(world.storage.AquireAssetByUID(42, image), nullptr);
	EXPECT_EQ(world.storage.GetAsset(42), first.Get());
	EXPECT_EQ(first->GetUID(), 42u);
	EXPECT_FALSE(first->IsLoaded());

	// Forced acquisition replaces the UID's asset; the old one lives on with its holder.
	BaseAsset& forced = world.storage.AquireAssetByUIDForced(42, image);
	EXPECT_TRUE(forced.IsOfType(image));
	EXPECT_EQ(world.storage.GetAsset(42), &forced);
	EXPECT_EQ(first->NumRefs(), 1);
	EXPECT_TRUE(first->IsOfType(note));
	EXPECT_EQ(&world.storage.AquireAssetByUIDForced(42, image), &forced);

	// A loaded asset removed while a holder keeps it stays under its UID.
	NoteAsset& loaded = loadNote(world.storage, 7, u"Hero", u"Game\\");
	sys::SharedPtr<BaseAsset> holder(&loaded);
	loaded.SetIsLoaded(false);
	world.storage.RemoveAsset(loaded);
	EXPECT_EQ(world.storage.AquireAssetByPath(u"Game\\Hero"), nullptr);
	EXPECT_EQ(world.storage.GetAsset(7), &loaded);
	world.storage.UnloadUnusedAssets();
	EXPECT_EQ(world.storage.GetAsset(7), &loaded);
	holder.Clear();
	world.storage.UnloadUnusedAssets();
	EXPECT_EQ(world.storage.GetAsset(7), nullptr);

	// Removing an asset that never reached the type index throws nothing.
	sys::SharedPtr<BaseAsset> stray = world.storage.AquireAssetByUID(8, image);
	EXPECT_NO_THROW(world.storage.RemoveAsset(*stray));
	EXPECT_EQ(world.storage.GetAsset(8), stray.Get());
}

TEST(AssetTest, ObjectAttributeReadsBackThroughTheAccessor)
{
	AssetWorld world;
	NoteAsset& owner = loadNote(world.storage, 1, u"Owner", u"Game\\");
	const AttributeDeclaration& parent = NoteAsset::GetStaticDeclaration().GetEntries()[1];
	ASSERT_EQ(parent.GetName(), sys::WStringView(u"Parent"));
	EXPECT_EQ(parent.GetFlags(), 1);

	core::VariableParseContext context;
	ASSERT_TRUE(core::setValueFromString(parent.GetReference(owner), u"00000000000000FF", context));
	ASSERT_TRUE(owner.m_pParent);
	EXPECT_EQ(owner.m_pParent.Get(), world.storage.GetAsset(255));
	EXPECT_FALSE(owner.m_pParent->IsAssetLoaded());
	EXPECT_EQ(core::objectToString(core::ObjectHelper<NoteAsset>::MakeObject(owner.m_pParent.Get())), u"00000000000000FF");
	owner.m_pParent.Clear();
}

TEST(AssetTest, StorageIndexesFollowLoadsRenamesAndMoves)
{
	AssetWorld world;
	world.storage.AddBlock(u"Game", u"/project/Game/Assets\\");
	NoteAsset& hero = loadNote(world.storage, 1, u"Hero", u"Game\\Textures\\");
	NoteAsset& twin = loadNote(world.storage, 2, u"Hero", u"Game\\Textures\\");
	NoteAsset& other = loadNote(world.storage, 3, u"Other", u"Game\\Textures\\");

	// The first asset keeps a shared virtual path; unloading the second leaves it reachable.
	EXPECT_EQ(world.storage.AquireAssetByPath(u"Game\\Textures\\Hero"), &hero);
	EXPECT_EQ(world.storage.AquireAssetByFile(u"/project/Game/Assets\\Textures\\Hero.note"), &hero);
	EXPECT_EQ(world.storage.MakeRelativeBlockPath(u"/project/Game/Assets\\Textures\\Hero.png"), u"Game\\Textures\\Hero");
	EXPECT_EQ(world.storage.MakeRelativeBlockPath(u"/project/Game/Textures\\Hero.png"), u"");
	EXPECT_EQ(world.storage.AssetPath(hero), u"/project/Game/Assets\\Textures\\Hero.vasset2");
	EXPECT_EQ(world.storage.SourcePath(hero), u"/project/Game/Assets\\Textures\\Hero.note");
	twin.SetIsLoaded(false);
	world.storage.RemoveAsset(twin);
	EXPECT_EQ(world.storage.AquireAssetByPath(u"Game\\Textures\\Hero"), &hero);
	EXPECT_TRUE(world.storage.IsAssetFileInUse(u"/project/Game/Assets\\Textures\\Hero.vasset2"));
	EXPECT_EQ(world.storage.AllAssetsOfType(NoteAsset::GetStaticType()).size(), 2u);
	EXPECT_EQ(&world.storage.AllAssetsOfType(test::ImageAsset::GetStaticType()),
		&world.storage.AllAssetsOfType(test::ImageAsset::GetStaticType()));
	EXPECT_TRUE(world.storage.AllAssetsOfType(test::ImageAsset::GetStaticType()).empty());

	EXPECT_FALSE(world.storage.CanRenameAsset(hero, u"Other"));
	EXPECT_TRUE(world.storage.CanRenameAsset(hero, u"Villain"));
	world.storage.RenameAsset(hero, u"Villain");
	EXPECT_EQ(world.storage.AquireAssetByPath(u"Game\\Textures\\Villain"), &hero);
	EXPECT_EQ(world.storage.AquireAssetByPath(u"Game\\Textures\\Hero"), nullptr);
	EXPECT_TRUE(world.storage.IsAssetFileInUse(u"/project/Game/Assets\\Textures\\Villain.vasset2"));
	EXPECT_FALSE(world.storage.IsAssetFileInUse(u"/project/Game/Assets\\Textures\\Hero.vasset2"));

	EXPECT_FALSE(world.storage.CanMoveAsset(other, u"Game\\Textures"));
	EXPECT_TRUE(world.storage.CanMoveAsset(other, u"Game\\Sounds\\"));
	world.storage.MoveAsset(other, u"Game\\Sounds\\");
	EXPECT_EQ(world.storage.AquireAssetByPath(u"Game\\Sounds\\Other"), &other);

	for (BackingFileState state : {BackingFileState::Second, BackingFileState::First, BackingFileState::None})
	{
		world.storage.UpdateBackingFile(hero, state);
		EXPECT_EQ(world.storage.QueryBackingFile(hero), state);
	}
}

// A loading block names the next asset before its loader runs; a loader that
// renames it meanwhile must not leave it indexed under the old keys.
TEST(AssetTest, PrefetchedAssetIsIndexedUnderTheKeysItHasWhenAdded)
{
	AssetWorld world;
	world.storage.AddBlock(u"Game", u"/project/Game/Assets\\");
	auto& first = static_cast<NoteAsset&>(*world.storage.AquireAssetByUID(1, NoteAsset::GetStaticType()));
	auto& second = static_cast<NoteAsset&>(*world.storage.AquireAssetByUID(2, NoteAsset::GetStaticType()));
	first.GetAssetData().Setup(u"Hero", u"Hero.note", u"Game\\Textures\\");
	second.GetAssetData().Setup(u"Sword", u"Sword.note", u"Game\\Items\\");
	world.storage.Reserve(2);
	world.storage.PrefetchLoadedAsset(first);
	world.storage.PrefetchLoadedAsset(second);
	first.GetAssetData().Rename(u"Villain");
	second.GetAssetData().Move(u"Game\\Weapons\\");
	world.storage.AddLoadedAsset(first, "text");
	world.storage.AddLoadedAsset(second, "text");

	EXPECT_EQ(world.storage.AquireAssetByPath(u"Game\\Textures\\Villain"), &first);
	EXPECT_EQ(world.storage.AquireAssetByPath(u"Game\\Textures\\Hero"), nullptr);
	EXPECT_TRUE(world.storage.IsAssetFileInUse(u"/project/Game/Assets\\Textures\\Villain.vasset2"));
	EXPECT_FALSE(world.storage.IsAssetFileInUse(u"/project/Game/Assets\\Textures\\Hero.vasset2"));
	EXPECT_EQ(world.storage.AquireAssetByPath(u"Game\\Weapons\\Sword"), &second);
	EXPECT_EQ(world.storage.AquireAssetByPath(u"Game\\Items\\Sword"), nullptr);
	EXPECT_TRUE(world.storage.IsAssetFileInUse(u"/project/Game/Assets\\Weapons\\Sword.vasset2"));
	EXPECT_FALSE(world.storage.IsAssetFileInUse(u"/project/Game/Assets\\Items\\Sword.vasset2"));
}

TEST(AssetTest, LoadCallbacksRunOncePerTransition)
{
	AssetWorld world;
	sys::SharedPtr<BaseAsset> asset = world.storage.AquireAssetByUID(5, NoteAsset::GetStaticType());
	std::vector<std::string> calls;
	asset->StoreLoadedFunction([&calls](BaseAsset&) { calls.push_back("first"); });
	asset->StoreLoadedFunction(
		[&calls](BaseAsset& loaded)
		{
			calls.push_back("second");
			// A chain: this one waits for the next transition.
			loaded.StoreLoadedFunction([&calls](BaseAsset&) { calls.push_back("chained"); });
		});
	asset->SetIsLoaded(true);
	asset->SetIsLoaded(true);
	EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
	asset->StoreLoadedFunction([&calls](BaseAsset&) { calls.push_back("late"); });
	asset->SetIsLoaded(false);
	EXPECT_EQ(calls.size(), 2u);
	asset->SetIsLoaded(true);
	EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "chained", "late"}));
}

TEST(AssetTest, ReferenceCountIsBoundedAndDeletesAtZero)
{
	// Counts its deletions.
	static int deleted = 0;
	struct CountedNote final : Asset<CountedNote>
	{
		~CountedNote() override { ++deleted; }
		static AssetDeclaration GenerateDeclaration() { return AssetDeclaration(u"CountedNote", {}, false, false); }
	};

	sys::SharedPtr<CountedNote> first(new CountedNote());
	sys::SharedPtr<CountedNote> second = first;
	EXPECT_EQ(first->NumRefs(), 2);
	second.Clear();
	EXPECT_EQ(first->NumRefs(), 1);
	EXPECT_EQ(deleted, 0);

	for (int i = 1; i < BaseAsset::MaxRefs; ++i)
		first->AddRef();
	EXPECT_EQ(first->NumRefs(), BaseAsset::MaxRefs);
	EXPECT_THROW(first->AddRef(), VLRuntimeError);
	EXPECT_EQ(first->NumRefs(), BaseAsset::MaxRefs);
	for (int i = 1; i < BaseAsset::MaxRefs; ++i)
		first->Release();
	EXPECT_EQ(first->NumRefs(), 1);
	first.Clear();
	EXPECT_EQ(deleted, 1);
}
