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

	void unregisterBlockFile(sys::WStringView blockName) noexcept
	{
		sys::Vector<BlockFile, std::uint32_t>& files = blockFiles();
		for (std::uint32_t i = 0; i < files.Size(); ++i)
			if (files[i].first == blockName)
			{
				files.Erase(i);
				return;
			}
	}

	sys::ArrayView<const BlockFile, std::uint32_t> getBlockFiles() noexcept
	{
		return blockFiles();
	}
}
