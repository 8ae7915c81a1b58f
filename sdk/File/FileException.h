#pragma once
// The file layer's errors: failed opens, reads and writes of whole files,
// broken binary streams, failed mappings.

#include "sdk/System/Exception.h"
#include "sdk/System/StringView.h"

#include <string>

namespace vl::file
{
	class FileException : public VLRuntimeError
	{
	public:
		explicit FileException(const std::string& message) : VLRuntimeError(message) {}
		explicit FileException(const char* message) : VLRuntimeError(message) {}
	};

	class MappedFileException : public FileException
	{
	public:
		using FileException::FileException;
	};

	// "{operation}. File '{path}'. Error: {C library text} ({number})", the
	// message of every failed open, read, write or close of a whole file.
	FileException makeFileError(sys::StringView operation, sys::WStringView path, int errorNumber);
	FileException makeFileError(sys::StringView operation, sys::StringView path, int errorNumber);

	// The error of reading a file's content, with the file named in front:
	// "Failed to read file '{path}': {message}". A message that names the
	// path already (a failed open) comes back as it is.
	FileException makeReadError(sys::WStringView path, const FileException& error);
}
