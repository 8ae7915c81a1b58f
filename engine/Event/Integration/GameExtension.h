#pragma once
// The script area's project extension ("Event"): it gives the game's
// game-wide compiled scripts the runtime block "Game" while a project is
// loaded. Both project forms add the block before they load; only the built
// (binary) form fills it, from the block data that follows in the project's
// post-load pass. Unloading removes the block. Nothing is saved. With two
// projects loaded in one engine, the one loaded last holds the block.

#include "engine/Game/GameExtention.h"

#include <string>

namespace vl::event
{
	class RuntimeBlock;
	class RuntimeStorage;

	class GameExtension final : public game::GameExtention<GameExtension>
	{
	public:
		// Takes the script area's runtime storage from the context.
		explicit GameExtension(const core::BaseContext& context) noexcept;
		~GameExtension() override;

		static game::GameExtentionDeclaration GenerateDeclaration();

		// The block added last; null while none is held.
		RuntimeBlock* GetBlock() const noexcept { return m_pBlock; }

		void OnNew() override {}
		void OnPreLoad() override { AddBlock(); }
		void OnLoad(sys::StringView) override {}
		void OnPreLoadBinary(file::InFileStream&) override { AddBlock(); }
		void OnLoadBinary(file::InFileStream&) override {}
		void OnPostLoadBinary(file::InFileStream& stream) override;
		void OnUnload() override;
		std::string OnSave() const override { return {}; }
		void OnSaveBinary(file::OutFileStream&, core::BuildTarget) const override {}
		void OnPostSaveBinary(file::OutFileStream&, core::BuildTarget) const override {}

	private:
		// Adds "Game", taking it over from another loaded project that holds it.
		void AddBlock();
		void ReleaseBlock();

		RuntimeStorage* m_pStorage;
		RuntimeBlock* m_pBlock = nullptr;
	};
}
