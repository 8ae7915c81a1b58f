#pragma once
// The process-wide intermediate folder, where caches and generated files go
// (shader and font caches). The engine sets it at set-up; loading a project
// sets it to the project's own. Main thread only.

#include "sdk/System/StringView.h"

#include <string>

namespace vl::file
{
	// Empty until set; a view valid until the next set.
	sys::WStringView getIntermediateDir() noexcept;
	void setIntermediateDir(std::u16string folder) noexcept;
}
