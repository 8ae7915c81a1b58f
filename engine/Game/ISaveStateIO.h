#pragma once
// The save-state side of a game system: a system that keeps state in save
// games derives from this interface (after BaseGameSystem) and stores its
// state in a YAML map that belongs to it alone.

#include <cstdint>
#include <string>

namespace vl::yaml
{
	class MapNode;
}

namespace vl::game
{
	class ISaveStateIO
	{
	public:
		virtual ~ISaveStateIO() = default;
		// Systems load in ascending priority; equal priorities keep the runtime's order.
		virtual std::int8_t GetLoadPriority() const { return 0; }
		// The system's map of the save state.
		virtual void Load(const yaml::MapNode& map) = 0;
		// The save state has no map for this system.
		virtual void LoadNew() {}
		// After every system of the runtime has loaded.
		virtual void PostLoad() {}
		virtual void Save(yaml::MapNode& map) const = 0;
		// Asked before the running game is reset for loading the map: what
		// keeps the map from being loaded (empty: nothing). A system whose
		// Load cannot cope with every map says so here, so that such a save
		// is refused while the game it would replace still runs.
		virtual std::string CheckLoad(const yaml::MapNode& map) const;

	protected:
		ISaveStateIO() noexcept = default;
		ISaveStateIO(const ISaveStateIO&) noexcept = default;
		ISaveStateIO& operator=(const ISaveStateIO&) noexcept = default;
	};
}
