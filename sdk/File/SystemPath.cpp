#include "sdk/File/SystemPath.h"

#include "sdk/System/StringConversion.h"

#include <algorithm>

namespace vl::file
{
	std::string toSystemPath(sys::WStringView path)
	{
		std::string result = sys::toUtf8(path);
		std::replace(result.begin(), result.end(), '\\', '/');
		return result;
	}

	std::string toSystemPath(sys::StringView path)
	{
		std::string result = path.ToString();
		std::replace(result.begin(), result.end(), '\\', '/');
		return result;
	}

	std::filesystem::path toFsPath(sys::WStringView path)
	{
		return std::filesystem::path(toSystemPath(path));
	}

	std::filesystem::path toFsPath(sys::StringView path)
	{
		return std::filesystem::path(toSystemPath(path));
	}

	std::u16string fromSystemPath(std::string_view path)
	{
		std::u16string result = sys::fromUtf8(sys::StringView(path));
		std::replace(result.begin(), result.end(), u'/', u'\\');
		return result;
	}

	std::u16string fromFsPath(const std::filesystem::path& path)
	{
		return fromSystemPath(path.native());
	}
}
