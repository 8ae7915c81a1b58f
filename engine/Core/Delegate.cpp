#include "engine/Core/Delegate.h"
#include "engine/Core/Signal.h"
#include "engine/Input/Keys.h"
#include "engine/Input/RawState.h"
#include "engine/Math/Vector2.h"

namespace vl::game
{
	class Scene;
}

namespace vl::gui
{
	class Widget;
}

// The instances that the engine's own signals and callbacks use, compiled once
// here so that plug-ins bind to the same code.
namespace vl::core
{
	template struct Delegate<void>;
	template struct Delegate<void, bool>;
	template struct Delegate<void, int>;
	template struct Delegate<void, unsigned int, unsigned char>;
	template struct Delegate<void, float>;
	template struct Delegate<unsigned int>;
	template struct Delegate<bool>;
	template struct Action<>;
	template struct Action<bool>;
	template struct Action<int>;
	template struct Action<unsigned int, unsigned char>;
	template struct Action<float>;
	template class Signal<>;

	// Over engine types: the raw input state handed out once per frame, and
	// integer vectors (sizes and positions).
	template struct Delegate<void, const input::RawState&>;
	template struct Action<const input::RawState&>;
	template class Signal<const input::RawState&>;
	template struct Delegate<void, math::Vector2<int>>;
	template struct Action<math::Vector2<int>>;
	template struct Delegate<math::Vector2<int>>;

	// Key events (key, down, repeat) as the input module reports them one by
	// one, widgets as the GUI module registers them, and scenes as the scene
	// manager unloads them.
	template struct Delegate<void, input::Keys, bool, bool>;
	template struct Action<input::Keys, bool, bool>;
	template struct Delegate<void, gui::Widget&>;
	template struct Action<gui::Widget&>;
	template struct Delegate<void, const game::Scene&>;
	template struct Action<const game::Scene&>;
	template class Signal<const game::Scene&>;
}
