#pragma once
// The key of a respawn set is its UID, looked up in the respawn sets of the
// running game; a set shows as "Boss (7)". The object registry keeps this
// accessor for the rest of the process while games come and go: it follows
// the game of every change and forgets a game's sets when they are
// destroyed, so that a lookup before the first game, or after its sets are
// gone, finds nothing.

#include "engine/Core/ObjectAccessor.h"

#include <cstdint>
#include <string>

namespace vl::ecs
{
	class RespawnGameExtention;
	class RespawnSet;

	class RespawnAccessor final : public core::ObjectAccessor<std::int32_t, RespawnSet, RespawnAccessor>
	{
	public:
		RespawnAccessor() noexcept = default;

		// Takes the game's respawn sets; none when the game has no such extension.
		void OnChangeGame(const game::Game& game) override;
		void OnExtentionDestroyed(const RespawnGameExtention& extention) noexcept;

	protected:
		std::int32_t OnGetKey(const RespawnSet& set) const override;
		RespawnSet* OnGetObject(std::int32_t key, const core::VariableParseContext& context) const override;
		std::u16string OnDisplayStringFromObject(const RespawnSet& set) const override;

	private:
		RespawnGameExtention* m_pExtention = nullptr;
	};

	namespace impl
	{
		// Tells the registered respawn accessor, if any, that the sets go.
		void onRespawnExtentionDestroyed(const RespawnGameExtention& extention) noexcept;
	}
}
