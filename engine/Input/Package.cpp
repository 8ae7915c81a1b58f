#include "engine/Input/Package.h"

#include "engine/Input/GameSystem.h"
#include "engine/Input/MessageHandler.h"

namespace vl::input
{
	void Package::OnAddExtentions(const core::BaseContext& context)
	{
		GameSystem::Register(context, u"Engine\\Input");
	}

	sys::Pointer<core::UserMessageHandler> Package::OnCreateMessageHandler()
	{
		return sys::makePointer<MessageHandler>(m_module);
	}
}
