#pragma once
// Commands of the undo stack. A command is pushed after its action was done;
// the stack calls Undo and Redo. Two kinds exist: commands that only describe
// a change and let the stack's owner carry it out (BaseUndoCommand, told apart
// by the class index of UndoCommand<T>), and self-contained commands that carry
// one function (InlineUndoCommand).

#include "engine/Core/Delegate.h"
#include "engine/Core/TypeSupplier.h"
#include "engine/System/Function.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/Vector.h"

#include <cstdint>

namespace vl::sys
{
	class UndoHandler;
	class UndoMultiCommand;
	class UndoContinueBlock;

	class IUndoCommand
	{
	public:
		virtual ~IUndoCommand() = default;

	private:
		// Only the stack and groups of commands undo and redo.
		friend class UndoHandler;
		friend class UndoMultiCommand;

		virtual void Undo() const = 0;
		virtual void Redo() const = 0;
	};

	class BaseUndoCommand : public IUndoCommand
	{
	public:
		using Notification = core::Action<const BaseUndoCommand&>;

		// The index of the command's class (UndoCommand<T>::GetStaticType), so
		// that the stack's owner can tell its own commands from others.
		virtual std::uint32_t GetType() const noexcept = 0;

		// Undo and redo call these with the command; UndoHandler::EmplaceCommand
		// binds them to the handler's NotifyUndo and NotifyRedo.
		void SetNotifications(Notification undo, Notification redo) noexcept
		{
			m_undoNotification = undo;
			m_redoNotification = redo;
		}

	private:
		void Undo() const override { m_undoNotification.CallSafe(*this); }
		void Redo() const override { m_redoNotification.CallSafe(*this); }

		Notification m_undoNotification;
		Notification m_redoNotification;
	};

	// Base of a command class C: `class TextCommand : public UndoCommand<TextCommand>`.
	template <class Command>
	class UndoCommand : public BaseUndoCommand
	{
	public:
		static std::uint32_t GetStaticType() noexcept
		{
			static const std::uint32_t type = core::TypeSupplier<BaseUndoCommand, std::uint32_t>::GenerateNextTypeId();
			return type;
		}

		std::uint32_t GetType() const noexcept override { return GetStaticType(); }
	};

	// A command that undoes and redoes itself: its function is called with
	// true to undo and false to redo.
	class InlineUndoCommand final : public IUndoCommand
	{
	public:
		struct ConstructTag
		{
		};
		static constexpr ConstructTag Construct{};

		InlineUndoCommand(Function<void(bool)> function, ConstructTag) noexcept : m_function(std::move(function)) {}
		InlineUndoCommand(InlineUndoCommand&&) noexcept = default;
		InlineUndoCommand& operator=(InlineUndoCommand&&) noexcept = default;

	private:
		void Undo() const override { m_function.CallSafe(true); }
		void Redo() const override { m_function.CallSafe(false); }

		Function<void(bool)> m_function;
	};

	// Several commands undone and redone as one step. Index 0 holds the
	// command to undo first (and to redo last).
	class UndoMultiCommand final : public IUndoCommand
	{
	public:
		UndoMultiCommand() noexcept = default;

		void AddCommand(Pointer<IUndoCommand>&& command);
		void AddCommandBottom(Pointer<IUndoCommand>&& command);

		// Moves the commands pushed onto the handler from now until the block
		// ends into this group (appended at the end of the list).
		[[nodiscard]] UndoContinueBlock ContinueBlock(UndoHandler& handler);

		std::uint64_t Size() const noexcept { return m_vCommands.Size(); }

	private:
		void Undo() const override;
		void Redo() const override;

		Vector<Pointer<IUndoCommand>, std::uint64_t> m_vCommands;
	};
}
