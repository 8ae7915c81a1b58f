// A small unit of test commands compiled through the compilation context by a
// test driver: an entry taking an Int, a constant producer evaluated where
// its value is read, a command keeping it in a local and leaving the frame.
// The frame it yields passes the entry-frame verifier.

#include "CompilationContextTestSupport.h"

#include "engine/Event/Bytecode/BytecodeStreams.h"
#include "engine/Event/Bytecode/EntryFrameVerifier.h"
#include "engine/Event/Bytecode/IntermediateEntryFrame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vl::event::test
{
	TEST(CompilationContextUnitTest, CompiledUnitPassesTheVerifier)
	{
		const core::TypeId intType(core::VariableType::Int), stringType(core::VariableType::String);
		ContextUnit unit;
		CallbackEntry entryNode([](CompilationContext& context) {
			context.DeclareEntryArguments(4, 16, false);
			context.CallEntryOutput();
		});
		CallbackEntry addOne([](CompilationContext& context) {
			CallRecord call = context.BeginCall();
			CompilationContext body(context, call);
			body.AccessAttribute(0);
			body.Generator().WritePushIntConst(1);
			body.Generator().WriteAddInt();
		});
		CallbackEntry keep([&](CompilationContext& context) {
			CallRecord call = context.BeginCall();
			CompilationContext body(context, call);
			body.AccessAttribute(0);
			const LocalLocation kept = body.AllocateLocal(intType, CompilationContext::LIFETIME_PATH, false);
			body.Generator().WriteStoreWord(TargetLocation(kept));
			body.MarkInitialized(kept);
			body.AllocateLocal(stringType, CompilationContext::LIFETIME_PATH, true);
			body.ReleaseLocalList(call.vReleaseList, true);
			body.ExitFrame();
		});

		const RuntimeDeclaration entryDeclaration({}, {queryReturn(intType)}, 0, 1);
		const RuntimeDeclaration addDeclaration({queryAttribute(intType)}, {queryReturn(intType)});
		const RuntimeDeclaration keepDeclaration({queryAttribute(intType)}, {}, 1);
		RuntimeCommand& entry = unit.Add({}, {.entry = &entryNode, .declaration = &entryDeclaration});
		RuntimeCommand& add = unit.Add({}, {.entry = &addOne,
			.declaration = &addDeclaration,
			.vFullAttributeValues = {{}},
			.vReturnTargets = {{&entry, 0}}}, true);
		RuntimeCommand& keeper = unit.Add({}, {.entry = &keep,
			.declaration = &keepDeclaration,
			.vFullAttributeValues = {{}},
			.vReturnTargets = {{&add, 0}}});
		entry.SetLinks({.id = 1, .entry = &entryNode, .declaration = &entryDeclaration, .fullDeclaration = &entryDeclaration,
			.vOutputTargets = {{&keeper, 0}}});
		CommandEvaluationRecord evaluation;
		evaluation.vReturnSlots.PushBack({0, SlotStateList::USED});
		unit.Record(keeper).mCommandStates[&add].pRecord = &evaluation;

		// The driver: the frame's space, the entry compiled in place, the shared exit.
		BytecodeGenerator& generator = unit.generator;
		std::uint32_t& space = generator.WriteAddSpacePlaceholder();
		unit.Context(entry).CompileCommand(entry);
		generator.PlaceLabel(std::move(unit.state.GetExitLabel()));
		space = unit.state.AlignFrameSize(0);
		generator.WritePop(static_cast<std::uint8_t>(space));
		generator.WriteReturn();

		EXPECT_EQ(unit.Code(), (std::vector<std::string>{"AddSpace 40", "LoadWord %rbp+16", "PushIntConst 1", "AddInt", "StoreWord %rbp-4",
								   "InitString %rbp-40", "DestroyString %rbp-40", "Jump .L0", ".L0:", "Pop 40", "Return"}));
		generator.Fixup(BytecodeFixupStream());
		IntermediateBytecode code = std::move(generator).Generate();
		const IntermediateEntryFrame frame(u"OnTest", std::move(code.GetInstructions()), space, EntryFrameType(0), false, EntryFrameCallType(3), false);
		EntryFrameVerifyContext verify;
		verify.argumentSize = 4;
		EXPECT_NO_THROW(verifyEntryFrame(frame, verify));
	}
}
