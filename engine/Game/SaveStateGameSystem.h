#pragma once
// The game system of save games ("SaveStates"). It keeps no state of its own
// in save states. This form holds what the scene stack needs of it: the
// check that says whether a save can be made now (installed by the scene
// game system) and the game reset that waits for the next PreUpdate pass.
// Writing, listing, loading and deleting saves and the save-game script
// functions join it with the save-game work.

#include "engine/Core/Delegate.h"
#include "engine/Game/GameContext.h"
#include "engine/Game/GameSystem.h"
#include "sdk/System/StringView.h"

namespace vl::game
{
	class SaveStateGameSystem final : public GameSystem<SaveStateGameSystem>
	{
	public:
		// The reason why no save can be made now; empty when one can.
		using SaveCheck = core::Delegate<sys::WStringView>;

		// "SaveStates", without attributes.
		static Declaration GenerateDeclaration();

		void Init(const GameContext& context) override { m_context = context; }
		void Start() override {}
		// Carries a pending game reset out: every game system is reset (last
		// to first), then the reset's action runs.
		void PreUpdate(float timeStep) override;

		void SetSaveCheck(SaveCheck check) noexcept { m_saveCheck = check; }
		// Empty when no check is installed.
		sys::WStringView CheckCanSave() const { return m_saveCheck.CallSafe(); }
		bool CanSave() const { return CheckCanSave().IsEmpty(); }

		using BaseGameSystem::Reset;
		// Asks for a game reset at the next PreUpdate, after which the action
		// runs; replaces a reset asked for before.
		void Reset(core::Action<> action) noexcept { m_pendingReset = action; }
		bool IsResetPending() const noexcept { return m_pendingReset.IsValid(); }

	private:
		SaveCheck m_saveCheck;
		core::Action<> m_pendingReset;
		GameContext m_context;
	};
}
