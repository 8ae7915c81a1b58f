#include "engine/System/UndoHandler.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace vl::sys;

namespace
{
	// The edited document is a text; each command appends one letter and
	// records what it did in a shared journal.
	struct Document
	{
		std::string text;
		std::vector<std::string> journal;
		std::string failOn;
	};

	class AppendCommand final : public IUndoCommand
	{
	public:
		AppendCommand(Document& document, char letter, std::vector<std::string>* destroyed = nullptr)
			: m_document(document), m_letter(letter), m_pDestroyed(destroyed)
		{
		}
		~AppendCommand() override
		{
			if (m_pDestroyed)
				m_pDestroyed->push_back(std::string(1, m_letter));
		}

	private:
		void Undo() const override { Apply("undo"); }
		void Redo() const override { Apply("redo"); }

		void Apply(const char* what) const
		{
			const std::string entry = what + std::string(" ") + m_letter;
			if (m_document.failOn == entry)
				throw std::runtime_error(entry);
			if (std::string(what) == "undo")
				m_document.text.erase(m_document.text.rfind(m_letter), 1);
			else
				m_document.text.push_back(m_letter);
			m_document.journal.push_back(entry);
		}

		Document& m_document;
		char m_letter;
		std::vector<std::string>* m_pDestroyed;
	};

	struct ChangeCounter
	{
		int count = 0;
		void OnChange() { ++count; }
	};

	class UndoHandlerTest : public ::testing::Test
	{
	protected:
		// Does the edit, then records it, as editors do.
		void Type(char letter)
		{
			document.text.push_back(letter);
			handler.AddCommand(makePointer<AppendCommand>(document, letter, &destroyed));
		}

		Document document;
		std::vector<std::string> destroyed;
		UndoHandler handler;
	};
}

TEST_F(UndoHandlerTest, UndoAndRedoRestoreEveryIntermediateState)
{
	std::vector<std::string> states{document.text};
	for (char letter : std::string("abcd"))
	{
		Type(letter);
		states.push_back(document.text);
	}
	ChangeCounter counter;
	handler.OnChange().Bind(vl::core::bind<&ChangeCounter::OnChange>(&counter));

	for (std::size_t position = states.size() - 1; position > 0; --position)
	{
		ASSERT_EQ(handler.Position(), position);
		handler.UndoLast();
		EXPECT_EQ(document.text, states[position - 1]);
	}
	EXPECT_TRUE(handler.IsOnBottom());
	for (std::size_t position = 1; position < states.size(); ++position)
	{
		handler.RedoLast();
		EXPECT_EQ(document.text, states[position]);
		EXPECT_EQ(handler.Position(), position);
	}
	EXPECT_TRUE(handler.IsOnTop());
	EXPECT_EQ(counter.count, 8);

	// At either end nothing happens and no change is reported.
	handler.RedoLast();
	EXPECT_EQ(counter.count, 8);
	while (!handler.IsOnBottom())
		handler.UndoLast();
	counter.count = 0;
	handler.UndoLast();
	EXPECT_EQ(counter.count, 0);
	EXPECT_EQ(document.text, "");
}

TEST_F(UndoHandlerTest, PushingAfterUndoDestroysTheUndoneCommandsNewestFirst)
{
	Type('A');
	Type('B');
	Type('C');
	handler.UndoLast();
	handler.UndoLast();
	Type('D');
	EXPECT_EQ(destroyed, (std::vector<std::string>{"C", "B"}));
	EXPECT_EQ(handler.Size(), 2u);
	EXPECT_EQ(handler.Position(), 2u);
	EXPECT_EQ(document.text, "AD");
	handler.UndoLast();
	handler.UndoLast();
	EXPECT_EQ(document.text, "");
}

TEST_F(UndoHandlerTest, ThrowingCommandLeavesPositionAndTextConsistent)
{
	Type('a');
	Type('b');
	document.failOn = "undo b";
	EXPECT_THROW(handler.UndoLast(), std::runtime_error);
	EXPECT_EQ(handler.Position(), 2u);
	EXPECT_EQ(document.text, "ab");

	document.failOn.clear();
	handler.UndoLast();
	document.failOn = "redo b";
	EXPECT_THROW(handler.RedoLast(), std::runtime_error);
	EXPECT_EQ(handler.Position(), 1u);
	EXPECT_EQ(document.text, "a");

	document.failOn.clear();
	handler.RedoLast();
	EXPECT_EQ(document.text, "ab");
	EXPECT_TRUE(handler.IsOnTop());
}

