#pragma once
// The project's respawn sets, in the order they were added, found by UID.
// Reading and writing them with the project joins it with respawning; until
// then a game holds the sets it is given.

#include "engine/Entity/Prefab/RespawnSet.h"
#include "engine/Game/GameExtention.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/SharedPtr.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <string>
#include <utility>

namespace vl::ecs
{
	class RespawnGameExtention final : public game::GameExtention<RespawnGameExtention>
	{
	public:
		// At most 255 sets.
		using Sets = sys::Vector<std::pair<std::uint32_t, sys::SharedPtr<RespawnSet>>, std::uint8_t>;

		RespawnGameExtention() noexcept;
		// The respawn accessor forgets the extension.
		~RespawnGameExtention() override;

		static game::GameExtentionDeclaration GenerateDeclaration();

		RespawnSet& AddSet(std::uint32_t uid, std::u16string name);
		// The first set with the UID; null when none has it.
		RespawnSet* GetSet(std::uint32_t uid) const noexcept;
		sys::ArrayView<const Sets::value_type, std::uint8_t> GetSets() const noexcept { return m_vSets; }

		void OnNew() override { m_vSets.Clear(); }
		void OnLoad(sys::StringView) override {}
		void OnLoadBinary(file::InFileStream&) override {}
		void OnUnload() override { m_vSets.Clear(); }
		std::string OnSave() const override { return {}; }
		void OnSaveBinary(file::OutFileStream&, core::BuildTarget) const override {}

	private:
		Sets m_vSets;
	};
}
