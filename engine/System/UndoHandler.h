#pragma once
// The undo stack of one owner (a text field, an editor). Commands below the
// position are done; those at and above it wait for redo. Blocks group the
// commands pushed while they live into one step.
//
//     {
//         vl::sys::UndoBlock block = handler.BeginBlock();
//         EraseSelection();            // pushes its own command
//         handler.EmplaceCommand<TextCommand>(before, after);
//     }                                // one undo step

#include "engine/Core/Signal.h"
#include "engine/System/UndoCommand.h"

#include <cstdint>
#include <utility>

namespace vl::sys
{
	class UndoHandler;

	class UndoBlock
	{
	public:
		UndoBlock() noexcept = default;
		UndoBlock(UndoHandler* handler, std::uint32_t start) noexcept : m_pHandler(handler), m_start(start) {}
		UndoBlock(UndoBlock&& other) noexcept : m_pHandler(std::exchange(other.m_pHandler, nullptr)), m_start(other.m_start) {}
		UndoBlock(const UndoBlock&) = delete;
		UndoBlock& operator=(const UndoBlock&) = delete;
		UndoBlock& operator=(UndoBlock&&) = delete;
		~UndoBlock();

		bool IsEmpty() const noexcept;

	private:
		UndoHandler* m_pHandler = nullptr;
		std::uint32_t m_start = 0;
	};

	class UndoContinueBlock
	{
	public:
		UndoContinueBlock(UndoHandler* handler, UndoMultiCommand* target, std::uint32_t start) noexcept
			: m_pHandler(handler), m_pTarget(target), m_start(start)
		{
		}
		UndoContinueBlock(UndoContinueBlock&& other) noexcept
			: m_pHandler(std::exchange(other.m_pHandler, nullptr)), m_pTarget(other.m_pTarget), m_start(other.m_start)
		{
		}
		UndoContinueBlock(const UndoContinueBlock&) = delete;
		UndoContinueBlock& operator=(const UndoContinueBlock&) = delete;
		UndoContinueBlock& operator=(UndoContinueBlock&&) = delete;
		~UndoContinueBlock();

		bool IsEmpty() const noexcept;

	private:
		UndoHandler* m_pHandler = nullptr;
		UndoMultiCommand* m_pTarget = nullptr;
		std::uint32_t m_start = 0;
	};

	class UndoHandler
	{
	public:
		UndoHandler() noexcept = default;
		UndoHandler(const UndoHandler&) = delete;
		UndoHandler& operator=(const UndoHandler&) = delete;

		// Pushes a command whose action is already done (it is not run);
		// commands waiting for redo are destroyed first.
		void AddCommand(Pointer<IUndoCommand>&& command);

		// Builds a command of an UndoCommand class, routes its undo and redo
		// to this handler's signals and pushes it.
		template <class Command, class... Args>
		Command& EmplaceCommand(Args&&... args)
		{
			auto command = makePointer<Command>(std::forward<Args>(args)...);
			command->SetNotifications(core::bind<&UndoHandler::NotifyUndo>(this), core::bind<&UndoHandler::NotifyRedo>(this));
			Command& added = *command;
			AddCommand(std::move(command));
			return added;
		}

		// Joins the command to the group on top of the stack when there is
		// one, else pushes it.
		void AddCompositeCommand(Pointer<IUndoCommand>&& command);

		// Each does nothing at its end of the stack and emits no change then.
		void UndoLast();
		void RedoLast();

		void NotifyUndo(const BaseUndoCommand& command) const { m_onUndo.Emit(command); }
		void NotifyRedo(const BaseUndoCommand& command) const { m_onRedo.Emit(command); }

		// Removes the newest command; the stack must not be empty.
		[[nodiscard]] Pointer<IUndoCommand> PopLast();
		// The next command to redo; the position must be below the size.
		const IUndoCommand& Back() const noexcept { return *m_vCommands[m_position]; }
		UndoMultiCommand* TryGetTopMultiCommand() const noexcept;

		// Destroys all commands, newest first, without a change signal.
		void Clear() noexcept;

		bool IsEmpty() const noexcept { return m_vCommands.IsEmpty(); }
		bool IsOnBottom() const noexcept { return m_position == 0; }
		bool IsOnTop() const noexcept { return m_position >= m_vCommands.Size(); }
		std::uint32_t Position() const noexcept { return m_position; }
		std::uint32_t Size() const noexcept { return m_vCommands.Size(); }

		[[nodiscard]] UndoBlock BeginBlock() noexcept { return UndoBlock(this, m_position); }
		[[nodiscard]] UndoBlock BeginBlockConditional(bool condition) noexcept
		{
			return condition ? BeginBlock() : UndoBlock();
		}
		[[nodiscard]] static UndoBlock BeginBlockIf(UndoHandler* handler, bool condition) noexcept
		{
			return handler && condition ? handler->BeginBlock() : UndoBlock();
		}

		core::Signal<>& OnChange() noexcept { return m_onChange; }
		core::Signal<const BaseUndoCommand&>& OnUndo() noexcept { return m_onUndo; }
		core::Signal<const BaseUndoCommand&>& OnRedo() noexcept { return m_onRedo; }

	private:
		friend class UndoBlock;
		friend class UndoContinueBlock;

		// Destroys the commands waiting for redo, newest first.
		void DiscardRedo() noexcept;
		// The number of commands a block begun at `start` takes. Commands undone
		// inside the block and not redone are discarded first, as pushing the
		// group would discard them anyway; otherwise they would be popped into
		// the group in place of done ones.
		std::uint32_t CloseBlock(std::uint32_t start) noexcept;

		core::Signal<> m_onChange;
		core::Signal<const BaseUndoCommand&> m_onUndo;
		core::Signal<const BaseUndoCommand&> m_onRedo;
		Vector<Pointer<IUndoCommand>, std::uint32_t> m_vCommands;
		std::uint32_t m_position = 0;
	};

	namespace impl
	{
		inline void addUndoCommand(UndoHandler& handler, Pointer<IUndoCommand>&& command)
		{
			handler.AddCommand(std::move(command));
		}
	}
}
