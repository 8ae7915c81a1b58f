#include "engine/YAML/RootDoc.h"

#include "sdk/File/FileException.h"
#include "sdk/System/Format.h"

#include <optional>

namespace vl::yaml
{
	namespace
	{
		constexpr sys::WStringView VersionKey = u"Version";

		MapNode& getInnerMap(InDoc& doc, sys::WStringView key)
		{
			MapNode* root = doc.Root() ? doc.Root()->As<MapNode>() : nullptr;
			MapNode* inner = root ? root->GetMapNode(key) : nullptr;
			if (!inner)
				throw file::FileException(sys::format("The YAML document has no map under the root key '{}'.", key));
			return *inner;
		}

		sys::WStringView getVersionText(const MapNode& inner, sys::WStringView key)
		{
			const ValueNode* version = inner.GetValueNode(VersionKey);
			if (!version)
				throw file::FileException(sys::format("The YAML document '{}' has no \"Version\" value.", key));
			return version->GetValue();
		}

		// The version's digits as a number up to `highest`; anything else
		// (-1, 256, "2x") is refused instead of wrapping into a known version.
		std::optional<std::uint8_t> parseVersion(sys::WStringView text, std::uint8_t highest)
		{
			if (text.IsEmpty() || text.Size() > 3)
				return std::nullopt;
			unsigned version = 0;
			for (const char16_t digit : text)
			{
				if (digit < u'0' || digit > u'9')
					return std::nullopt;
				version = version * 10 + (digit - u'0');
			}
			if (version > highest)
				return std::nullopt;
			return static_cast<std::uint8_t>(version);
		}

		std::tuple<InDoc, MapNode&, std::uint8_t> readVersioned(InDoc doc, sys::WStringView key)
		{
			MapNode& inner = getInnerMap(doc, key);
			const sys::WStringView text = getVersionText(inner, key);
			const std::optional<std::uint8_t> version = parseVersion(text, 255);
			if (!version)
				throw file::FileException(sys::format("The YAML document '{}' has version '{}', which is no version number.", key, text));
			return {std::move(doc), inner, *version};
		}

		std::tuple<InDoc, MapNode&, std::uint8_t> readVersioned(InDoc doc, sys::WStringView key, std::uint8_t newestVersion)
		{
			MapNode& inner = getInnerMap(doc, key);
			const sys::WStringView text = getVersionText(inner, key);
			const std::optional<std::uint8_t> version = parseVersion(text, newestVersion);
			if (!version)
				throw file::FileException(sys::format(
					"The YAML document '{}' has version '{}', which this program cannot read (newest known version: {}).", key, text, newestVersion));
			return {std::move(doc), inner, *version};
		}
	}

	std::pair<OutDoc, MapNode&> createRootDocVersion(Key key, std::uint8_t version)
	{
		auto [doc, inner] = createRootDoc(key);
		inner.AddValue(VersionKey, version);
		return {std::move(doc), inner};
	}

	std::tuple<InDoc, MapNode&, std::uint8_t> createRootDocFromDataVersion(sys::StringView text, sys::WStringView key)
	{
		return readVersioned(InDoc::LoadData(text), key);
	}

	std::tuple<InDoc, MapNode&, std::uint8_t> createRootDocFromFileVersion(sys::WStringView path, sys::WStringView key)
	{
		return readVersioned(InDoc::LoadFile(path), key);
	}

	std::tuple<InDoc, MapNode&, std::uint8_t> createRootDocFromDataVersion(sys::StringView text, sys::WStringView key, std::uint8_t newestVersion)
	{
		return readVersioned(InDoc::LoadData(text), key, newestVersion);
	}

	std::tuple<InDoc, MapNode&, std::uint8_t> createRootDocFromFileVersion(sys::WStringView path, sys::WStringView key, std::uint8_t newestVersion)
	{
		return readVersioned(InDoc::LoadFile(path), key, newestVersion);
	}

	std::pair<InDoc, MapNode&> createRootDocFromData(sys::StringView text, sys::WStringView key)
	{
		InDoc doc = InDoc::LoadData(text);
		MapNode& inner = getInnerMap(doc, key);
		return {std::move(doc), inner};
	}

	std::pair<InDoc, MapNode&> createRootDocFromFile(sys::WStringView path, sys::WStringView key)
	{
		InDoc doc = InDoc::LoadFile(path);
		MapNode& inner = getInnerMap(doc, key);
		return {std::move(doc), inner};
	}
}
