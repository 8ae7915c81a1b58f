#pragma once
// A new version of a file, written beside it and moved over it in one rename
// when complete.
//
// Another process may have the old file mapped (MappedFile); truncating it in
// place would pull the pages from under that reader. A rename leaves the old
// file's data alive for whoever still has it open, and a write that fails
// half-way leaves the old file as it was.

#include "sdk/System/StringView.h"

#include <filesystem>
#include <string>

namespace vl::file
{
	class ReplacingFile
	{
	public:
		// Chooses the temporary name; creates nothing yet.
		explicit ReplacingFile(sys::WStringView target);
		explicit ReplacingFile(sys::StringView target);
		// Removes the temporary file unless it was committed.
		~ReplacingFile();

		ReplacingFile(const ReplacingFile&) = delete;
		ReplacingFile& operator=(const ReplacingFile&) = delete;
		ReplacingFile(ReplacingFile&& other) noexcept;
		ReplacingFile& operator=(ReplacingFile&&) = delete;

		// Where the new content is written.
		const std::filesystem::path& GetTempPath() const noexcept { return m_tempPath; }
		// The target as the caller named it, for messages.
		const std::string& GetDisplayPath() const noexcept { return m_displayPath; }

		// Moves the finished (closed) temporary file over the target, keeping
		// the old file's permissions. The file's data and then the folder's
		// new entry are flushed to disk before it returns. Temporary files of
		// the same target that an ended process left behind are removed.
		// Throws FileException.
		void Commit();
		// Drops the temporary file; the target stays as it was.
		void Discard() noexcept;

	private:
		void init();

		std::filesystem::path m_targetPath;
		std::filesystem::path m_tempPath;
		std::string m_displayPath;
		bool m_pending = true;
	};
}
