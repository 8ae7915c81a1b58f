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

	// Called in the handler of `error`, which came from reading the file:
	// throws it again with the file named in front, "Failed to read file
	// '{path}': {message}". An error that names the file already (a failed
	// open or mapping) goes on as it is, with its own type.
	[[noreturn]] void rethrowNamingFile(sys::WStringView path, const FileException& error);
}
