#pragma once
// The base of every message kind: the kind's one-byte id, handed out on first
// use by the message type counter, and its registration with a handler.
//
//     struct PauseMsg : Message<PauseMsg> { bool paused = false; };

#include "engine/Core/Delegate.h"
#include "engine/Core/MessageHandler.h"
#include "engine/Core/TypeSupplier.h"

#include <cstdint>

namespace vl::core
{
	// The family tag of the message type counter.
	class BaseMessage;
	using MessageTypeSupplier = TypeSupplier<BaseMessage, std::uint8_t>;

	// How actions receive a kind: by value, unless the kind is specialised
	// here to be passed by reference (its listeners write an answer into it).
	template <class Kind>
	struct MessageArgument
	{
		using Type = Kind;
	};

	template <class Kind>
	class Message
	{
	public:
		using Argument = typename MessageArgument<Kind>::Type;
		using ActionType = Action<Argument>;

		// A memorised kind keeps the last value sent (process-wide) and replays
		// it to every action registered later.
		static constexpr bool MEMORIZE = false;

		static std::uint8_t GetStaticType() noexcept
		{
			static const std::uint8_t type = MessageTypeSupplier::GenerateNextTypeId();
			return type;
		}

		// Only makes sure the kind has its id; the argument is not used.
		static void EnsureStaticType(std::uint8_t = 0) noexcept { (void)GetStaticType(); }

		// Appends the action unless an equal one (same target and invoker) is
		// registered; a memorised kind then calls it at once with the last value
		// sent, also when it was registered already. An empty action is ignored.
		static void Register(MessageRegisterContext context, ActionType action)
		{
			if (!action)
				return;
			context.GetHandler().AddAction(GetStaticType(), eraseSignature(action));
			if constexpr (Kind::MEMORIZE)
				action(Memorized());
		}

		// Removes the equal action, keeping the others in order; nothing
		// happens when none is registered.
		static void Unregister(MessageHandler& handler, ActionType action) noexcept
		{
			handler.RemoveAction(GetStaticType(), eraseSignature(action));
		}

		// The last value sent of a memorised kind; starts as a default-constructed record.
		static Kind& Memorized() noexcept
			requires(Kind::MEMORIZE)
		{
			static Kind value;
			return value;
		}

	private:
		static Action<> eraseSignature(ActionType action) noexcept
		{
			Action<> erased;
			erased.target = action.target;
			erased.invoker = reinterpret_cast<Action<>::Invoker>(reinterpret_cast<void (*)()>(action.invoker));
			return erased;
		}
	};
}
