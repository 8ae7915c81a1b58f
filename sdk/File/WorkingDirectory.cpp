#include "sdk/File/WorkingDirectory.h"

#include "sdk/File/FileSystem.h"
#include "sdk/File/Path.h"
#include "sdk/File/SystemPath.h"
#include "sdk/System/ErrorText.h"
#include "sdk/System/Format.h"
#include "sdk/System/LogSDK.h"

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace vl::file
{
	std::u16string getCurrentPath()
	{
		std::error_code error;
		const std::filesystem::path current = std::filesystem::current_path(error);
		if (error)
			throw std::filesystem::filesystem_error("current_path()", error);
		return fromFsPath(current);
	}

	bool setCurrentDirectory(sys::WStringView folder, bool quiet)
	{
		if (::chdir(toSystemPath(folder).c_str()) == 0)
			return true;
		const int error = errno;
		if (!quiet)
			sys::impl::logSDK(sys::format("Failed to set current working directory to '{}': {}", folder, sys::getErrorText(error)), false);
		return false;
	}

	WorkingDirectory::WorkingDirectory() : m_path(getCurrentPath()) {}

	WorkingDirectory::WorkingDirectory(sys::WStringView path)
	{
		ensureAllDirectories(path);
		enter(path, false, false);
	}

	WorkingDirectory::WorkingDirectory(sys::WStringView path, bool enterFolder)
	{
		if (enterFolder)
			enter(path, false, false);
		else
			m_path = getCurrentPath();
	}

	WorkingDirectory::WorkingDirectory(sys::WStringView path, bool useParentFolder, bool quiet)
	{
		enter(path, useParentFolder, quiet);
	}

	WorkingDirectory::~WorkingDirectory()
	{
		if (!m_previousPath.empty())
			setCurrentDirectory(m_previousPath, false);
	}

	WorkingDirectory::WorkingDirectory(WorkingDirectory&& other) noexcept
		: m_path(std::move(other.m_path)), m_previousPath(std::exchange(other.m_previousPath, {}))
	{
	}

	WorkingDirectory& WorkingDirectory::operator=(WorkingDirectory&& other) noexcept
	{
		if (this != &other)
		{
			m_path = std::move(other.m_path);
			m_previousPath = std::exchange(other.m_previousPath, {});
		}
		return *this;
	}

	void WorkingDirectory::Restore()
	{
		if (!m_previousPath.empty())
			setCurrentDirectory(m_previousPath, false);
		m_previousPath.clear();
		m_path.clear();
	}

	void WorkingDirectory::enter(sys::WStringView path, bool useParentFolder, bool quiet)
	{
		// The current directory is read before the target is made absolute,
		// so that a relative target resolves against it.
		m_previousPath = getCurrentPath();
		std::u16string target = getAbsolutePath(useParentFolder ? getDirectory(path) : path);
		if (setCurrentDirectory(target, quiet))
			m_path = std::move(target);
		else
			m_previousPath.clear();
	}
}
