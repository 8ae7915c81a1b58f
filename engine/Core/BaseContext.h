#pragma once
// The record of every engine area that packages, systems, plug-ins and states
// receive by const reference. The engine builds it once its packages exist and
// owns it; each entry points into the area's package, so the record itself
// owns nothing.

namespace vl::ai
{
	struct Context;
}
namespace vl::audio
{
	struct Context;
}
namespace vl::asset2
{
	struct Context;
}
namespace vl::ecs
{
	struct Context;
}
namespace vl::game
{
	struct Context;
}
namespace vl::gui
{
	struct Context;
}
namespace vl::gfx
{
	struct Context;
}
namespace vl::hud
{
	struct Context;
}
namespace vl::input
{
	struct Context;
}
namespace vl::render
{
	struct Context;
}
namespace vl::event
{
	struct Context;
}
namespace vl::cutscene
{
	struct Context;
}
namespace vl::localization
{
	struct Context;
}
namespace vl::player
{
	struct Context;
}
namespace vl::api
{
	class BaseEngine;
}

namespace vl::core
{
	struct Context;
	class EngineIO;

	struct BaseContext
	{
		ai::Context* ai = nullptr;
		audio::Context* audio = nullptr;
		asset2::Context* asset2 = nullptr;
		ecs::Context* ecs = nullptr;
		game::Context* game = nullptr;
		gui::Context* gui = nullptr;
		gfx::Context* gfx = nullptr;
		hud::Context* hud = nullptr;
		input::Context* input = nullptr;
		render::Context* render = nullptr;
		Context* core = nullptr;
		event::Context* event = nullptr;
		cutscene::Context* cutscene = nullptr;
		localization::Context* localization = nullptr;
		player::Context* player = nullptr;
		api::BaseEngine* engine = nullptr;
		// The engine data file reader.
		EngineIO* engineIO = nullptr;
	};
}
