#include "sdk/File/ReplacingFile.h"

#include "sdk/File/FileException.h"
#include "sdk/File/SystemPath.h"
#include "sdk/System/StringConversion.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace vl::file
{
	namespace
	{
		std::atomic<std::uint32_t> s_tempCounter{0};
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
		if (std::rename(m_tempPath.c_str(), m_targetPath.c_str()) != 0)
		{
			const int renameError = errno;
			Discard();
			throw makeFileError("Failed to replace file", sys::StringView(m_displayPath), renameError);
		}
		m_pending = false;
	}

	void ReplacingFile::Discard() noexcept
	{
		if (!m_pending)
			return;
		m_pending = false;
		::unlink(m_tempPath.c_str());
	}
}
