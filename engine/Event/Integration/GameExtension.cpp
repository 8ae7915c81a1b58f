#include "engine/Event/Integration/GameExtension.h"

#include "engine/Event/Context.h"
#include "engine/Event/Log.h"
#include "engine/Event/Runtime/RuntimeStorage.h"

#include <unordered_map>

namespace vl::event
{
	namespace
	{
		// The extension whose game holds the "Game" block of each storage. One
		// engine can have two projects loaded (the build tool, a project and
		// its built form); the block belongs to the one loaded last.
		std::unordered_map<const RuntimeStorage*, GameExtension*>& gameBlockHolders()
		{
			static std::unordered_map<const RuntimeStorage*, GameExtension*> holders;
			return holders;
		}
	}

	GameExtension::GameExtension(const core::BaseContext& context) noexcept : m_pStorage(context.event->runtimeStorage) {}

	GameExtension::~GameExtension()
	{
		const auto found = gameBlockHolders().find(m_pStorage);
		if (found != gameBlockHolders().end() && found->second == this)
			gameBlockHolders().erase(found);
	}

	game::GameExtentionDeclaration GameExtension::GenerateDeclaration() { return game::GameExtentionDeclaration(u"Event", {}, false); }

	void GameExtension::AddBlock()
	{
		// A load without an unload before it replaces this game's own block.
		ReleaseBlock();
		const auto found = gameBlockHolders().find(m_pStorage);
		if (found != gameBlockHolders().end())
		{
			Log::Warning(nullptr, "Another loaded project held the script block 'Game'; its scripts are unloaded.");
			found->second->ReleaseBlock();
		}
		m_pBlock = &m_pStorage->AddBlock(u"Game");
		gameBlockHolders()[m_pStorage] = this;
	}

	void GameExtension::ReleaseBlock()
	{
		if (!m_pBlock)
			return;
		m_pStorage->RemoveBlock(*m_pBlock);
		m_pBlock = nullptr;
		gameBlockHolders().erase(m_pStorage);
	}

	void GameExtension::OnPostLoadBinary(file::InFileStream& stream) { m_pBlock->LoadBinary(stream); }

	void GameExtension::OnUnload() { ReleaseBlock(); }
}
