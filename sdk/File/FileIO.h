#pragma once
// Whole files in one call: all bytes of a file into a string, or a block of
// bytes into a file that is created or replaced. The bytes are exactly the
// file's: no text conversion, no terminator.
//
// Paths come wide (the stored form) or narrow (UTF-8, the system's code
// page). Failures throw FileException; nothing is reported as success that
// did not complete.

#include "sdk/System/StringView.h"

#include <cstddef>
#include <string>

namespace vl::file
{
	// Throws FileException "Failed to open file for loading. File '{}'. Error: {} ({})"
	// when the file cannot be opened, and when fewer bytes can be read than
	// its size; std::filesystem::filesystem_error ("file_size") when the size
	// cannot be asked.
	std::string loadFileToString(sys::WStringView path);
	std::string loadFileToString(sys::StringView path);

	// Writes the bytes to a new file beside the target and renames it over
	// the target only when every byte is written and the file is closed, so
	// a failed save leaves the old file intact and readers that still map
	// the old file keep valid data. Throws FileException "Failed to open file
	// for saving. File '{}'. Error: {} ({})" and the like for writing,
	// closing and replacing.
	void saveFile(sys::WStringView path, sys::StringView bytes);
	void saveFile(sys::WStringView path, const void* data, std::size_t size);
	// The narrow forms return the close status, which is 0: every failure throws.
	int saveFile(sys::StringView path, sys::StringView bytes);
	int saveFile(sys::StringView path, const void* data, std::size_t size);
}