TEST_F(UndoHandlerTest, ThrowingCommandInsideGroupPutsTheGroupBack)
{
	Type('x');
	{
		UndoBlock block = handler.BeginBlock();
		Type('a');
		Type('b');
		Type('c');
	}
	ASSERT_EQ(handler.Size(), 2u);

	// Undo runs c, b, a: the failure at a puts c and b back.
	document.failOn = "undo a";
	EXPECT_THROW(handler.UndoLast(), std::runtime_error);
	EXPECT_EQ(document.text, "xabc");
	EXPECT_EQ(handler.Position(), 2u);

	document.failOn.clear();
	handler.UndoLast();
	EXPECT_EQ(document.text, "x");

	// Redo runs a, b, c: the failure at c takes a and b back out.
	document.failOn = "redo c";
	EXPECT_THROW(handler.RedoLast(), std::runtime_error);
	EXPECT_EQ(document.text, "x");
	EXPECT_EQ(handler.Position(), 1u);

	document.failOn.clear();
	handler.RedoLast();
	EXPECT_EQ(document.text, "xabc");
}

TEST_F(UndoHandlerTest, BlockGroupsItsCommandsIntoOneStep)
{
	Type('A');
	{
		UndoBlock block = handler.BeginBlock();
		EXPECT_TRUE(block.IsEmpty());
		Type('B');
		Type('C');
		EXPECT_FALSE(block.IsEmpty());
	}
	EXPECT_EQ(handler.Size(), 2u);
	EXPECT_NE(handler.TryGetTopMultiCommand(), nullptr);

	document.journal.clear();
	handler.UndoLast();
	EXPECT_EQ(document.journal, (std::vector<std::string>{"undo C", "undo B"}));
	EXPECT_EQ(handler.TryGetTopMultiCommand(), nullptr);
	handler.RedoLast();
	EXPECT_EQ(document.journal, (std::vector<std::string>{"undo C", "undo B", "redo B", "redo C"}));
	EXPECT_EQ(document.text, "ABC");
}

TEST_F(UndoHandlerTest, BlockThatEndsWhereItBeganLeavesTheStackUnchanged)
{
	Type('A');
	{
		UndoBlock nothingPushed = handler.BeginBlock();
	}
	{
		UndoBlock allUndone = handler.BeginBlock();
		Type('B');
		Type('C');
		handler.UndoLast();
		handler.UndoLast();
	}
	EXPECT_EQ(handler.Size(), 3u);
	EXPECT_EQ(handler.Position(), 1u);
	EXPECT_EQ(handler.TryGetTopMultiCommand(), nullptr);
	{
		UndoBlock empty;
		UndoBlock off = handler.BeginBlockConditional(false);
		UndoBlock noHandler = UndoHandler::BeginBlockIf(nullptr, true);
		EXPECT_TRUE(empty.IsEmpty() && off.IsEmpty() && noHandler.IsEmpty());
		Type('D');
	}
	EXPECT_EQ(handler.Size(), 2u);
	EXPECT_EQ(handler.TryGetTopMultiCommand(), nullptr);
}

TEST_F(UndoHandlerTest, BlockBegunAfterUndosGroupsOnlyItsOwnCommands)
{
	Type('A');
	Type('B');
	Type('C');
	handler.UndoLast();
	handler.UndoLast();
	{
		UndoBlock block = UndoHandler::BeginBlockIf(&handler, true);
		Type('D');
		Type('E');
	}
	EXPECT_EQ(handler.Size(), 2u);
	EXPECT_EQ(handler.Position(), 2u);
	handler.UndoLast();
	EXPECT_EQ(document.text, "A");
	handler.UndoLast();
	EXPECT_EQ(document.text, "");
}

TEST_F(UndoHandlerTest, BlockDropsCommandsUndoneInsideItAndKeepsEarlierOnes)
{
	Type('A');
	{
		UndoBlock block = handler.BeginBlock();
		Type('B');
		Type('C');
		handler.UndoLast();
	}
	// One group of B; A stays on its own; C is gone.
	EXPECT_EQ(handler.Size(), 2u);
	EXPECT_EQ(handler.Position(), 2u);
	EXPECT_EQ(destroyed, (std::vector<std::string>{"C"}));
	EXPECT_EQ(document.text, "AB");
	handler.UndoLast();
	EXPECT_EQ(document.text, "A");
	handler.UndoLast();
	EXPECT_EQ(document.text, "");
}

TEST_F(UndoHandlerTest, CompositeCommandJoinsTheGroupOnTop)
{
	{
		UndoBlock block = handler.BeginBlock();
		Type('A');
		Type('B');
	}
	document.text.push_back('C');
	handler.AddCompositeCommand(makePointer<AppendCommand>(document, 'C'));
	EXPECT_EQ(handler.Size(), 1u);
	handler.UndoLast();
	EXPECT_EQ(document.text, "");
	handler.RedoLast();
	EXPECT_EQ(document.text, "ABC");

	// A plain command on top: the new one is pushed on its own.
	Type('D');
	document.text.push_back('E');
	handler.AddCompositeCommand(makePointer<AppendCommand>(document, 'E'));
	EXPECT_EQ(handler.Size(), 3u);
}

