#include "engine/System/UndoHandler.h"

namespace vl::sys
{
	void UndoHandler::AddCommand(Pointer<IUndoCommand>&& command)
	{
		DiscardRedo();
		m_vCommands.EmplaceBack(std::move(command));
		m_position = m_vCommands.Size();
		m_onChange.Emit();
	}

	void UndoHandler::AddCompositeCommand(Pointer<IUndoCommand>&& command)
	{
		// Only a group that is done may take a new, done command; with commands
		// waiting for redo the new one is pushed on its own, which discards them.
		if (UndoMultiCommand* top = TryGetTopMultiCommand())
			top->AddCommandBottom(std::move(command));
		else
			AddCommand(std::move(command));
	}

	// The position moves only after the command succeeded, so a command that
	// throws stays on the side of the position it was on.
	void UndoHandler::UndoLast()
	{
		if (m_position == 0)
			return;
		m_vCommands[m_position - 1]->Undo();
		--m_position;
		m_onChange.Emit();
	}

	void UndoHandler::RedoLast()
	{
		if (m_position >= m_vCommands.Size())
			return;
		m_vCommands[m_position]->Redo();
		++m_position;
		m_onChange.Emit();
	}

	Pointer<IUndoCommand> UndoHandler::PopLast()
	{
		Pointer<IUndoCommand> command = std::move(m_vCommands.Back());
		m_vCommands.PopBack();
		// A popped command that was waiting for redo leaves the done ones as they are.
		if (m_position > m_vCommands.Size())
			m_position = m_vCommands.Size();
		return command;
	}

	UndoMultiCommand* UndoHandler::TryGetTopMultiCommand() const noexcept
	{
		if (m_vCommands.IsEmpty() || m_position < m_vCommands.Size())
			return nullptr;
		return dynamic_cast<UndoMultiCommand*>(m_vCommands.Back().Get());
	}

	void UndoHandler::Clear() noexcept
	{
		m_vCommands.Clear();
		m_position = 0;
	}

	void UndoHandler::DiscardRedo() noexcept
	{
		while (m_vCommands.Size() > m_position)
			m_vCommands.PopBack();
	}

	bool UndoBlock::IsEmpty() const noexcept
	{
		return !m_pHandler || m_pHandler->Position() == m_start;
	}

	std::uint32_t UndoHandler::CloseBlock(std::uint32_t start) noexcept
	{
		if (m_position <= start)
			return 0;
		DiscardRedo();
		return m_position - start;
	}

	UndoBlock::~UndoBlock()
	{
		const std::uint32_t count = m_pHandler ? m_pHandler->CloseBlock(m_start) : 0;
		if (count == 0)
			return;
		auto group = makePointer<UndoMultiCommand>();
		// The newest command comes first: undone first, redone last.
		for (std::uint32_t i = 0; i < count; ++i)
			group->AddCommand(m_pHandler->PopLast());
		m_pHandler->AddCommand(std::move(group));
	}

	bool UndoContinueBlock::IsEmpty() const noexcept
	{
		return !m_pHandler || m_pHandler->Position() == m_start;
	}

	UndoContinueBlock::~UndoContinueBlock()
	{
		const std::uint32_t count = m_pHandler ? m_pHandler->CloseBlock(m_start) : 0;
		for (std::uint32_t i = 0; i < count; ++i)
			m_pTarget->AddCommand(m_pHandler->PopLast());
	}
}
