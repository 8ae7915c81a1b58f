// The binary asset block reader on arbitrary bytes. The first byte picks the
// stream form (bit 0: debug); the rest is the block. Every input gets a fresh
// registry, storage and reader with two asset types: one in the default
// binary form, one with attributes, user data and import settings. Reading
// may fail only with FileException; a refused block leaves no asset loaded.
//
// With VL_ASSET_FUZZ_SEEDS naming a folder, blocks written by the block
// writer are put there first, as seeds of the corpus.

#include "engine/Asset2/AssetIO.h"
#include "engine/Asset2/BlockHandler.h"
#include "engine/Asset2/Declaration.h"
#include "engine/Asset2/IO.h"
#include "engine/Asset2/Registry.h"
#include "engine/Asset2/Storage.h"
#include "engine/Core/AttributeFunctions.h"
#include "engine/Core/String.h"
#include "sdk/File/FileException.h"
#include "sdk/File/FileIO.h"
#include "sdk/File/FileStream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace
{
	using namespace vl;
	using namespace vl::asset2;

	template <class Base, class Owner, class Value>
	typename core::ReferenceAttributeEntry<Base>::AttributeTypeParam attribute(core::BaseAttributeEntry::TypeParam type, Value Owner::* member)
	{
		using Inner = core::AttributeValueFunctions<core::impl::AttributePointerFunctions<Owner, Value>>;
		return {std::move(type), sys::makePointer<core::AttributePolymorphicFunctions<Base, Inner>>(Inner(member))};
	}

	class PlainAsset final : public Asset<PlainAsset>
	{
	public:
		static AssetDeclaration GenerateDeclaration() { return AssetDeclaration(u"FuzzPlain", {}, false, false); }
		std::string data;
	};
	class PlainIO final : public AssetIO<PlainAsset>
	{
		void OnLoad(PlainAsset& asset, sys::StringView data) const override { asset.data = data.ToString(); }
	};

	class RichAsset;
	struct RichSettings final : ImporterData<RichAsset, RichSettings>
	{
		std::int32_t quality = 0;
		static std::u16string GetName() { return u"FuzzRichSettings"; }
		static ImporterDataDeclaration::Entries GenerateAttributes()
		{
			ImporterDataDeclaration::Entries entries;
			entries.EmplaceBack(u"Quality", attribute<BaseImporterData>(core::Variable::FromValue(std::int32_t(5)), &RichSettings::quality));
			return entries;
		}
	};
	class RichAsset final : public Asset<RichAsset>
	{
	public:
		using ImporterDataType = RichSettings;
		static AssetDeclaration GenerateDeclaration()
		{
			AssetDeclaration::Entries entries;
			entries.EmplaceBack(u"Speed", attribute<BaseAsset>(core::Variable::FromValue(1.0f), &RichAsset::speed));
			entries.EmplaceBack(u"Name", attribute<BaseAsset>(core::TypeId(core::VariableType::String), &RichAsset::label));
			entries.EmplaceBack(u"Other", attribute<BaseAsset>(core::TypeId(core::VariableType::Object, GetStaticType()), &RichAsset::other),
				std::uint8_t(1));
			return AssetDeclaration(u"FuzzRich", std::move(entries), false, false);
		}
		float speed = 1.0f;
		core::String label;
		sys::SharedPtr<RichAsset> other;
		std::string data;
	};
	struct RichRecord : BaseUserData
	{
		std::int32_t frames;
		float rate;
		static UserDataDeclaration GenerateDeclaration()
		{
			UserDataDeclaration::Entries entries;
			entries.EmplaceBack(u"Frames", attribute<BaseUserData>(core::Variable::FromValue(std::int32_t(2)), &RichRecord::frames));
			entries.EmplaceBack(u"Rate", attribute<BaseUserData>(core::Variable::FromValue(0.5f), &RichRecord::rate));
			return UserDataDeclaration(u"FuzzRecord", std::move(entries), sizeof(RichRecord));
		}
	};
	class RichIO final : public AssetIO<RichAsset>
	{
		void OnLoad(RichAsset& asset, const RichSettings*, sys::StringView data) const override { asset.data = data.ToString(); }
	};

	constexpr sys::WStringLiteral PlainExtensions[] = {u"plain"};
	constexpr sys::WStringLiteral RichExtensions[] = {u"rich"};

	struct World
	{
		World()
		{
			registry.RegisterAsset<PlainAsset, PlainIO>(u"Fuzz", PlainExtensions);
			registry.RegisterAsset<RichAsset, RichIO>(u"Fuzz", RichExtensions);
			UserData<RichAsset, RichRecord>::Register(registry);
			registry.SetDirtyDelegate(core::bind<&IO::NotifyDirtyData>(&io));
		}

		// As the asset package makes them.
		Registry registry{storage};
		Storage storage{registry.MakeLoadDelegate()};
		IO io{registry, storage};
	};

	// A block of both types, as the block writer writes it.
	std::string seedBlock(bool debug, int count)
	{
		World world;
		sys::Vector<sys::SharedPtr<BaseAsset>, std::uint32_t> assets;
		for (int i = 0; i < count; ++i)
		{
			const bool rich = i % 2 == 1;
			sys::SharedPtr<BaseAsset> asset =
				world.storage.AquireAssetByUID(0x100 + i, rich ? RichAsset::GetStaticType() : PlainAsset::GetStaticType());
			asset->GetAssetData().Setup(u"Asset" + std::u16string(1, char16_t(u'A' + i)), u"", i % 3 ? u"Fuzz\\Folder\\" : u"Fuzz\\");
			world.registry.InitializeAsset(*asset);
			if (rich)
			{
				auto& typed = static_cast<RichAsset&>(*asset);
				typed.speed = 2.5f + float(i);
				typed.label = core::String(u"label");
				if (i > 1)
					typed.other = static_cast<RichAsset*>(world.storage.GetAsset(0x101));
				UserData<RichAsset, RichRecord>::Get(typed).frames = i;
				world.io.PrepareLoadAsset(typed);
			}
			asset->SetIsLoaded(true);
			world.storage.AddLoadedAsset(*asset, "data of " + std::to_string(i));
			assets.PushBack(asset);
		}
		std::ostringstream bytes;
		bytes.put(debug ? '\1' : '\0');
		file::OutFileStream stream(bytes, debug);
		world.io.SaveBlockBinary(assets, stream);
		for (const sys::SharedPtr<BaseAsset>& asset : assets)
			if (auto* typed = dynamic_cast<RichAsset*>(asset.Get()))
				typed->other.Clear();
		return bytes.str();
	}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	if (const char* folder = std::getenv("VL_ASSET_FUZZ_SEEDS"))
		for (const bool debug : {false, true})
			for (const int count : {0, 1, 4})
			{
				const std::string name = std::string(folder) + "/seed_" + (debug ? "debug_" : "plain_") + std::to_string(count);
				file::saveFile(sys::StringView(name), sys::StringView(seedBlock(debug, count)));
			}
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	if (size == 0)
		return 0;
	const bool debug = (data[0] & 1) != 0;
	const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
	World world;
	BlockHandler handler(world.io, core::Scope::Game, false, u"Fuzz");
	file::InFileStream stream(bytes, debug);
	try
	{
		handler.LoadBinary(stream);
	}
	catch (const file::FileException&)
	{
		// A refused block leaves nothing of itself behind.
		if (!handler.IsEmpty() || !world.storage.AllAssetsOfType(PlainAsset::GetStaticType()).empty() ||
			!world.storage.AllAssetsOfType(RichAsset::GetStaticType()).empty())
			std::abort();
		return 0;
	}
	// The handler's unload resets the references among the block's assets.
	return 0;
}
