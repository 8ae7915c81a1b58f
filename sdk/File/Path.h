#pragma once
// Path text operations. Paths are texts here: folder, file name and extension
// are found by searching for separators ("\" and "/") and dots, not by asking
// the file system. Operations that return a view return a part of their
// argument, valid as long as the argument's text is.
//
// Two normal forms: an absolute path (getAbsolutePath), which messages and
// logs show, and a folder path, which ends with a separator so that a file
// name can be appended directly (makeFolderPath).

#include "sdk/System/StringView.h"

#include <cstdint>
#include <initializer_list>
#include <string>

namespace vl::file
{
	// The text after the last separator; the whole text when there is none.
	sys::WStringView getFileName(sys::WStringView path) noexcept;
	sys::StringView getFileName(sys::StringView path) noexcept;

	// Without a marker: the text before the last separator (the separator
	// excluded); for a path without separator ".\" unless it starts with ".",
	// then the empty text. With a marker: the text before the marker's last
	// occurrence, the whole path when it does not occur.
	sys::WStringView getDirectory(sys::WStringView path, sys::WStringView marker = {}) noexcept;

	// The text after the last "."; empty when there is none or it is the first character.
	sys::WStringView getExtension(sys::WStringView path) noexcept;
	// The text before the last "."; when that would be empty, the text after it
	// (so ".hidden" gives "hidden" and "name" gives "name").
	sys::WStringView removeExtension(sys::WStringView path) noexcept;

	// The non-empty pieces, each followed by "\" unless it ends with a
	// separator, then the final separator removed: "Saves" + "a.vsave2" gives
	// "Saves\a.vsave2".
	std::u16string joinPath(sys::WStringView first, sys::WStringView second);
	// "{path}{extension}" when the extension starts with ".", else "{path}.{extension}".
	std::u16string addExtension(sys::WStringView path, sys::WStringView extension);
	// The absolute folder of the path, "\", the new stem, ".", the old extension.
	std::u16string replaceFileName(sys::WStringView path, sys::WStringView stem);

	// The text up to and including the last separator before the last
	// character (a trailing separator is passed over); the whole path when there is none.
	sys::WStringView getParentPath(sys::WStringView path) noexcept;
	// The one-level form applied `levels` times; empty as soon as a step does
	// not shorten the path.
	sys::WStringView getParentPath(sys::WStringView path, std::uint8_t levels) noexcept;
	// The text after the last "\" (backslash only); a trailing "\" is passed
	// over in the search and kept on the result ("a\b\" gives "b\").
	sys::WStringView getLastComponent(sys::WStringView path) noexcept;
	// The last component of the folder part, by backslashes only ("a\b\c.txt"
	// gives "b"); the whole path when it has no "\".
	sys::WStringView getFolderName(sys::WStringView path) noexcept;

	// The absolute form, resolved against the current directory with "." and
	// ".." folded away, in the stored form ("\" separators). A result without
	// any "." gets a trailing "\" (a folder named without dots); an empty path
	// gives an empty text. Throws std::filesystem::filesystem_error ("absolute").
	std::u16string getAbsolutePath(sys::WStringView path);

	// The pieces joined into a folder path: empty pieces skipped, every other
	// piece followed by "\" unless it ends with a separator. Separators already
	// present are kept as they are.
	std::u16string makeFolderPathFrom(std::initializer_list<sys::WStringView> pieces);
	template <class... Pieces>
	std::u16string makeFolderPath(const Pieces&... pieces)
	{
		return makeFolderPathFrom({sys::WStringView(pieces)...});
	}

	// The path after the first base.Size() characters and one separator
	// following them. The base must be a prefix of the path.
	sys::WStringView getPathRest(sys::WStringView path, sys::WStringView base) noexcept;

	// The target relative to the base folder, both made absolute first: the
	// rest after the base when the target lies inside it, else one "../" per
	// folder of the base below the common part, then the target's rest after
	// that part. The absolute target when they share nothing.
	std::u16string getRelativePath(sys::WStringView base, sys::WStringView target);
}
