#pragma once
// The one process-wide hook through which SDK routines report soft failures.
// The engine installs a handler that writes them to its log under "SDK".

#include "sdk/System/StringView.h"

namespace vl::sys::impl
{
	using LogSDKCallback = void (*)(StringView message, bool isError);

	void setLogSDKCallback(LogSDKCallback callback) noexcept;
	LogSDKCallback getLogSDKCallback() noexcept;

	// Calls the hook when one is installed.
	void logSDK(StringView message, bool isError);

	// Formats `format` with the path (narrowed byte-wise) as first argument and
	// the detail as second, and reports it.
	void logSDKPath(StringView format, bool isError, WStringView path, const char* detail);
}
