#include "engine/System/UndoCommand.h"
#include "engine/System/UndoHandler.h"

namespace vl::sys
{
	// A failing command inside a group puts the commands already handled back
	// as they were before rethrowing: the stack still counts the group on its
	// old side of the position, so the group must be wholly there too.
	void UndoMultiCommand::Undo() const
	{
		const std::uint64_t count = m_vCommands.Size();
		std::uint64_t index = 0;
		try
		{
			for (; index < count; ++index)
				m_vCommands[index]->Undo();
		}
		catch (...)
		{
			while (index > 0)
				m_vCommands[--index]->Redo();
			throw;
		}
	}

	void UndoMultiCommand::Redo() const
	{
		const std::uint64_t count = m_vCommands.Size();
		std::uint64_t index = count;
		try
		{
			for (; index > 0; --index)
				m_vCommands[index - 1]->Redo();
		}
		catch (...)
		{
			for (; index < count; ++index)
				m_vCommands[index]->Undo();
			throw;
		}
	}

	void UndoMultiCommand::AddCommand(Pointer<IUndoCommand>&& command)
	{
		m_vCommands.EmplaceBack(std::move(command));
	}

	void UndoMultiCommand::AddCommandBottom(Pointer<IUndoCommand>&& command)
	{
		m_vCommands.Insert(0, std::move(command));
	}

	UndoContinueBlock UndoMultiCommand::ContinueBlock(UndoHandler& handler)
	{
		return UndoContinueBlock(&handler, this, handler.Position());
	}
}
