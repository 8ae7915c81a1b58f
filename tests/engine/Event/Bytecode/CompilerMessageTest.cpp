#include "engine/Event/Bytecode/CompilerMessage.h"

#include "engine/Event/Binding/RuntimeCommand.h"

#include <gtest/gtest.h>

namespace vl::event
{
	TEST(CompilerMessageTest, NumbersAndTexts)
	{
		const CompilerMessage first = CompilerMessage::MakeError(CompileError::MissingAttributeConnection, u"x", nullptr, {}, 1, u"", false, 0);
		EXPECT_EQ(formatMessageNumber(first), u"E0001");
		const CompilerMessage last = CompilerMessage::MakeWarning(CompileWarning::ConstVariable, u"y", nullptr, {}, 1, u"", false, 0);
		EXPECT_EQ(formatMessageNumber(last), u"W0011");
		EXPECT_EQ(getCompileWarningTitle(static_cast<CompileWarning>(40)), sys::WStringView(u"Const variable"));

		// Without a node: no location suffix and no command.
		EXPECT_EQ(first.GetText(), sys::WStringView(u"Missing attribute connection: x"));
		EXPECT_EQ(first.GetCommandId(), 0xFFFFFFFFu);

		const RuntimeCommand add({}, u"Add", 7);
		const CompilerMessage mismatch = CompilerMessage::MakeError(CompileError::AttributeConnectionTypeMismatch, u"expected Int", &add,
			CompilerMessage::Pin{1, 2}, 0x1234, u"Update", false, 2);
		EXPECT_EQ(mismatch.GetText(), sys::WStringView(u"Attribute connection type mismatch: expected Int (at 2-slot 'input' for command 'Add' (7))"));
		EXPECT_EQ(mismatch.GetCommandId(), 7u);
		EXPECT_EQ(mismatch.GetPin(), (CompilerMessage::Pin{1, 2}));
		EXPECT_EQ(mismatch.GetNumber(), 4u);
		EXPECT_EQ(mismatch.GetAssetId(), 0x1234u);
		EXPECT_EQ(mismatch.GetOwnerName(), sys::WStringView(u"Update"));
		EXPECT_EQ(mismatch.GetUnitKind(), 2u);

		const RuntimeCommand branch({}, u"Branch", 12);
		EXPECT_EQ(CompilerMessage::MakeError(CompileError::InvalidPlacement, u"Bad node", &branch, {}, 0, u"", false, 0).GetText(),
			sys::WStringView(u"Invalid placement of node: Bad node (at 'Branch' (12))"));
	}

	TEST(CompilerMessageTest, PinsMoveToTheOwningContainer)
	{
		const RuntimeCommand source({}, u"Source", 3);
		RuntimeCommand inner({}, u"Inner", 21, 99);
		// Attribute 0 comes from a connection the container sees at its slot 4, attribute 1 from one it does not see.
		inner.SetLinks({.vReturnTargets = {{&source, 3, 4}, {&source, 5, 0xFF}}, .vOutputTargets = {{&source, 9}}});
		struct Case
		{
			CompilerMessage::Pin reported;
			CompilerMessage::Pin moved;
		};
		const CompilerMessage::Pin none{};
		const Case cases[] = {
			{{2, 0}, {2, 4}},
			{{2, 1}, none},
			{{2, 5}, none},
			{{1, 0}, {1, 9}},
			{{4, 0}, {4, 9}},
			{{0, 0}, none},
			{{3, 0}, none},
			{{5, 0}, none},
			{none, none},
		};
		for (const Case& c : cases)
		{
			const CompilerMessage message =
				CompilerMessage::MakeWarning(CompileWarning::UnusedNode, u"", &inner, c.reported, 0, u"Macro", true, 0);
			EXPECT_EQ(message.GetCommandId(), 99u);
			EXPECT_EQ(message.GetPin(), c.moved) << int(c.reported.kind) << " " << int(c.reported.index);
			EXPECT_TRUE(message.IsOwnerMacro());
		}
	}
}
