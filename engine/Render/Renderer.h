#pragma once
// The renderer: begins, executes and presents the frames of the render back
// end that created it. Draw and stage jobs, render views and passes join it
// with the renderer proper; until then a frame has no queued work.

#include "engine/Math/Vector2.h"

#include <cstdint>
#include <vector>

namespace vl::gfx
{
	class LoadContext;
}

namespace vl::render
{
	// A picture in 8-bit RGBA, rows from the top, 4 bytes per pixel.
	struct FrameImage
	{
		math::Vector2<int> size;
		std::vector<std::uint8_t> pixels;
	};

	class Renderer
	{
	public:
		Renderer() noexcept = default;
		Renderer(const Renderer&) = delete;
		Renderer& operator=(const Renderer&) = delete;
		virtual ~Renderer();

		// Before the frame's state renders, with the interpolation alpha.
		virtual void BeginFrame(double alpha) = 0;
		// Shows the finished frame.
		virtual void Present() = 0;
		// The back buffer's size in pixels, width first.
		virtual math::Vector2<int> GetScreenSize() const = 0;
		// The picture of the last frame at the back buffer's size. A back end
		// that draws nothing has a blank frame: opaque black.
		virtual FrameImage ReadFrame() const;

		// Runs the frame's queued draw and stage work.
		void Execute() noexcept {}
		// Made ready by the render package, which also hands over the load context.
		void StartJobs() noexcept {}
		void SetLoadContext(gfx::LoadContext& loadContext) noexcept { m_pLoadContext = &loadContext; }

	private:
		gfx::LoadContext* m_pLoadContext = nullptr;
	};
}
