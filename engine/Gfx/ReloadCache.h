#pragma once
// The decompressed block data files of a render-device reset. While the
// device objects are made anew, textures read their pixels back from here by
// their asset block name; the engine fills the cache before the reset and
// empties it afterwards. Main thread only.

#include "sdk/File/FileStream.h"
#include "sdk/System/FunctionRef.h"
#include "sdk/System/StringView.h"

namespace vl::gfx
{
	class ReloadCache
	{
	public:
		ReloadCache() = delete;

		// Stores what `load` reads under the block name, unless the name is
		// cached already (then `load` is not called).
		static void Add(sys::WStringView blockName, sys::FunctionRef<file::InFileStreamStore()> load);
		// The block's stream, or null.
		static file::InFileStreamStore* Find(sys::WStringView blockName) noexcept;
		static bool IsEmpty() noexcept;
		// Frees every stream.
		static void Clear() noexcept;
	};
}
