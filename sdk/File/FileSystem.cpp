#include "sdk/File/FileSystem.h"

#include "sdk/File/FileException.h"
#include "sdk/File/Path.h"
#include "sdk/File/ReplacingFile.h"
#include "sdk/File/SystemPath.h"
#include "sdk/System/ErrorText.h"
#include "sdk/System/Format.h"
#include "sdk/System/LogSDK.h"

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>

namespace fs = std::filesystem;

namespace vl::file
{
	namespace
	{
		// File times are 100-ns ticks of the system clock (since 1970).
		constexpr std::int64_t TicksPerSecond = 10'000'000;

		[[noreturn]] void throwError(const char* operation, const fs::path& path, std::error_code error)
		{
			throw fs::filesystem_error(operation, path, error);
		}

		[[noreturn]] void throwError(const char* operation, const fs::path& from, const fs::path& to, std::error_code error)
		{
			throw fs::filesystem_error(operation, from, to, error);
		}

		// The status of a path where "nothing there" is an answer, not an error.
		fs::file_status statusOrNotFound(const fs::path& path, const char* operation)
		{
			std::error_code error;
			const fs::file_status status = fs::status(path, error);
			if (error && status.type() != fs::file_type::not_found)
				throwError(operation, path, error);
			return status;
		}

		std::int64_t lastWriteTicks(const fs::path& path)
		{
			struct stat info;
			if (::stat(path.c_str(), &info) != 0)
				throwError("last_write_time", path, std::error_code(errno, std::generic_category()));
			return static_cast<std::int64_t>(info.st_mtim.tv_sec) * TicksPerSecond + info.st_mtim.tv_nsec / 100;
		}

		void removeOne(const fs::path& path)
		{
			std::error_code error;
			fs::remove(path, error);
			if (error)
				throwError("remove", path, error);
		}

		bool removeTree(const fs::path& path)
		{
			std::error_code error;
			const std::uintmax_t count = fs::remove_all(path, error);
			if (error)
				throwError("remove_all", path, error);
			return count > 0;
		}
	}

	bool exists(sys::WStringView path)
	{
		return fs::exists(statusOrNotFound(toFsPath(path), "exists"));
	}

	bool isDirectory(sys::WStringView path)
	{
		return fs::is_directory(statusOrNotFound(toFsPath(path), "status"));
	}

	bool isEmpty(sys::WStringView path)
	{
		const fs::path systemPath = toFsPath(path);
		std::error_code error;
		const bool empty = fs::is_empty(systemPath, error);
		if (error)
			throwError("is_empty", systemPath, error);
		return empty;
	}

	void createDirectory(sys::WStringView path)
	{
		const fs::path systemPath = toFsPath(path);
		std::error_code error;
		fs::create_directory(systemPath, error);
		if (error)
			throwError("create_directory", systemPath, error);
	}

	void createDirectories(sys::WStringView path)
	{
		if (!exists(path))
			createDirectory(path);
	}

	void createAllDirectories(sys::WStringView path)
	{
		const fs::path systemPath = toFsPath(path);
		std::error_code error;
		fs::create_directories(systemPath, error);
		if (error)
		{
			const fs::filesystem_error failure("create_directories", systemPath, error);
			sys::impl::logSDKPath("Failed to create all directories on path '{}': {}", true, path, failure.what());
			throw failure;
		}
	}

	void ensureAllDirectories(sys::WStringView path)
	{
		if (!exists(path))
			createAllDirectories(path);
	}

	void remove(sys::WStringView path)
	{
		removeOne(toFsPath(path));
	}

	bool removeAll(sys::WStringView path)
	{
		return removeTree(toFsPath(path));
	}

