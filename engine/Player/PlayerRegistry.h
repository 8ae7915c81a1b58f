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

namespace vl::player
{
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

		sys::ArrayView<const BasePlayerSystem::Declaration* const, std::uint8_t> GetSystemDeclarations() const noexcept
		{
			return m_vSystemDeclarations;
		}

	private:
		sys::Vector<Creator, std::uint8_t> m_vSystemCreators;
		sys::Vector<const BasePlayerSystem::Declaration*, std::uint8_t> m_vSystemDeclarations;
	};
}
