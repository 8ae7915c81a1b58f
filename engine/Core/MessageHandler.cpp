#include "engine/Core/MessageHandler.h"

#include "engine/Core/Messages.h"

namespace vl::core
{
	namespace
	{
		template <class... Kinds>
		void ensureMessageTypes() noexcept
		{
			(Kinds::EnsureStaticType(), ...);
		}
	}

	MessageHandler::MessageHandler()
	{
		// The first handler of the process hands out the ids 0-21 in this order.
		ensureMessageTypes<CloseMsg, ActivateMsg, SetFocusMsg, SetCursorMsg, QueryScreenSizeMsg, ToggleFullscreenMsg,
			RenderDeviceResetMessage, DeviceArrivalMsg, DeviceRemovalMsg, MouseMoveMsg, MouseDownMsg, MouseUpMsg,
			MouseDoubleClickMsg, MouseWheelMsg, KeyDownMsg, KeyUpMsg, CharMsg, SysKeyDownMsg, SysKeyUpMsg,
			AllowModuleUpdateMsg, SetTickSpeedMsg, PerformFrameStepMsg>();
		// A kind whose id was taken earlier still finds its list: the table
		// covers every id handed out so far.
		m_vActions.Resize(MessageTypeSupplier::GetNumTypes());
	}

	MessageHandler::~MessageHandler() = default;

	void MessageHandler::RegisterUserMessageHandler(sys::Pointer<UserMessageHandler>&& handler)
	{
		if (!handler)
			return;
		// Room first: a full list must refuse the object before it registers
		// actions that would outlive it.
		m_vUserHandlers.Reserve(std::size_t(m_vUserHandlers.Size()) + 1);
		handler->OnRegisterMessages(MessageRegisterContext(*this));
		m_vUserHandlers.EmplaceBack(std::move(handler));
	}

	void MessageHandler::AddAction(std::uint8_t type, Action<> action)
	{
		if (type >= m_vActions.Size())
			m_vActions.Resize(std::size_t(type) + 1);
		m_vActions[type].Bind(action);
	}

	void MessageHandler::RemoveAction(std::uint8_t type, Action<> action) noexcept
	{
		if (type < m_vActions.Size())
			m_vActions[type].Unbind(action);
	}
}
