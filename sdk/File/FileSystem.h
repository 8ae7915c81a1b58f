#pragma once
// File-system operations over path texts (any separator, see SystemPath.h).
//
// Failures throw std::filesystem::filesystem_error carrying the operation's
// name ("remove", "copy", "last_write_time", ...), the system's error code and
// the path, unless an operation says otherwise. Walks are lazy generators:
// nothing is read before the first element is asked for, a yielded view is
// valid until the next one is asked for, and an error is thrown where the
// element that met it is asked for.

#include "sdk/System/Generator.h"
#include "sdk/System/StringView.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vl::file
{
	// Something exists at the path. A missing path or parent is false; any
	// other error throws "exists".
	bool exists(sys::WStringView path);
	// The path exists and is a folder; errors other than not-found throw "status".
	bool isDirectory(sys::WStringView path);
	// An empty file or an empty folder; errors throw "is_empty".
	bool isEmpty(sys::WStringView path);

	// Creates the folder itself (its parent must exist); an existing folder
	// is no error; anything else throws "create_directory".
	void createDirectory(sys::WStringView path);
	// createDirectory when nothing exists at the path.
	void createDirectories(sys::WStringView path);
	// Creates the folder and its missing parents. A failure is reported
	// through the SDK log hook as an error, then thrown ("create_directories").
	void createAllDirectories(sys::WStringView path);
	// createAllDirectories when nothing exists at the path.
	void ensureAllDirectories(sys::WStringView path);

	// Deletes a file or an empty folder; a missing path is no error ("remove").
	void remove(sys::WStringView path);
	// Deletes a file or a whole tree; true when anything was deleted ("remove_all").
	bool removeAll(sys::WStringView path);
	// Deletes the folder's entries, not the folder: with `recursive` whole
	// sub-trees, without it only files and empty folders (a non-empty
	// sub-folder throws "remove" after the entries before it are gone).
	void clearDirectory(sys::WStringView folder, bool recursive);

	// Copies a file or a folder tree, replacing existing files ("copy").
	void copy(sys::WStringView from, sys::WStringView to);
	// Copies one file, replacing the target as a whole: the copy is made
	// beside the target and renamed over it. Throws FileException
	// "Failed to copy file from '{}' to '{}': {}".
	void copyFile(sys::WStringView from, sys::WStringView to);
	// Renames or moves, replacing an existing target file ("rename").
	void rename(sys::WStringView from, sys::WStringView to);
	// rename, with false instead of the exception.
	bool tryRename(sys::WStringView from, sys::WStringView to) noexcept;
	// Moves the path into the folder under its own name; returns the new path ("rename").
	std::u16string moveToFolder(sys::WStringView path, sys::WStringView folder);
	// A symbolic link at `link` pointing to `target` ("create_symlink").
	void createSymlink(sys::WStringView target, sys::WStringView link);

	// Size in bytes ("file_size").
	std::uint64_t getFileSize(sys::WStringView path);
	// 100-ns ticks since 1970-01-01 00:00 UTC ("last_write_time").
	std::int64_t getLastWriteTime(sys::WStringView path);
	// Whole seconds since 1970-01-01 00:00 UTC ("last_write_time").
	std::int64_t getLastWriteTimeSeconds(sys::WStringView path);
	// True when nothing exists at the path or it was last written strictly before `ticks`.
	bool isOlderThan(sys::WStringView path, std::int64_t ticks);
	// The last-write time when it is strictly later than `ticks`.
	std::optional<std::int64_t> getModifiedSince(sys::WStringView path, std::int64_t ticks);
	std::optional<std::int64_t> getModifiedSinceSeconds(sys::WStringView path, std::int64_t seconds);

	// This file system has no "system" attribute: nothing is changed. True
	// when something exists at the path, as the attribute write would succeed.
	bool setSystemAttribute(sys::WStringView path, bool remove);

	// Every entry (files, folders, links) of the folder, or of the whole tree,
	// as the folder joined with the entry's relative path.
	sys::Generator<sys::WStringView> iterateEntries(sys::WStringView folder, bool recursive);
	// The absolute paths of the regular files that match the extension: every
	// file when it is empty; with a leading "." the path must end with it;
	// otherwise the text after the path's last "." must equal it. Letter case counts.
	sys::Generator<sys::WStringView> iterateDirectory(sys::WStringView folder, bool recursive, sys::WStringView extension);
	// Sub-folders: their names without recursion, their paths without the
	// root ("/" and the separators after it) with recursion.
	sys::Generator<sys::WStringView> iterateFolders(sys::WStringView folder, bool recursive);
	// The first path iterateDirectory yields.
	std::optional<std::u16string> findFirstFile(sys::WStringView folder, bool recursive, sys::WStringView extension);
}
