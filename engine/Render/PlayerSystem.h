#pragma once
// The player system ("Render") that puts the running game on the screen.
// This form writes screenshots of the renderer's current picture; the game
// view, the screen settings and their script functions join it with the
// renderer.

#include "engine/Player/PlayerSystem.h"
#include "sdk/System/StringView.h"

namespace vl::core
{
	struct BaseContext;
}

namespace vl::render
{
	class PlayerSystem final : public player::PlayerSystem<PlayerSystem>
	{
	public:
		// "Render", without attributes.
		static Declaration GenerateDeclaration();

		explicit PlayerSystem(const core::BaseContext& context) noexcept : m_context(context) {}

		// Writes the current picture as a PNG file at the path (relative to
		// the working directory). Throws nothing: unless silent, success and
		// failure are shown as debug texts and a failure is logged; silent,
		// nothing is shown or logged.
		void CreateScreenshot(sys::WStringView path, bool silent) const;

	private:
		const core::BaseContext& m_context;
	};
}
