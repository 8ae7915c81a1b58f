#pragma once
// The game time script functions, registered by GameTimeSystem::OnRegister:
// the waits (plain, pausable, interruptible) and the skip-frame node, which
// suspend the script and count game time down against the run's delta time;
// the time step, delta-left and played-time accessors; the played-time reset,
// the speed factor, and the "UpdatePlayedTime" getter and setter.

namespace vl::game
{
	class GameContext;
}

namespace vl::core
{
	// What the functor "StoreTimeStep" does, which the skip-frame node's code
	// calls with the address of the game context on the script stack and a
	// frame local as its constant data: stores the running game's configured
	// time step into the float at `local`.
	void storeTimeStep(const game::GameContext& context, void* local);
}