	void clearDirectory(sys::WStringView folder, bool recursive)
	{
		const fs::path systemPath = toFsPath(folder);
		std::error_code error;
		fs::directory_iterator it(systemPath, error);
		if (error)
			throwError("directory_iterator::directory_iterator", systemPath, error);
		for (; it != fs::directory_iterator(); it.increment(error))
		{
			if (error)
				throwError("directory_iterator::operator++", systemPath, error);
			if (recursive)
				removeTree(it->path());
			else
				removeOne(it->path());
		}
		if (error)
			throwError("directory_iterator::operator++", systemPath, error);
	}

	void copy(sys::WStringView from, sys::WStringView to)
	{
		const fs::path source = toFsPath(from);
		const fs::path target = toFsPath(to);
		std::error_code error;
		fs::copy(source, target, fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
		if (error)
			throwError("copy", source, target, error);
	}

	void copyFile(sys::WStringView from, sys::WStringView to)
	{
		ReplacingFile replacement(to);
		std::error_code error;
		fs::copy_file(toFsPath(from), replacement.GetTempPath(), fs::copy_options::overwrite_existing, error);
		if (error)
			throw FileException(sys::format("Failed to copy file from '{}' to '{}': {}", from, to, sys::getErrorText(error.value())));
		try
		{
			replacement.Commit();
		}
		catch (const FileException& failure)
		{
			throw FileException(sys::format("Failed to copy file from '{}' to '{}': {}", from, to, failure.what()));
		}
	}

	void rename(sys::WStringView from, sys::WStringView to)
	{
		const fs::path source = toFsPath(from);
		const fs::path target = toFsPath(to);
		std::error_code error;
		fs::rename(source, target, error);
		if (error)
			throwError("rename", source, target, error);
	}

	bool tryRename(sys::WStringView from, sys::WStringView to) noexcept
	{
		try
		{
			rename(from, to);
			return true;
		}
		catch (const std::exception&)
		{
			return false;
		}
	}

	std::u16string moveToFolder(sys::WStringView path, sys::WStringView folder)
	{
		std::u16string target = joinPath(folder, getFileName(path));
		rename(path, target);
		return target;
	}

	void createSymlink(sys::WStringView target, sys::WStringView link)
	{
		const fs::path targetPath = toFsPath(target);
		const fs::path linkPath = toFsPath(link);
		std::error_code error;
		fs::create_symlink(targetPath, linkPath, error);
		if (error)
			throwError("create_symlink", targetPath, linkPath, error);
	}

	std::uint64_t getFileSize(sys::WStringView path)
	{
		const fs::path systemPath = toFsPath(path);
		std::error_code error;
		const std::uintmax_t size = fs::file_size(systemPath, error);
		if (error)
			throwError("file_size", systemPath, error);
		return size;
	}

	std::int64_t getLastWriteTime(sys::WStringView path)
	{
		return lastWriteTicks(toFsPath(path));
	}

	std::int64_t getLastWriteTimeSeconds(sys::WStringView path)
	{
		return getLastWriteTime(path) / TicksPerSecond;
	}

	bool isOlderThan(sys::WStringView path, std::int64_t ticks)
	{
		return !exists(path) || getLastWriteTime(path) < ticks;
	}

	std::optional<std::int64_t> getModifiedSince(sys::WStringView path, std::int64_t ticks)
	{
		const std::int64_t written = getLastWriteTime(path);
		if (written > ticks)
			return written;
		return std::nullopt;
	}

	std::optional<std::int64_t> getModifiedSinceSeconds(sys::WStringView path, std::int64_t seconds)
	{
		const std::int64_t written = getLastWriteTimeSeconds(path);
		if (written > seconds)
			return written;
		return std::nullopt;
	}

	bool setSystemAttribute(sys::WStringView path, bool remove)
	{
		// No file system here has a "system" attribute (hidden-from-the-user
		// files are a naming convention instead), so there is nothing to set
		// or clear. The answer is whether the attribute write would have had
		// a file to work on.
		std::error_code error;
		return fs::exists(toFsPath(path), error);
	}

	namespace
	{
		using EntryGenerator = sys::Generator<const fs::directory_entry&>;

		template <class Iterator>
		EntryGenerator walkEntries(fs::path folder, const char* openOperation, const char* nextOperation)
		{
			std::error_code error;
			Iterator it(folder, error);
			if (error)
				throwError(openOperation, folder, error);
			for (; it != Iterator(); it.increment(error))
			{
				if (error)
					throwError(nextOperation, folder, error);
				co_yield *it;
			}
			if (error)
				throwError(nextOperation, folder, error);
		}

		EntryGenerator walk(fs::path folder, bool recursive)
		{
			if (recursive)
				return walkEntries<fs::recursive_directory_iterator>(std::move(folder), "recursive_directory_iterator::recursive_directory_iterator",
					"recursive_directory_iterator::operator++");
			return walkEntries<fs::directory_iterator>(std::move(folder), "directory_iterator::directory_iterator", "directory_iterator::operator++");
		}

		bool matchesExtension(sys::WStringView path, sys::WStringView extension) noexcept
		{
			if (extension.IsEmpty())
				return true;
			if (extension.Front() == u'.')
				return path.EndsWith(extension);
			const std::size_t dot = path.FindLast(u'.');
			return (dot == path.npos ? path : path.SubView(dot + 1)) == extension;
		}

		// An entry's status; a dangling link or an entry of unknown kind is
		// passed over by the callers rather than failing the walk.
		fs::file_status entryStatus(const fs::directory_entry& entry)
		{
			std::error_code error;
			const fs::file_status status = entry.status(error);
			if (error && status.type() != fs::file_type::not_found && status.type() != fs::file_type::unknown)
				throwError("directory_entry::status", entry.path(), error);
			return status;
		}

		// Every co_yield below takes a named view: g++ 12 mishandles
		// temporaries that live across the suspension of a co_yield.
		sys::Generator<sys::WStringView> walkPaths(fs::path folder, bool recursive)
		{
			for (const fs::directory_entry& entry : walk(std::move(folder), recursive))
			{
				const std::u16string path = fromFsPath(entry.path());
				const sys::WStringView view = path;
				co_yield view;
			}
		}

		sys::Generator<sys::WStringView> walkFiles(fs::path folder, bool recursive, std::u16string extension)
		{
			for (const fs::directory_entry& entry : walk(std::move(folder), recursive))
			{
				if (!fs::is_regular_file(entryStatus(entry)))
					continue;
				const std::u16string path = fromFsPath(entry.path());
				if (!matchesExtension(path, extension))
					continue;
				const std::u16string absolute = getAbsolutePath(path);
				const sys::WStringView view = absolute;
				co_yield view;
			}
		}

		sys::Generator<sys::WStringView> walkFolders(fs::path folder, bool recursive)
		{
			for (const fs::directory_entry& entry : walk(std::move(folder), recursive))
			{
				if (!fs::is_directory(entryStatus(entry)))
					continue;
				const std::u16string path = fromFsPath(recursive ? entry.path().relative_path() : entry.path().filename());
				const sys::WStringView view = path;
				co_yield view;
			}
		}
	}

	// The public walks copy their arguments before the coroutine starts, so
	// that the caller's texts need not outlive the generator.
	sys::Generator<sys::WStringView> iterateEntries(sys::WStringView folder, bool recursive)
	{
		return walkPaths(toFsPath(folder), recursive);
	}

	sys::Generator<sys::WStringView> iterateDirectory(sys::WStringView folder, bool recursive, sys::WStringView extension)
	{
		return walkFiles(toFsPath(folder), recursive, extension.ToString());
	}

	sys::Generator<sys::WStringView> iterateFolders(sys::WStringView folder, bool recursive)
	{
		return walkFolders(toFsPath(folder), recursive);
	}

	std::optional<std::u16string> findFirstFile(sys::WStringView folder, bool recursive, sys::WStringView extension)
	{
		for (sys::WStringView path : iterateDirectory(folder, recursive, extension))
			return path.ToString();
		return std::nullopt;
	}
}
