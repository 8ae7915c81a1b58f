#include "sdk/File/FileStreamStore.h"

#include "sdk/File/FileException.h"
#include "sdk/File/ReplacingFile.h"
#include "sdk/System/LogSDK.h"

#include <cerrno>
#include <exception>
#include <fstream>
#include <sstream>
#include <utility>

namespace vl::file
{
	// --- InFileStreamMapped ----------------------------------------------

	InFileStreamMapped::InFileStreamMapped(sys::WStringView path) : m_file(path)
	{
		static_cast<InFileStream&>(*this) = InFileStream(m_file.GetData());
	}

	// The mapped bytes stay where they are when the mapping changes owner,
	// so the stream's view stays valid.
	InFileStreamMapped::InFileStreamMapped(InFileStreamMapped&& other) noexcept
		: InFileStream(std::exchange(static_cast<InFileStream&>(other), InFileStream())), m_file(std::move(other.m_file))
	{
	}

	InFileStreamMapped& InFileStreamMapped::operator=(InFileStreamMapped&& other) noexcept
	{
		if (this != &other)
		{
			static_cast<InFileStream&>(*this) = std::exchange(static_cast<InFileStream&>(other), InFileStream());
			m_file = std::move(other.m_file);
		}
		return *this;
	}

	// --- OutFileStreamStoreMemory ----------------------------------------

	OutFileStreamStoreMemory::OutFileStreamStoreMemory(bool debug) : m_pStringStream(sys::makePointer<std::ostringstream>(std::ios::binary))
	{
		m_pStream = m_pStringStream.Get();
		m_debug = debug;
		writeHeader(*this, debug);
	}

	OutFileStreamStoreMemory::~OutFileStreamStoreMemory() = default;

	OutFileStreamStoreMemory::OutFileStreamStoreMemory(OutFileStreamStoreMemory&& other) noexcept
		: OutFileStream(other), m_pStringStream(std::move(other.m_pStringStream))
	{
		other.m_pStream = nullptr;
	}

	OutFileStreamStoreMemory& OutFileStreamStoreMemory::operator=(OutFileStreamStoreMemory&& other) noexcept
	{
		if (this != &other)
		{
			static_cast<OutFileStream&>(*this) = other;
			m_pStringStream = std::move(other.m_pStringStream);
			other.m_pStream = nullptr;
		}
		return *this;
	}

	sys::StringView OutFileStreamStoreMemory::GetData() const
	{
		return m_pStringStream->view();
	}

	std::string OutFileStreamStoreMemory::TakeData()
	{
		return std::move(*m_pStringStream).str();
	}

	// --- OutFileStreamStoreFile ------------------------------------------

	struct OutFileStreamStoreFile::Target
	{
		explicit Target(sys::WStringView path) : replacement(path) {}

		ReplacingFile replacement;
		std::ofstream file;
	};

	OutFileStreamStoreFile::OutFileStreamStoreFile(sys::WStringView path, bool debug)
		: m_pTarget(sys::makePointer<Target>(path)), m_uncaughtExceptions(std::uncaught_exceptions())
	{
		errno = 0;
		m_pTarget->file.open(m_pTarget->replacement.GetTempPath(), std::ios::binary | std::ios::trunc);
		if (!m_pTarget->file.is_open())
			throw makeFileError("Failed to open file for saving", path, errno != 0 ? errno : EIO);
		m_pStream = &m_pTarget->file;
		m_debug = debug;
		writeHeader(*this, debug);
	}

	OutFileStreamStoreFile::~OutFileStreamStoreFile()
	{
		if (!m_pTarget)
			return;
		if (std::uncaught_exceptions() > m_uncaughtExceptions)
			return;
		try
		{
			Close();
		}
		catch (const FileException& failure)
		{
			sys::impl::logSDK(failure.what(), true);
		}
	}

	OutFileStreamStoreFile::OutFileStreamStoreFile(OutFileStreamStoreFile&& other) noexcept
		: OutFileStream(other), m_pTarget(std::move(other.m_pTarget)), m_uncaughtExceptions(other.m_uncaughtExceptions)
	{
		other.m_pStream = nullptr;
	}

	OutFileStreamStoreFile& OutFileStreamStoreFile::operator=(OutFileStreamStoreFile&& other) noexcept
	{
		if (this != &other)
		{
			static_cast<OutFileStream&>(*this) = other;
			m_pTarget = std::move(other.m_pTarget);
			m_uncaughtExceptions = other.m_uncaughtExceptions;
			other.m_pStream = nullptr;
		}
		return *this;
	}

	void OutFileStreamStoreFile::Close()
	{
		if (!m_pTarget)
			return;
		// The target goes away whatever happens below: a store is closed once.
		const sys::Pointer<Target> target = std::move(m_pTarget);
		m_pStream = nullptr;
		const sys::StringView path(target->replacement.GetDisplayPath());
		// A stream reports only that a write failed, not why; errno is the
		// system's word on the last failed call when there was one.
		errno = 0;
		target->file.flush();
		if (!target->file)
			throw makeFileError("Failed to write file", path, errno != 0 ? errno : EIO);
		target->file.close();
		if (target->file.fail())
			throw makeFileError("Failed to close file", path, errno != 0 ? errno : EIO);
		target->replacement.Commit();
	}
}
