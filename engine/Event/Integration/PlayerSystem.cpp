#include "engine/Event/Integration/PlayerSystem.h"

#include "engine/Asset2/Context.h"
#include "engine/Asset2/IO.h"
#include "engine/Core/BaseContext.h"
#include "engine/Event/Context.h"
#include "engine/Event/Runtime/RuntimeStorage.h"

namespace vl::event
{
	namespace
	{
		asset2::IO* blockLoadedSource(const core::BaseContext& context) noexcept
		{
			return context.asset2 ? context.asset2->io : nullptr;
		}
	}

	PlayerSystem::~PlayerSystem()
	{
		if (asset2::IO* io = blockLoadedSource(*m_pContext))
			io->onBlockPostLoaded.Unbind(core::bind<&PlayerSystem::HandleBlockLoaded>(this));
	}

	player::BasePlayerSystem::Declaration PlayerSystem::GenerateDeclaration() { return Declaration(u"Event", {}); }

	void PlayerSystem::OnInit(const player::PlayerContext&)
	{
		// The signal keeps an action once, however often the player initialises.
		if (asset2::IO* io = blockLoadedSource(*m_pContext))
			io->onBlockPostLoaded.Bind(core::bind<&PlayerSystem::HandleBlockLoaded>(this));
		LinkBlocks();
	}

	void PlayerSystem::HandleBlockLoaded(sys::WStringView) { LinkBlocks(); }

	void PlayerSystem::LinkBlocks() const { m_pContext->event->runtimeStorage->LinkBlocks(); }
}
