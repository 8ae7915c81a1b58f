#include "sdk/System/LogSDK.h"

#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

namespace vl::sys::impl
{
	namespace
	{
		LogSDKCallback s_logSDKCallback = nullptr;
	}

	void setLogSDKCallback(LogSDKCallback callback) noexcept
	{
		s_logSDKCallback = callback;
	}

	LogSDKCallback getLogSDKCallback() noexcept
	{
		return s_logSDKCallback;
	}

	void logSDK(StringView message, bool isError)
	{
		if (s_logSDKCallback)
			s_logSDKCallback(message, isError);
	}

	void logSDKPath(StringView format, bool isError, WStringView path, const char* detail)
	{
		if (!s_logSDKCallback)
			return;
		const std::string message = sys::format(format, narrowString(path), detail ? detail : "");
		s_logSDKCallback(message, isError);
	}
}
