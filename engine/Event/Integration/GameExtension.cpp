#include "engine/Event/Integration/GameExtension.h"

#include "engine/Event/Context.h"
#include "engine/Event/Runtime/RuntimeStorage.h"

namespace vl::event
{
	GameExtension::GameExtension(const core::BaseContext& context) noexcept : m_pStorage(context.event->runtimeStorage) {}

	game::GameExtentionDeclaration GameExtension::GenerateDeclaration() { return game::GameExtentionDeclaration(u"Event", {}, false); }

	namespace
	{
		constexpr sys::WStringView GAME_BLOCK = u"Game";
	}

	RuntimeBlock* GameExtension::GetBlock() const noexcept { return m_pStorage->TryGetBlock(GAME_BLOCK); }

	void GameExtension::AddBlock()
	{
		// Each load starts from a new block.
		m_pStorage->RemoveBlock(GAME_BLOCK);
		m_pStorage->AddBlock(GAME_BLOCK.ToString());
	}

	void GameExtension::OnPostLoadBinary(file::InFileStream& stream) { m_pStorage->GetBlock(GAME_BLOCK).LoadBinary(stream); }

	void GameExtension::OnUnload() { m_pStorage->RemoveBlock(GAME_BLOCK); }
}
