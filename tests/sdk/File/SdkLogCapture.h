#pragma once
// Collects what the SDK reports through its log hook while an object lives.

#include "sdk/System/LogSDK.h"

#include <string>
#include <vector>

namespace vl::test
{
	struct SdkLogLine
	{
		std::string text;
		bool isError;
	};

	class SdkLogCapture
	{
	public:
		SdkLogCapture() : m_previous(sys::impl::getLogSDKCallback())
		{
			lines().clear();
			sys::impl::setLogSDKCallback([](sys::StringView message, bool isError) { lines().push_back({message.ToString(), isError}); });
		}
		~SdkLogCapture() { sys::impl::setLogSDKCallback(m_previous); }

		const std::vector<SdkLogLine>& Lines() const { return lines(); }

	private:
		static std::vector<SdkLogLine>& lines()
		{
			static std::vector<SdkLogLine> s_lines;
			return s_lines;
		}

		sys::impl::LogSDKCallback m_previous;
	};
}
