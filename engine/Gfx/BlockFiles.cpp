#include "engine/Gfx/BlockFiles.h"

namespace vl::gfx
{
	namespace
	{
		sys::Vector<BlockFile, std::uint32_t>& blockFiles() noexcept
		{
			static sys::Vector<BlockFile, std::uint32_t> files;
			return files;
		}
	}

	void registerBlockFile(std::u16string blockName, std::u16string path)
	{
		for (const BlockFile& file : blockFiles())
			if (file.first == blockName)
				return;
		blockFiles().EmplaceBack(std::move(blockName), std::move(path));
	}

	sys::ArrayView<const BlockFile, std::uint32_t> getBlockFiles() noexcept
	{
		return blockFiles();
	}
}
