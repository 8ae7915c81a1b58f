#pragma once
// The one place where path texts meet the operating system.
//
// The engine keeps paths as texts in their stored form: UTF-16 with "\" as
// separator (`Saves\Quicksave.vsave2`). The system takes UTF-8 with "/".
// Everything that hands a path to the system goes through toSystemPath /
// toFsPath, and every path that comes back from it (current directory,
// absolute paths, directory walks) through fromSystemPath / fromFsPath.
// A "\" inside a file name cannot be expressed this way; such names do not
// occur in the engine's files.

#include "sdk/System/StringView.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace vl::file
{
	// UTF-16 to UTF-8, "\" to "/".
	std::string toSystemPath(sys::WStringView path);
	// Narrow paths are already in the system's code page (UTF-8); only the
	// separators change.
	std::string toSystemPath(sys::StringView path);
	std::filesystem::path toFsPath(sys::WStringView path);
	std::filesystem::path toFsPath(sys::StringView path);

	// UTF-8 to UTF-16, "/" to "\".
	std::u16string fromSystemPath(std::string_view path);
	std::u16string fromFsPath(const std::filesystem::path& path);
}
