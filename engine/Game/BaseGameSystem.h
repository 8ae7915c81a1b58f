#pragma once
// Game systems: the game-wide parts of a running game (time, audio, scenes,
// scripts, save states ...). A game runtime holds one instance of every
// registered type, initialises and starts them together and drives them each
// fixed tick in four passes; the typed template in GameSystem.h gives each
// type its index, declaration and lookup.

#include "engine/Core/AttributeDeclaration.h"
#include "engine/Core/AttributeReferenceEntry.h"

namespace vl::game
{
	class GameContext;
	class GameRuntime;
	class ISaveStateIO;

	// The virtual operations keep one slot order with the scene systems':
	// declaration, destructor, save-state side, then the life cycle.
	class BaseGameSystem
	{
	public:
		using Declaration = core::BaseReferenceDeclaration<core::ReferenceAttributeEntry<BaseGameSystem>>;

		virtual const Declaration& GetDeclaration() const = 0;
		virtual ~BaseGameSystem() = default;

	private:
		// The runtime reaches the save-state sides of its systems.
		friend class GameRuntime;

		// The system's save-state side, or null when it keeps nothing in save games.
		virtual ISaveStateIO* GetIO() = 0;

	public:
		// Once, right after every system of the runtime was created.
		virtual void Init(const GameContext& context) = 0;
		// Once, when the game starts.
		virtual void Start() = 0;
		virtual void Uninit();
		virtual void End();
		// A saved state is loaded into the running game.
		virtual void Reset();
		// The four passes of a fixed tick; the time step in seconds.
		virtual void PrepareUpdate(float timeStep);
		virtual void PreUpdate(float timeStep);
		virtual void Update(float timeStep);
		virtual void PostUpdate(float timeStep);

	protected:
		BaseGameSystem() noexcept = default;
		BaseGameSystem(const BaseGameSystem&) noexcept = default;
		BaseGameSystem& operator=(const BaseGameSystem&) noexcept = default;
	};
}
