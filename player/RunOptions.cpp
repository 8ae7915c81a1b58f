#include "player/RunOptions.h"

#include "engine/Core/Delegate.h"

#include <charconv>
#include <string_view>

namespace vl::player
{
	ParsedCommandLine parseCommandLine(int argc, const char* const* argv)
	{
		ParsedCommandLine result;
		for (int i = 0; i < argc; ++i)
		{
			const std::string_view argument(argv[i]);
			if (i == 0)
				result.arguments.emplace_back(argument);
			else if (argument == "--fixed-step")
				result.options.fixedStep = true;
			else if (argument == "--frames")
			{
				const std::string_view count = i + 1 < argc ? std::string_view(argv[++i]) : std::string_view();
				std::uint32_t frames = 0;
				const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), frames);
				if (count.empty() || error != std::errc() || end != count.data() + count.size() || frames == 0)
				{
					result.error = "--frames needs a whole number of frames from 1 to 4294967295, not '" + std::string(count) + "'.";
					return result;
				}
				result.options.frames = frames;
			}
			else
				result.arguments.emplace_back(argument);
		}
		return result;
	}

	void RunControl::Attach(api::BaseEngine& engine)
	{
		m_pEngine = &engine;
		if (m_options.fixedStep)
			engine.SetLoopClock(core::bind<&RunControl::Now>(this));
	}

	bool RunControl::OnFrame()
	{
		if (m_options.fixedStep && m_pEngine)
			m_now += static_cast<double>(m_pEngine->GetTimeStep());
		++m_frames;
		return m_options.frames && m_frames >= *m_options.frames;
	}
}
