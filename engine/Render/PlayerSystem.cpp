#include "engine/Render/PlayerSystem.h"

#include "engine/Core/BaseContext.h"
#include "engine/Gfx/DebugPrint.h"
#include "engine/Render/Context.h"
#include "engine/Render/Log.h"
#include "engine/Render/Renderer.h"
#include "platform/image/PngWriter.h"
#include "sdk/File/FileIO.h"
#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"

#include <exception>

namespace vl::render
{
	namespace
	{
		constexpr float TEXT_DURATION = 2.0f;
	}

	PlayerSystem::Declaration PlayerSystem::GenerateDeclaration()
	{
		return Declaration(u"Render", {});
	}

	void PlayerSystem::CreateScreenshot(sys::WStringView path, bool silent) const
	{
		try
		{
			const FrameImage frame = m_context.render->renderer.ReadFrame();
			const std::vector<std::uint8_t> file = platform::encodePng(frame.size.x, frame.size.y, frame.pixels.data());
			if (file.empty())
				throw VLRuntimeError(sys::format("Failed to encode a {}x{} picture as PNG.", frame.size.x, frame.size.y));
			file::saveFile(path, file.data(), file.size());
			if (!silent)
				gfx::debugPrint(sys::format(u"Create screenshot '{}'.", path), true, TEXT_DURATION, {1.0f, 1.0f, 1.0f, 1.0f});
		}
		catch (const std::exception& error)
		{
			if (silent)
				return;
			gfx::debugPrint(u"Failed to create screenshot.", false, TEXT_DURATION, {1.0f, 0.0f, 0.0f, 1.0f});
			Log::Error(nullptr, "Failed to create screenshot: {}", error.what());
		}
	}
}
