#include "sdk/File/MappedFile.h"

#include "sdk/File/FileException.h"
#include "sdk/File/Path.h"
#include "sdk/File/SystemPath.h"
#include "sdk/System/ErrorText.h"
#include "sdk/System/Format.h"
#include "sdk/System/LogSDK.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace vl::file
{
	namespace
	{
		constexpr int OpenAttempts = 3;

		std::atomic<std::int64_t> s_retryDelayMs{500};

		// The message names the file by its absolute path and the system's
		// text for the error.
		MappedFileException makeError(sys::StringView format, sys::WStringView path, int error)
		{
			return MappedFileException(sys::format(format, getAbsolutePath(path), sys::getErrorText(error)));
		}

		// Opens the file for reading; a folder counts as a failed open.
		int openForReading(const std::string& systemPath, int& error)
		{
			const int descriptor = ::open(systemPath.c_str(), O_RDONLY | O_CLOEXEC);
			if (descriptor < 0)
			{
				error = errno;
				return -1;
			}
			struct stat info;
			if (::fstat(descriptor, &info) == 0 && S_ISDIR(info.st_mode))
			{
				::close(descriptor);
				error = EISDIR;
				return -1;
			}
			return descriptor;
		}
	}

	MappedFile::MappedFile(sys::WStringView path)
	{
		const std::string systemPath = toSystemPath(path);
		int descriptor = -1;
		for (int attempt = 0;; ++attempt)
		{
			int error = 0;
			descriptor = openForReading(systemPath, error);
			if (descriptor >= 0)
				break;
			if (attempt == OpenAttempts - 1)
				throw makeError("Failed to CreateFile when trying to open mapped file '{}': {}", path, error);
			sys::impl::logSDK(sys::format("Failed to CreateFile when trying to open mapped file '{}' (trying again {}): {}", getAbsolutePath(path), attempt,
								  sys::getErrorText(error)),
				true);
			std::this_thread::sleep_for(GetRetryDelay());
		}

		struct stat info;
		if (::fstat(descriptor, &info) != 0)
		{
			const int error = errno;
			::close(descriptor);
			throw makeError("Failed to GetFileSizeEx when trying to open mapped file '{}': {}", path, error);
		}
		const auto size = static_cast<std::uint64_t>(info.st_size);
		void* view = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE, descriptor, 0);
		const int mapError = errno;
		::close(descriptor);
		if (view == MAP_FAILED)
		{
			// An empty file has nothing to map: the system refuses a mapping
			// of length 0.
			if (size == 0)
				throw makeError("Failed to CreateFileMapping when trying to open mapped file '{}': {}", path, mapError);
			throw makeError("Failed to MapViewOfFile when trying to open mapped file '{}': {}", path, mapError);
		}
		// Read-ahead: the readers go through the file once, front to back.
		::posix_madvise(view, static_cast<std::size_t>(size), POSIX_MADV_SEQUENTIAL);
		m_pData = static_cast<const char*>(view);
		m_size = size;
	}

	MappedFile::MappedFile(MappedFile&& other) noexcept
		: m_pData(std::exchange(other.m_pData, "")), m_size(std::exchange(other.m_size, 0))
	{
	}

	MappedFile& MappedFile::operator=(MappedFile&& other) noexcept
	{
		if (this != &other)
		{
			Close();
			m_pData = std::exchange(other.m_pData, "");
			m_size = std::exchange(other.m_size, 0);
		}
		return *this;
	}

	void MappedFile::Close() noexcept
	{
		if (m_size != 0)
			::munmap(const_cast<char*>(m_pData), static_cast<std::size_t>(m_size));
		m_pData = "";
		m_size = 0;
	}

	void MappedFile::SetRetryDelay(std::chrono::milliseconds delay) noexcept
	{
		s_retryDelayMs.store(delay.count(), std::memory_order_relaxed);
	}

	std::chrono::milliseconds MappedFile::GetRetryDelay() noexcept
	{
		return std::chrono::milliseconds(s_retryDelayMs.load(std::memory_order_relaxed));
	}
}
