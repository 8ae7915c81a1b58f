#pragma once
// The data files of the asset blocks that hold texture data (a built game's
// "Data.vpak" under the block "Game", one file per loaded scene), so that
// the textures can read their pixels again after the render device was
// reset. Main thread only.

#include "sdk/System/ArrayView.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <string>
#include <utility>

namespace vl::gfx
{
	using BlockFile = std::pair<std::u16string, std::u16string>;

	// Adds the block's file (an absolute path) unless the block is listed already.
	void registerBlockFile(std::u16string blockName, std::u16string path);
	// Forgets the block's file; nothing happens for a block that is not listed.
	void unregisterBlockFile(sys::WStringView blockName) noexcept;
	// The listed blocks and their files, in registration order.
	sys::ArrayView<const BlockFile, std::uint32_t> getBlockFiles() noexcept;
}
