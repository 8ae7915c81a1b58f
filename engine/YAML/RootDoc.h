#pragma once
// The shape of every versioned YAML file: a root map with one key naming the
// kind of file, whose map starts with "Version":
//
//     Scene:
//     	Version: 2
//     	...
//
// Writers start from createRootDocVersion and fill the inner map; readers get
// the inner map and the version and branch on it. A document without that
// shape (no root map, no map under the key, no "Version" value) throws
// vl::file::FileException.

#include "engine/YAML/Doc.h"
#include "engine/YAML/MapNode.h"
#include "sdk/System/StringView.h"

#include <cstdint>
#include <tuple>
#include <utility>

namespace vl::yaml
{
	// A new document whose inner map under the key already holds "Version".
	std::pair<OutDoc, MapNode&> createRootDocVersion(Key key, std::uint8_t version);

	// The document, its inner map and the version, read as the decimal text of
	// "Version" accumulated in 8 bits (300 reads as 44, -1 as 255).
	std::tuple<InDoc, MapNode&, std::uint8_t> createRootDocFromDataVersion(sys::StringView text, sys::WStringView key);
	std::tuple<InDoc, MapNode&, std::uint8_t> createRootDocFromFileVersion(sys::WStringView path, sys::WStringView key);

	// The same for readers that know versions up to `newestVersion`: a document
	// of a newer version, or whose "Version" is no number from 0 to 255, throws
	// vl::file::FileException instead of being read by rules that do not fit it.
	std::tuple<InDoc, MapNode&, std::uint8_t> createRootDocFromDataVersion(sys::StringView text, sys::WStringView key, std::uint8_t newestVersion);
	std::tuple<InDoc, MapNode&, std::uint8_t> createRootDocFromFileVersion(sys::WStringView path, sys::WStringView key, std::uint8_t newestVersion);

	// Without a version: the document and its inner map.
	std::pair<InDoc, MapNode&> createRootDocFromData(sys::StringView text, sys::WStringView key);
	std::pair<InDoc, MapNode&> createRootDocFromFile(sys::WStringView path, sys::WStringView key);
}
