#pragma once
// The process's working directory, and a scoped change of it.
//
// The working directory is process-wide: a WorkingDirectory changes it for
// every thread. Objects alive at the same time must be destroyed in reverse
// order of construction, which a scope does by itself; each then restores
// the folder that was current when it was made.

#include "sdk/System/StringView.h"

#include <string>

namespace vl::file
{
	// The current directory in the stored form. Throws
	// std::filesystem::filesystem_error ("current_path()").
	std::u16string getCurrentPath();

	// Makes the folder current. On failure returns false and, unless quiet,
	// reports "Failed to set current working directory to '{}': {}" as a
	// warning through the SDK log hook.
	bool setCurrentDirectory(sys::WStringView folder, bool quiet = false);

	class WorkingDirectory
	{
	public:
		// Changes nothing and restores nothing; the entered folder is the current one.
		WorkingDirectory();
		// Creates the folder with its missing parents when nothing exists
		// there, then enters it.
		explicit WorkingDirectory(sys::WStringView path);
		// Enters the folder only when `enter` is set.
		WorkingDirectory(sys::WStringView path, bool enter);
		// Enters the absolute form of the path, or of its folder with
		// useParentFolder. A failed change is no exception: the object is not
		// valid and restores nothing.
		WorkingDirectory(sys::WStringView path, bool useParentFolder, bool quiet);
		~WorkingDirectory();

		WorkingDirectory(const WorkingDirectory&) = delete;
		WorkingDirectory& operator=(const WorkingDirectory&) = delete;
		// Only the target restores; the source is left owing nothing.
		WorkingDirectory(WorkingDirectory&& other) noexcept;
		WorkingDirectory& operator=(WorkingDirectory&& other) noexcept;

		// True when the change succeeded and a restore is owed.
		bool IsValid() const noexcept { return !m_previousPath.empty(); }
		explicit operator bool() const noexcept { return IsValid(); }

		sys::WStringView GetPath() const noexcept { return m_path; }
		sys::WStringView GetPreviousPath() const noexcept { return m_previousPath; }

		// Restores the previous folder now; afterwards the object owes nothing.
		void Restore();

	private:
		void enter(sys::WStringView path, bool useParentFolder, bool quiet);

		std::u16string m_path;
		std::u16string m_previousPath;
	};
}
