#include "tests/engine/Event/Compile/CompileContextTestSupport.h"
#include "tests/engine/Event/Model/ClassTestSupport.h"

#include "engine/Event/Binding/CompilerMessageSink.h"
#include "engine/Event/Binding/ValidityContext.h"
#include "engine/Event/Compile/CompilationErrorContext.h"
#include "engine/Event/Compile/UnitRecord.h"
#include "engine/Event/Jit/IntrinsicChecks.h"
#include "engine/Event/Model/Method.h"
#include "engine/Event/Model/UnitContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vl::event::test
{
	namespace
	{
		void collectBlockWarning(void* user, const CompilerMessage& message) { static_cast<std::vector<CompilerMessage>*>(user)->push_back(message); }

		// A loop node "ForLoop": output 0 its body, output 1 what follows.
		struct BlockNodeUnit
		{
			BlockNodeUnit(bool bodyConnected, bool nextConnected, bool bodyExits)
			{
				loop.SetLinks({.id = 40, .entry = &entry, .declaration = &declaration, .fullDeclaration = &declaration,
					.vOutputTargets = {{bodyConnected ? &body : nullptr, 0}, {nextConnected ? &next : nullptr, 0}}});
				record.mAnalysis[&loop].vOutputStates = {static_cast<std::uint16_t>(bodyExits ? CommandAnalysis::LEFT_FRAME : 0), 0};
				record.messages.SetCallback(&received, &collectBlockWarning);
			}

			QueryClass world;
			StorageQueryEntry entry;
			const RuntimeDeclaration declaration{{}, {}};
			RuntimeCommand body{{}, u"Body", 41};
			RuntimeCommand next{{}, u"Next", 42};
			RuntimeCommand loop{{}, u"ForLoop", 40};
			UnitRecord record{world.instance, world.mainUnit, nullptr, nullptr, CompilerMessageContext::ForUnit(world.instance, false)};
			std::vector<CompilerMessage> received;
		};

		std::u16string blockWarningText(CompileWarning warning, std::uint8_t slot, const std::u16string& detail)
		{
			return sys::format(u"{}: {} (at {}-slot 'output' for command 'ForLoop' (40))", getCompileWarningTitle(warning), detail, slot);
		}
	}

	TEST(IntrinsicChecksTest, BlockBodyWarningsByModeAndConnection)
	{
		const std::u16string noBody = blockWarningText(CompileWarning::SuperflousNode, 0, u"ForLoop has no body.");
		const std::u16string never = blockWarningText(CompileWarning::SuperflousNode, 0, u"ForLoops body is never executed.");
		const std::u16string unreachable = blockWarningText(CompileWarning::UnreachableNode, 1,
			u"Unreachable code after 'ForLoop'-block at slot '1': The nodes main-block always exits the current frame before ending.");
		struct Row
		{
			const char* what;
			std::uint8_t mode;
			bool bodyConnected;
			bool nextConnected;
			bool bodyExits;
			std::vector<std::u16string> warnings;
		};
		const Row rows[] = {
			{"no body, mode unknown", 0, false, true, false, {noBody}},
			{"no body, runs at least once", 1, false, true, true, {noBody}},
			{"no body, never runs", 2, false, true, false, {noBody}},
			// An ascending loop from 5 to 3 never runs its body; from 5 to 5 it runs once.
			{"never runs", 2, true, true, false, {never}},
			{"never runs, any mode above", 7, true, false, false, {never}},
			{"runs once, body goes on", 1, true, true, false, {}},
			{"runs once, body always leaves, next connected", 1, true, true, true, {unreachable}},
			{"runs once, body always leaves, nothing next", 1, true, false, true, {}},
			{"unknown count, body always leaves", 0, true, true, true, {}},
		};
		for (const Row& row : rows)
		{
			SCOPED_TRACE(row.what);
			BlockNodeUnit unit(row.bodyConnected, row.nextConnected, row.bodyExits);
			const impl::BaseCommandState state;
			const CompilationErrorContext context(unit.loop, unit.record, state);
			impl::checkBlockBodyErrors(context, row.mode);
			std::vector<std::u16string> texts;
			for (const CompilerMessage& message : unit.received)
			{
				texts.push_back(message.GetText().ToString());
				EXPECT_FALSE(message.IsError());
			}
			EXPECT_EQ(texts, row.warnings);
			EXPECT_FALSE(unit.record.messages.HasErrors());
		}
	}

	namespace
	{
		class IntrinsicPlacementTest : public ClassWorld
		{
		};
	}

	TEST_F(IntrinsicPlacementTest, ConstUnitsTakeOnlyConstIntrinsicsAndStaticUnitsTakeAll)
	{
		Instance& owner = MakeClass(u"IntrinsicPlacement");
		Method& look = owner.AddMethod(u"Look", true, MethodType::Default);
		const UnitContext inConst(look);
		const UnitContext statics(owner, true);
		const UnitContext main(owner, false);
		EXPECT_FALSE(impl::canAddIntrinsic(inConst, false));
		EXPECT_TRUE(impl::canAddIntrinsic(inConst, true));
		EXPECT_TRUE(impl::canAddIntrinsic(statics, false));
		EXPECT_TRUE(impl::canAddIntrinsic(statics, true));
		EXPECT_TRUE(impl::canAddIntrinsic(main, false));

		QueryClass world;
		CompilerMessageSink messages(CompilerMessageContext::ForClass(world.instance));
		const RuntimeCommand node{{}, u"Intrinsic", 9};
		for (const bool isConst : {false, true})
		{
			ValidityContext constUnit(messages, world.instance, nullptr, nullptr, node, true, true);
			impl::checkIsValidAtIntrinsic(constUnit, isConst);
			EXPECT_EQ(constUnit.HasFailed(), !isConst);
			ValidityContext staticUnit(messages, world.instance, nullptr, nullptr, node, true, false);
			impl::checkIsValidAtIntrinsic(staticUnit, isConst);
			EXPECT_FALSE(staticUnit.HasFailed());
		}
		EXPECT_TRUE(messages.HasErrors());
	}
}
