#pragma once
// The registered player-system types: one creator and one declaration per
// type, in registration order; every player runtime gets one instance of each.

#include "engine/Player/BasePlayerSystem.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/Vector.h"

#include <cstdint>

namespace vl::core
{
	struct BaseContext;
}

namespace vl::game
{
	class Game;
}

namespace vl::player
{
	class PlayerRuntime;

	class PlayerRegistry
	{
	public:
		using Creator = sys::Pointer<BasePlayerSystem> (*)(const core::BaseContext& context);
		using Systems = sys::Vector<sys::Pointer<BasePlayerSystem>, std::uint8_t>;

		// At most 255 types.
		void AddSystem(Creator creator, const BasePlayerSystem::Declaration& declaration);

		// One new, not yet initialised instance of every registered type, in
		// registration order.
		Systems CreateSystems(const core::BaseContext& context) const;

		// A new, initialised, not yet started runtime for the game: the game
		// manager of the context's game entry makes the game runtime (its
		// systems created and initialised), then every player system is
		// created and initialised in registration order with the runtime's
		// player context. A failure destroys what was made and passes on.
		sys::Pointer<PlayerRuntime> CreateRuntime(const core::BaseContext& context, const game::Game& game) const;
		// A runtime without game runtime whose systems are created but never
		// initialised, started, ended or uninitialised.
		sys::Pointer<PlayerRuntime> CreateDummyRuntime(const core::BaseContext& context) const;

		sys::ArrayView<const BasePlayerSystem::Declaration* const, std::uint8_t> GetSystemDeclarations() const noexcept
		{
			return m_vSystemDeclarations;
		}

	private:
		sys::Vector<Creator, std::uint8_t> m_vSystemCreators;
		sys::Vector<const BasePlayerSystem::Declaration*, std::uint8_t> m_vSystemDeclarations;
	};
}
