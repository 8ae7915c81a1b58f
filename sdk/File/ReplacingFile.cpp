#include "sdk/File/ReplacingFile.h"

#include "sdk/File/FileException.h"
#include "sdk/File/SystemPath.h"
#include "sdk/System/StringConversion.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string_view>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace vl::file
{
	namespace
	{
		std::atomic<std::uint32_t> s_tempCounter{0};

		constexpr std::string_view TempMarker = ".~tmp";

		// Written data and names reach the disk before the call returns, so
		// that a power loss after a reported save cannot leave an empty or
		// missing file. A failure here is no reason to fail the save: the
		// data is written, only its way to the disk is not confirmed.
		void syncPath(const char* path, int flags) noexcept
		{
			const int fd = ::open(path, flags | O_CLOEXEC);
			if (fd < 0)
				return;
			while (::fsync(fd) != 0 && errno == EINTR)
			{
			}
			::close(fd);
		}

		// The process id in a temporary name "TARGET.~tmpPID-N" of this
		// target, or 0 when the name is no such name.
		pid_t tempOwner(std::string_view name, std::string_view target) noexcept
		{
			if (name.size() <= target.size() + TempMarker.size() || name.substr(0, target.size()) != target ||
				name.substr(target.size(), TempMarker.size()) != TempMarker)
				return 0;
			const std::string_view rest = name.substr(target.size() + TempMarker.size());
			const std::size_t dash = rest.find('-');
			if (dash == 0 || dash == std::string_view::npos || dash + 1 == rest.size() || dash > 9)
				return 0;
			pid_t pid = 0;
			for (std::size_t i = 0; i < rest.size(); ++i)
			{
				if (i == dash)
					continue;
				if (rest[i] < '0' || rest[i] > '9')
					return 0;
				if (i < dash)
					pid = pid * 10 + (rest[i] - '0');
			}
			return pid;
		}

		// Temporary files of this target that a process left behind when it
		// ended before its commit: their writer no longer runs. Those of
		// running processes (this one included) may be in use and stay.
		void removeStaleTempFiles(const std::filesystem::path& target) noexcept
		{
			const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
			const std::string targetName = target.filename().native();
			std::error_code error;
			for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
			{
				const pid_t owner = tempOwner(entry->path().filename().native(), targetName);
				if (owner > 0 && owner != ::getpid() && ::kill(owner, 0) != 0 && errno == ESRCH)
					::unlink(entry->path().c_str());
			}
		}
	}

	ReplacingFile::ReplacingFile(sys::WStringView target) : m_targetPath(toFsPath(target)), m_displayPath(sys::toUtf8(target))
	{
		init();
	}

	ReplacingFile::ReplacingFile(sys::StringView target) : m_targetPath(toFsPath(target)), m_displayPath(target.ToString())
	{
		init();
	}

	void ReplacingFile::init()
	{
		// Beside the target, so that the rename stays on one file system; the
		// process id and a counter keep concurrent writers apart.
		std::string tempName = m_targetPath.native();
		tempName += ".~tmp";
		tempName += std::to_string(::getpid());
		tempName += '-';
		tempName += std::to_string(s_tempCounter.fetch_add(1, std::memory_order_relaxed));
		m_tempPath = std::move(tempName);
	}

	ReplacingFile::~ReplacingFile()
	{
		Discard();
	}

	ReplacingFile::ReplacingFile(ReplacingFile&& other) noexcept
		: m_targetPath(std::move(other.m_targetPath)), m_tempPath(std::move(other.m_tempPath)), m_displayPath(std::move(other.m_displayPath)),
		  m_pending(std::exchange(other.m_pending, false))
	{
	}

	void ReplacingFile::Commit()
	{
		std::error_code error;
		const auto targetStatus = std::filesystem::status(m_targetPath, error);
		if (!error && std::filesystem::is_regular_file(targetStatus))
			std::filesystem::permissions(m_tempPath, targetStatus.permissions(), error);
		syncPath(m_tempPath.c_str(), O_RDONLY);
		if (std::rename(m_tempPath.c_str(), m_targetPath.c_str()) != 0)
		{
			const int renameError = errno;
			Discard();
			throw makeFileError("Failed to replace file", sys::StringView(m_displayPath), renameError);
		}
		m_pending = false;
		const std::filesystem::path folder = m_targetPath.has_parent_path() ? m_targetPath.parent_path() : std::filesystem::path(".");
		syncPath(folder.c_str(), O_RDONLY | O_DIRECTORY);
		removeStaleTempFiles(m_targetPath);
	}

	void ReplacingFile::Discard() noexcept
	{
		if (!m_pending)
			return;
		m_pending = false;
		::unlink(m_tempPath.c_str());
	}
}
