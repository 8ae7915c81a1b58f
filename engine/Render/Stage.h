#pragma once
// One unit of drawing work of a frame: a pass records its draw items into
// its stage and submits it to the renderer. The renderer's draw jobs join it
// with the renderer proper; on the null back end a stage keeps only its
// settings and counts its submissions, and draws nothing.

#include "engine/Math/Vector2.h"

#include <cstdint>

namespace vl::render
{
	class Stage
	{
	public:
		// Sorted stages order their draw items before they are drawn.
		explicit Stage(bool sorted) noexcept : m_sorted(sorted) {}
		Stage(const Stage&) = delete;
		Stage& operator=(const Stage&) = delete;

		bool IsSorted() const noexcept { return m_sorted; }

		// The rectangle at (0, 0) that the stage draws into.
		void SetViewport(math::Vector2<int> size) noexcept { m_viewport = size; }
		math::Vector2<int> GetViewport() const noexcept { return m_viewport; }

		// Hands the frame's draw items to the renderer.
		void Submit() noexcept { ++m_submissions; }
		std::uint32_t GetNumSubmissions() const noexcept { return m_submissions; }

	private:
		math::Vector2<int> m_viewport;
		std::uint32_t m_submissions = 0;
		bool m_sorted;
	};
}
