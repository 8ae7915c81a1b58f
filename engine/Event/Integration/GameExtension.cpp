#include "engine/Event/Integration/GameExtension.h"

#include "engine/Event/Context.h"
#include "engine/Event/Runtime/RuntimeStorage.h"

namespace vl::event
{
	GameExtension::GameExtension(const core::BaseContext& context) noexcept : m_pStorage(context.event->runtimeStorage) {}

	game::GameExtentionDeclaration GameExtension::GenerateDeclaration() { return game::GameExtentionDeclaration(u"Event", {}, false); }

	void GameExtension::AddBlock() { m_pBlock = &m_pStorage->AddBlock(u"Game"); }

	void GameExtension::OnPostLoadBinary(file::InFileStream& stream) { m_pBlock->LoadBinary(stream); }

	void GameExtension::OnUnload()
	{
		if (m_pBlock)
			m_pStorage->RemoveBlock(*m_pBlock);
		m_pBlock = nullptr;
	}
}
