#include "sdk/File/IntermediateDir.h"

#include <utility>

namespace vl::file
{
	namespace
	{
		std::u16string& intermediateDir() noexcept
		{
			static std::u16string folder;
			return folder;
		}
	}

	sys::WStringView getIntermediateDir() noexcept
	{
		return intermediateDir();
	}

	void setIntermediateDir(std::u16string folder) noexcept
	{
		intermediateDir() = std::move(folder);
	}
}
