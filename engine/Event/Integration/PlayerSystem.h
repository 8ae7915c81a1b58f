#pragma once
// The script area's player system ("Event"): when the player starts it links
// every compiled script block (which makes their machine code), and it links
// again whenever an asset block has finished loading. It does nothing per
// frame.

#include "engine/Player/PlayerSystem.h"
#include "sdk/System/StringView.h"

namespace vl::core
{
	struct BaseContext;
}

namespace vl::event
{
	class PlayerSystem final : public player::PlayerSystem<PlayerSystem>
	{
	public:
		explicit PlayerSystem(const core::BaseContext& context) noexcept : m_pContext(&context) {}
		// Leaves the block-loaded signal: the signal outlives the player.
		~PlayerSystem() override;

		// "Event", without attributes.
		static Declaration GenerateDeclaration();

	private:
		// Connects the relink to the block-loaded signal (once), then links.
		void OnInit(const player::PlayerContext& context) override;
		void HandleBlockLoaded(sys::WStringView block);
		void LinkBlocks() const;

		const core::BaseContext* m_pContext;
	};
}
