#pragma once
// The engine's typed message bus. A message is delivered at once, inside the
// sending call, to every action registered for its kind, in registration
// order; nothing is queued. Message kinds are in Messages.h.
//
//     CloseMsg close;
//     handler.Send(close);                    // listeners may clear close.allow
//     ActivateMsg::Register(context, bind<&Audio::OnActivate>(this));

#include "engine/Core/Signal.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <type_traits>
#include <utility>

namespace vl::core
{
	class MessageHandler;

	// What registration needs of the handler; passed by value.
	class MessageRegisterContext
	{
	public:
		explicit MessageRegisterContext(MessageHandler& handler) noexcept : m_handler(handler) {}
		MessageHandler& GetHandler() const noexcept { return m_handler; }

	private:
		MessageHandler& m_handler;
	};

	// An object that bundles an area's registrations; the message handler owns it.
	class UserMessageHandler
	{
	public:
		virtual ~UserMessageHandler() = default;
		// Called once, when the object is handed to the message handler.
		virtual void OnRegisterMessages(MessageRegisterContext context) = 0;
	};

	class MessageHandler
	{
	public:
		// Takes the ids of all message kinds, in their fixed order, and makes
		// one empty action list per kind.
		MessageHandler();
		// Deletes the user handlers, newest first, then the action lists; no
		// action is called.
		~MessageHandler();
		MessageHandler(const MessageHandler&) = delete;
		MessageHandler& operator=(const MessageHandler&) = delete;

		// Lets the object register its actions, then keeps it; `handler` is
		// left empty.
		void RegisterUserMessageHandler(sys::Pointer<UserMessageHandler>&& handler);

		// Delivers the message to the actions of its kind. Kinds answered by
		// listeners (CloseMsg, QueryScreenSizeMsg) are passed by reference and
		// carry the answer back; every other action gets its own copy. The
		// action list must not change for this kind while it is delivered.
		template <class Message>
		void Send(Message&& message)
		{
			using Kind = std::remove_cvref_t<Message>;
			using Invoker = void (*)(void*, typename Kind::Argument);
			const std::uint8_t type = Kind::GetStaticType();
			if (type < m_vActions.Size())
			{
				const Signal<>& actions = m_vActions[type];
				const Signal<>::ActionType* entries = actions.begin();
				const std::uint32_t count = actions.Size();
				for (std::uint32_t i = 0; i < count; ++i)
					reinterpret_cast<Invoker>(reinterpret_cast<void (*)()>(entries[i].invoker))(entries[i].target, message);
			}
			if constexpr (Kind::MEMORIZE)
				Kind::Memorized() = message;
		}

	private:
		template <class Kind>
		friend class Message;

		// Every kind's list stores its actions with the invoker cast to one
		// type; Send casts it back to the kind's own invoker type. The casts go
		// through void (*)(), the function pointer type meant for this.
		void AddAction(std::uint8_t type, Action<> action);
		void RemoveAction(std::uint8_t type, Action<> action) noexcept;

		sys::Vector<Signal<>, std::uint8_t> m_vActions;
		sys::Vector<sys::Pointer<UserMessageHandler>, std::uint8_t> m_vUserHandlers;
	};
}
