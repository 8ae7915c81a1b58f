// A small unit of test commands compiled through the compilation context by a
// test driver: an entry taking an Int, a constant producer evaluated where
// its value is read, a command keeping it in a local and leaving the frame.
// The frame it yields passes the entry-frame verifier.

#include "CompilationContextTestSupport.h"

#include "engine/Event/Bytecode/BytecodeStreams.h"
#include "engine/Event/Bytecode/EntryFrameVerifier.h"
#include "engine/Event/Bytecode/IntermediateEntryFrame.h"
#include "engine/Event/Bytecode/Instructions.h"
#include "engine/Event/Runtime/RuntimeException.h"
#include "tests/engine/Event/Jit/JitProgramSupport.h"

#include <array>
#include <cstring>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vl::event::test
{
	namespace
	{
		void contextUnitFailingNative(const ExecutionState&) { throw std::runtime_error("native failed"); }
	}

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

		BytecodeGenerator& generator = unit.generator;
		const std::uint32_t space = unit.CompileFrame(entry);

		EXPECT_EQ(unit.Code(), (std::vector<std::string>{"AddSpace 40", "LoadWord %rbp+16", "PushIntConst 1", "AddInt", "StoreWord %rbp-4",
								   "InitString %rbp-40", "DestroyString %rbp-40", "Jump .L0", ".L0:", "Pop 40", "Return"}));
		generator.Fixup(BytecodeFixupStream());
		IntermediateBytecode code = std::move(generator).Generate();
		const IntermediateEntryFrame frame(u"OnTest", std::move(code.GetInstructions()), space, EntryFrameType(0), false, EntryFrameCallType(3), false);
		EntryFrameVerifyContext verify;
		verify.argumentSize = 4;
		EXPECT_NO_THROW(verifyEntryFrame(frame, verify));
	}

	TEST(CompilationContextUnitTest, CompiledUnitRunsAsGeneratedCode)
	{
		const core::TypeId intType(core::VariableType::Int);
		ContextUnit unit;
		CallbackEntry start([](CompilationContext& context) { context.CallEntryOutput(); });
		CallbackEntry product([](CompilationContext& context) {
			context.Generator().WritePushIntConst(6);
			context.Generator().WritePushIntConst(7);
			context.Generator().WriteMulInt();
		});
		// Stores its attribute plus one into the object's first word, through a call local, and leaves.
		CallbackEntry store([&](CompilationContext& context) {
			CallRecord call = context.BeginCall();
			CompilationContext body(context, call);
			const LocalLocation kept = body.AllocateLocal(intType, CompilationContext::LIFETIME_PATH, false);
			body.Generator().WritePushIntConst(-1);
			body.Generator().WriteStoreWord(TargetLocation(kept));
			body.MarkInitialized(kept);
			body.AccessAttribute(0);
			body.Generator().WritePushIntConst(1);
			body.Generator().WriteAddInt();
			const LocalLocation sum = body.AllocateLocal(intType, CompilationContext::LIFETIME_CALL, false);
			body.Generator().WriteStoreWord(TargetLocation(sum));
			body.MarkInitialized(sum);
			body.Generator().WriteLoadWord(TargetLocation(sum));
			body.Generator().WriteStoreWord(TargetLocation(ThisLocation{0}));
			body.ReleaseLocalList(call.vReleaseList, true);
			body.ExitFrame();
		});
		const RuntimeDeclaration productDeclaration({}, {queryReturn(intType)});
		const RuntimeDeclaration storeDeclaration({queryAttribute(intType)}, {}, 1);
		RuntimeCommand& multiply = unit.Add({}, {.entry = &product, .declaration = &productDeclaration}, true);
		RuntimeCommand& keeper = unit.Add({}, {.entry = &store,
			.declaration = &storeDeclaration,
			.vFullAttributeValues = {{}},
			.vReturnTargets = {{&multiply, 0}}});
		RuntimeCommand& entry = unit.Add({}, {.entry = &start, .vOutputTargets = {{&keeper, 0}}});
		CommandEvaluationRecord evaluation;
		evaluation.vReturnSlots.PushBack({0, SlotStateList::USED});
		unit.Record(keeper).mCommandStates[&multiply].pRecord = &evaluation;

		BytecodeGenerator& generator = unit.generator;
		unit.CompileFrame(entry);
		EXPECT_EQ(unit.state.GetRootFrame().GetLocals().size(), 1u) << "the path's local stays until the frame ends";

		JitProgram program;
		const IntermediateEntryFrame& frame = program.Add(u"OnRun", generator);
		program.Compile();
		std::array<std::uint8_t, 16> object{};
		char* const before = g_interpreter.GetPrimaryStack().GetPosition();
		EXPECT_FALSE(g_interpreter.Start(program.Entry(frame), 0.5f, object.data()));
		std::int32_t result = 0;
		std::memcpy(&result, object.data(), 4);
		EXPECT_EQ(result, 43);
		EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
	}

	TEST(CompilationContextUnitTest, ErrorOfANativeRunsItsCleanupRecord)
	{
		ContextUnit unit;
		const BaseInstruction* native = nullptr;
		ExceptionHandlingEntry* record = nullptr;
		const std::function<void()> finalizer = [&] {
			unit.generator.WritePushIntConst(77);
			unit.generator.WriteStoreWord(TargetLocation(ThisLocation{4}));
		};
		const sys::FunctionRef<void()> finalizerRef = finalizer;
		// Calls a native inside an output compiled with a finalizer.
		CallbackEntry calling([&](CompilationContext& context) {
			unit.state.PushFinalizer(FinalizerFrame{nullptr, &finalizerRef, 0});
			InstructionList call;
			call.PushBack(sys::Pointer<BaseInstruction>(new CallNativeInstruction(SymbolRegistry::NativeCallEntry{&contextUnitFailingNative, false, "Native"})));
			native = call[0].Get();
			context.Generator().AppendInstructions(std::move(call));
			record = &context.MakeFilledCleanupRecord(*native, 0);
			unit.state.PopFinalizer();
			context.Generator().WritePushIntConst(1);
			context.Generator().WriteStoreWord(TargetLocation(ThisLocation{0}));
		});
		RuntimeCommand& command = unit.Add({}, {.entry = &calling});
		unit.Context(command).CompileCommand(command);
		unit.generator.WriteReturn();
		ASSERT_NE(record, nullptr);
		EXPECT_EQ(compactCode(record->vInstructions), (std::vector<std::string>{"PushIntConst 77", "StoreWord (%exc)+4"}));

		// The handler frame made from the record: the locals' destruction, the finalizer code, then the unwind.
		JitProgram program;
		BytecodeGenerator handler;
		for (const SlotLocal& local : record->vLocals)
			local.type.WriteDestroyIfNeeded(handler, local.location);
		handler.AppendInstructions(std::move(record->vInstructions));
		handler.WriteStackUnwind(nullptr, false, false);
		const IntermediateEntryFrame& cleanup = program.Add(u"Cleanup", handler, 2);
		program.SetHandler(*native, cleanup);
		const IntermediateEntryFrame& frame = program.Add(u"CallsNative", unit.generator);
		program.Compile();

		std::array<std::uint8_t, 16> object{};
		std::string text;
		try
		{
			g_interpreter.Start(program.Entry(frame), 0.5f, object.data());
		}
		catch (const RuntimeException& error)
		{
			text = error.what();
		}
		EXPECT_EQ(text.substr(0, 13), "native failed") << text;
		std::int32_t marker = 0, after = 0;
		std::memcpy(&after, object.data(), 4);
		std::memcpy(&marker, object.data() + 4, 4);
		EXPECT_EQ(marker, 77);
		EXPECT_EQ(after, 0) << "nothing after the native ran";
	}
}
