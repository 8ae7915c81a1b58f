#pragma once
// Asset types of the asset suites: notes (a text form, attributes, a
// reference to another note and two user-data records) and images (import
// settings, converted through an importer, saving nothing).

#include "engine/Asset2/AssetIO.h"
#include "engine/Asset2/Declaration.h"
#include "engine/Asset2/Registry.h"
#include "engine/Core/AttributeFunctions.h"
#include "sdk/System/SharedPtr.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vl::test
{
	// Calls of the test IOs, as "step name".
	inline std::vector<std::string>& assetJournal()
	{
		static std::vector<std::string> journal;
		return journal;
	}

	inline std::string narrow(sys::WStringView text) { return std::string(text.begin(), text.end()); }

	namespace impl
	{
		template <class Base, class Owner, class Value>
		typename core::ReferenceAttributeEntry<Base>::AttributeTypeParam attribute(core::Variable&& defaultValue, Value Owner::* member)
		{
			using Inner = core::AttributeValueFunctions<core::impl::AttributePointerFunctions<Owner, Value>>;
			return {core::BaseAttributeEntry::TypeParam(std::move(defaultValue)),
				sys::makePointer<core::AttributePolymorphicFunctions<Base, Inner>>(Inner(member))};
		}
		template <class Base, class Owner, class Value>
		typename core::ReferenceAttributeEntry<Base>::AttributeTypeParam attribute(core::TypeId type, Value Owner::* member)
		{
			using Inner = core::AttributeValueFunctions<core::impl::AttributePointerFunctions<Owner, Value>>;
			return {core::BaseAttributeEntry::TypeParam(type), sys::makePointer<core::AttributePolymorphicFunctions<Base, Inner>>(Inner(member))};
		}
	}

	class NoteAsset final : public asset2::Asset<NoteAsset>
	{
	public:
		static asset2::AssetDeclaration GenerateDeclaration()
		{
			asset2::AssetDeclaration::Entries attributes;
			attributes.EmplaceBack(u"Speed", impl::attribute<asset2::BaseAsset>(core::Variable::FromValue(1.5f), &NoteAsset::m_speed));
			attributes.EmplaceBack(u"Parent",
				impl::attribute<asset2::BaseAsset>(core::TypeId(core::VariableType::Object, GetStaticType()), &NoteAsset::m_pParent),
				std::uint8_t(1));
			return asset2::AssetDeclaration(u"TestNote", std::move(attributes), false, false);
		}

		std::string m_text;
		float m_speed = 1.5f;
		sys::SharedPtr<NoteAsset> m_pParent;
	};

	class NoteIO final : public asset2::AssetIO<NoteAsset>
	{
	private:
		void OnLoad(NoteAsset& asset, sys::StringView data) const override
		{
			asset.m_text = data.ToString();
			assetJournal().push_back("load " + narrow(asset.GetName()));
		}
		void OnPreLoad(NoteAsset& asset) const override { assetJournal().push_back("preload " + narrow(asset.GetName())); }
		void OnInitialize(NoteAsset& asset) const override { assetJournal().push_back("initialize " + narrow(asset.GetName())); }
		void OnFinalize(NoteAsset& asset) const override { assetJournal().push_back("finalize " + narrow(asset.GetName())); }
		void OnPostLoad(NoteAsset& asset) const override { assetJournal().push_back("postload " + narrow(asset.GetName())); }
		void OnUnload(NoteAsset& asset) const override
		{
			asset.m_text.clear();
			assetJournal().push_back("unload " + narrow(asset.GetName()));
		}
		void OnBlockLoaded(sys::WStringView block) override { assetJournal().push_back("block note " + narrow(block)); }
		std::string OnSave(const NoteAsset& asset) const override { return asset.m_text; }
	};

	// Two user-data records of notes, 8 bytes each.
	struct Animation : asset2::BaseUserData
	{
		float speed;
		std::int32_t frames;

		static asset2::UserDataDeclaration GenerateDeclaration()
		{
			asset2::UserDataDeclaration::Entries attributes;
			attributes.EmplaceBack(u"Speed", impl::attribute<asset2::BaseUserData>(core::Variable::FromValue(2.0f), &Animation::speed));
			attributes.EmplaceBack(u"Frames", impl::attribute<asset2::BaseUserData>(core::Variable::FromValue(std::int32_t(4)), &Animation::frames));
			return asset2::UserDataDeclaration(u"Animation", std::move(attributes), sizeof(Animation));
		}
	};
	static_assert(sizeof(Animation) == 8);

	struct Tint : asset2::BaseUserData
	{
		std::int32_t color;
		std::int32_t alpha;

		static asset2::UserDataDeclaration GenerateDeclaration()
		{
			asset2::UserDataDeclaration::Entries attributes;
			attributes.EmplaceBack(u"Color", impl::attribute<asset2::BaseUserData>(core::Variable::FromValue(std::int32_t(7)), &Tint::color));
			attributes.EmplaceBack(u"Alpha", impl::attribute<asset2::BaseUserData>(core::Variable::FromValue(std::int32_t(255)), &Tint::alpha));
			return asset2::UserDataDeclaration(u"Tint", std::move(attributes), sizeof(Tint));
		}
	};

	// A record too large to follow the two above within 255 bytes.
	struct Bulk : asset2::BaseUserData
	{
		char bytes[250];

		static asset2::UserDataDeclaration GenerateDeclaration()
		{
			return asset2::UserDataDeclaration(u"Bulk", {}, sizeof(Bulk));
		}
	};

	class ImageAsset;

	struct ImageSettings final : asset2::ImporterData<ImageAsset, ImageSettings>
	{
		std::int32_t quality = 0;

		static std::u16string GetName() { return u"ImageSettings"; }
		static asset2::ImporterDataDeclaration::Entries GenerateAttributes()
		{
			asset2::ImporterDataDeclaration::Entries attributes;
			attributes.EmplaceBack(u"Quality",
				impl::attribute<asset2::BaseImporterData>(core::Variable::FromValue(std::int32_t(50)), &ImageSettings::quality));
			return attributes;
		}
	};

	class ImageAsset final : public asset2::Asset<ImageAsset>
	{
	public:
		using ImporterDataType = ImageSettings;

		static asset2::AssetDeclaration GenerateDeclaration()
		{
			return asset2::AssetDeclaration(u"TestImage", {}, false, true);
		}

		std::string m_pixels;
	};

	class ImageIO final : public asset2::AssetIO<ImageAsset>
	{
	private:
		void OnLoad(ImageAsset& asset, const ImageSettings*, sys::StringView data) const override { asset.m_pixels = data.ToString(); }
		// A built game carries the imported bytes, not the source.
		void OnSaveBinary(const ImageAsset& asset, file::OutFileStream& stream) const override
		{
			stream.WriteCustomValueCheck(asset2::AssetDataCheckValue);
			stream.WriteData(AquireImportedData(asset));
		}
		void OnBlockLoaded(sys::WStringView block) override { assetJournal().push_back("block image " + narrow(block)); }
	};

	inline int& importerCalls()
	{
		static int calls = 0;
		return calls;
	}

	// "imported {quality}: {source}"
	inline std::string importImage(sys::StringView data, const asset2::BaseAsset&, const asset2::BaseImporterData* settings)
	{
		++importerCalls();
		const std::int32_t quality = settings ? static_cast<const ImageSettings*>(settings)->quality : -1;
		return "imported " + std::to_string(quality) + ": " + data.ToString();
	}

	inline constexpr sys::WStringLiteral NoteExtensions[] = {u"note", u"txt"};
	inline constexpr sys::WStringLiteral ImageExtensions[] = {u"png"};

	// Notes (with both user-data records) and images, with the importer of "png".
	inline void registerTestAssets(asset2::Registry& registry)
	{
		registry.RegisterAsset<NoteAsset, NoteIO>(u"Documents", NoteExtensions);
		registry.RegisterAsset<ImageAsset, ImageIO>(u"Pictures", ImageExtensions);
		asset2::UserData<NoteAsset, Animation>::Register(registry);
		asset2::UserData<NoteAsset, Tint>::Register(registry);
		registry.RegisterImporter(u"png", &importImage, 3, false);
	}
}
