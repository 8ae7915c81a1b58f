#include "sdk/File/FileIO.h"

#include "sdk/File/FileException.h"
#include "sdk/File/ReplacingFile.h"
#include "sdk/File/SystemPath.h"
#include "sdk/System/Format.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace vl::file
{
	namespace
	{
		// Closes the descriptor when the scope ends, however it ends.
		class Descriptor
		{
		public:
			explicit Descriptor(int descriptor) noexcept : m_descriptor(descriptor) {}
			~Descriptor()
			{
				if (m_descriptor >= 0)
					::close(m_descriptor);
			}
			Descriptor(const Descriptor&) = delete;
			Descriptor& operator=(const Descriptor&) = delete;

			int Get() const noexcept { return m_descriptor; }
			// Closes now and answers the close's own result (0 on success).
			int Close() noexcept
			{
				const int result = ::close(m_descriptor);
				m_descriptor = -1;
				return result;
			}

		private:
			int m_descriptor;
		};

		template <class CharT>
		std::string load(sys::BaseStringView<CharT> path)
		{
			const std::string systemPath = toSystemPath(path);
			Descriptor file(::open(systemPath.c_str(), O_RDONLY | O_CLOEXEC));
			if (file.Get() < 0)
				throw makeFileError("Failed to open file for loading", path, errno);

			struct stat info;
			if (::fstat(file.Get(), &info) != 0)
				throw std::filesystem::filesystem_error("file_size", std::filesystem::path(systemPath), std::error_code(errno, std::generic_category()));
			// A folder opens here but has no bytes to load.
			if (S_ISDIR(info.st_mode))
				throw makeFileError("Failed to open file for loading", path, EISDIR);

			const auto size = static_cast<std::size_t>(info.st_size);
			std::string content(size, '\0');
			std::size_t done = 0;
			while (done < size)
			{
				const ssize_t count = ::read(file.Get(), content.data() + done, size - done);
				if (count < 0)
				{
					if (errno == EINTR)
						continue;
					throw makeFileError("Failed to read file", path, errno);
				}
				if (count == 0)
					break;
				done += static_cast<std::size_t>(count);
			}
			// The file shrank between asking its size and reading it.
			if (done < size)
				throw FileException(sys::format("Failed to read file. File '{}'. Error: only {} of {} bytes could be read", path, done, size));
			return content;
		}

		template <class CharT>
		void save(sys::BaseStringView<CharT> path, const void* data, std::size_t size)
		{
			ReplacingFile replacement(path);
			Descriptor file(::open(replacement.GetTempPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
			if (file.Get() < 0)
				throw makeFileError("Failed to open file for saving", path, errno);

			const auto* bytes = static_cast<const char*>(data);
			std::size_t done = 0;
			while (done < size)
			{
				const ssize_t count = ::write(file.Get(), bytes + done, size - done);
				if (count < 0)
				{
					if (errno == EINTR)
						continue;
					throw makeFileError("Failed to write file", path, errno);
				}
				// A regular file that takes no byte at all is full.
				if (count == 0)
					throw makeFileError("Failed to write file", path, ENOSPC);
				done += static_cast<std::size_t>(count);
			}
			if (file.Close() != 0)
				throw makeFileError("Failed to close file", path, errno);
			replacement.Commit();
		}
	}

	std::string loadFileToString(sys::WStringView path)
	{
		return load(path);
	}

	std::string loadFileToString(sys::StringView path)
	{
		return load(path);
	}

	void saveFile(sys::WStringView path, sys::StringView bytes)
	{
		save(path, bytes.Data(), bytes.Size());
	}

	void saveFile(sys::WStringView path, const void* data, std::size_t size)
	{
		save(path, data, size);
	}

	int saveFile(sys::StringView path, sys::StringView bytes)
	{
		save(path, bytes.Data(), bytes.Size());
		return 0;
	}

	int saveFile(sys::StringView path, const void* data, std::size_t size)
	{
		save(path, data, size);
		return 0;
	}
}
