#include "sdk/File/FileException.h"

#include "sdk/System/ErrorText.h"
#include "sdk/System/Format.h"

namespace vl::file
{
	FileException makeFileError(sys::StringView operation, sys::WStringView path, int errorNumber)
	{
		return FileException(sys::format("{}. File '{}'. Error: {} ({})", operation, path, sys::getErrnoText(errorNumber), errorNumber));
	}

	FileException makeFileError(sys::StringView operation, sys::StringView path, int errorNumber)
	{
		return FileException(sys::format("{}. File '{}'. Error: {} ({})", operation, path, sys::getErrnoText(errorNumber), errorNumber));
	}

	void rethrowNamingFile(sys::WStringView path, const FileException& error)
	{
		const std::string message = error.what();
		const std::string quoted = sys::format("'{}'", path);
		if (dynamic_cast<const MappedFileException*>(&error) || message.find(quoted) != std::string::npos)
			throw;
		throw FileException(sys::format("Failed to read file {}: {}", quoted, message));
	}
}