TEST_F(UndoHandlerTest, CompositeCommandIsNotJoinedToAnUndoneGroup)
{
	{
		UndoBlock block = handler.BeginBlock();
		Type('A');
		Type('B');
	}
	handler.UndoLast();
	document.text.push_back('C');
	handler.AddCompositeCommand(makePointer<AppendCommand>(document, 'C'));
	EXPECT_EQ(handler.Size(), 1u);
	EXPECT_EQ(handler.Position(), 1u);
	handler.UndoLast();
	handler.RedoLast();
	EXPECT_EQ(document.text, "C");
}

TEST_F(UndoHandlerTest, ContinueBlockAppendsToAnExistingGroup)
{
	{
		UndoBlock block = handler.BeginBlock();
		Type('A');
		Type('B');
	}
	UndoMultiCommand* group = handler.TryGetTopMultiCommand();
	ASSERT_NE(group, nullptr);
	{
		UndoContinueBlock block = group->ContinueBlock(handler);
		EXPECT_TRUE(block.IsEmpty());
		Type('C');
		EXPECT_FALSE(block.IsEmpty());
	}
	EXPECT_EQ(handler.Size(), 1u);
	EXPECT_EQ(group->Size(), 3u);
	// The group's earlier commands are undone before the continued one.
	document.journal.clear();
	handler.UndoLast();
	EXPECT_EQ(document.journal, (std::vector<std::string>{"undo B", "undo A", "undo C"}));
}

TEST_F(UndoHandlerTest, PopLastAndClearDestroyNewestFirstWithoutSignal)
{
	Type('A');
	Type('B');
	Pointer<IUndoCommand> popped = handler.PopLast();
	EXPECT_EQ(handler.Size(), 1u);
	EXPECT_EQ(handler.Position(), 1u);
	popped.Clear();
	Type('C');
	Type('D');
	handler.UndoLast();
	// D waits for redo: Back names it, and there is no done group on top.
	EXPECT_NE(dynamic_cast<const AppendCommand*>(&handler.Back()), nullptr);
	EXPECT_EQ(handler.TryGetTopMultiCommand(), nullptr);
	ChangeCounter counter;
	handler.OnChange().Bind(vl::core::bind<&ChangeCounter::OnChange>(&counter));
	destroyed.clear();
	handler.Clear();
	EXPECT_EQ(destroyed, (std::vector<std::string>{"D", "C", "A"}));
	EXPECT_TRUE(handler.IsEmpty());
	EXPECT_TRUE(handler.IsOnBottom());
	EXPECT_EQ(counter.count, 0);
}

namespace
{
	class RenameCommand final : public UndoCommand<RenameCommand>
	{
	public:
		RenameCommand(std::string before, std::string after) : before(std::move(before)), after(std::move(after)) {}
		std::string before;
		std::string after;
	};

	class OtherCommand final : public UndoCommand<OtherCommand>
	{
	};

	// The stack's owner carries out the commands it recognises.
	struct Owner
	{
		std::string name = "new";
		int foreign = 0;

		void OnUndo(const BaseUndoCommand& command) { Apply(command, true); }
		void OnRedo(const BaseUndoCommand& command) { Apply(command, false); }
		void Apply(const BaseUndoCommand& command, bool undo)
		{
			if (command.GetType() != RenameCommand::GetStaticType())
			{
				++foreign;
				return;
			}
			const auto& rename = static_cast<const RenameCommand&>(command);
			name = undo ? rename.before : rename.after;
		}
	};
}

TEST(UndoCommandTest, OwnerCarriesOutDescribedCommandsThroughTheSignals)
{
	EXPECT_NE(RenameCommand::GetStaticType(), OtherCommand::GetStaticType());

	UndoHandler handler;
	Owner owner;
	handler.OnUndo().Bind(vl::core::bind<&Owner::OnUndo>(&owner));
	handler.OnRedo().Bind(vl::core::bind<&Owner::OnRedo>(&owner));

	owner.name = "first";
	handler.EmplaceCommand<RenameCommand>("new", "first");
	owner.name = "second";
	RenameCommand& added = handler.EmplaceCommand<RenameCommand>("first", "second");
	EXPECT_EQ(added.after, "second");
	handler.EmplaceCommand<OtherCommand>();

	handler.UndoLast();
	EXPECT_EQ(owner.foreign, 1);
	handler.UndoLast();
	EXPECT_EQ(owner.name, "first");
	handler.UndoLast();
	EXPECT_EQ(owner.name, "new");
	handler.RedoLast();
	handler.RedoLast();
	EXPECT_EQ(owner.name, "second");
}

TEST(UndoCommandTest, InlineCommandIsCalledWithTrueOnUndoAndFalseOnRedo)
{
	std::vector<bool> calls;
	UndoHandler handler;
	handler.AddCommand(makePointer<InlineUndoCommand>(
		Function<void(bool)>([&calls](bool undo) { calls.push_back(undo); }), InlineUndoCommand::Construct));
	handler.UndoLast();
	handler.RedoLast();
	EXPECT_EQ(calls, (std::vector<bool>{true, false}));
}
