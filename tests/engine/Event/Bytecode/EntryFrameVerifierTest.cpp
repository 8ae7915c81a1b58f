// The check of entry frames from block data: compiler-shaped frames pass
// with their greatest stack depth; broken jumps, depths and indices are
// refused with the frame's name and the reason.

#include "GeneratorTestSupport.h"

#include "engine/Event/Bytecode/BytecodeStream.h"
#include "engine/Event/Bytecode/EntryFrameVerifier.h"
#include "engine/Event/Bytecode/IntermediateEntryFrame.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>

namespace vl::event
{
	namespace
	{
		using VerifierWrite = std::function<void(BytecodeGenerator&)>;

		IntermediateEntryFrame verifierFrame(const char16_t* name, std::uint32_t locals, const VerifierWrite& write)
		{
			BytecodeGenerator generator;
			write(generator);
			generator.Fixup(BytecodeFixupStream());
			IntermediateBytecode code = std::move(generator).Generate();
			return IntermediateEntryFrame(name, std::move(code.GetInstructions()), locals, EntryFrameType(0), false, EntryFrameCallType(3), true);
		}

		// A callable as block data describes it: with its argument and result sizes.
		std::unique_ptr<CallableAddress> verifierSizedCallable(const char* name, std::uint32_t arguments, std::uint32_t results)
		{
			std::ostringstream out;
			file::OutFileStream stream(out, false);
			BytecodeSerializeStream serialize(stream, false);
			stream.WriteString(name);
			stream.WriteUInt(arguments);
			stream.WriteUInt(results);
			stream.WriteByte(CallableAddress::NO_SLOT);
			stream.WriteByte(0);
			serialize.Finish();
			const std::string bytes = out.str();
			file::InFileStream in(sys::StringView(bytes.data(), bytes.size()), false);
			BytecodeDeserializeStream deserialize(in);
			return std::make_unique<CallableAddress>(deserialize);
		}

		struct VerifierSymbols
		{
			VerifierSymbols()
			{
				SymbolRegistry::RegisterOrAccessNativeCall("VerifierNative", &vl::test::testNative);
				SymbolRegistry::SetNativeCallStackEffect("VerifierNative", 8, 4);
				SymbolRegistry::RegisterOrAccessNativeCall("VerifierNativeUnknown", &vl::test::testNative);
			}
			vl::test::TestSymbols symbols;
			std::unique_ptr<CallableAddress> callee = verifierSizedCallable("VerifierCallee", 8, 4);
		};

		struct VerifierCase
		{
			const char* what;
			std::uint32_t locals;
			VerifierWrite write;
			// Empty: accepted with this greatest depth.
			const char* reason;
			std::uint32_t depth = 0;
		};

		const LocalLocation verifierLocal(std::int32_t offset)
		{
			return LocalLocation(offset, 0, LocalLocation::FIXED);
		}
	}

	TEST(EntryFrameVerifier, AcceptsCompilerShapedFramesAndRefusesBrokenOnes)
	{
		const VerifierSymbols symbols;
		// The callee reads its 8 bytes of arguments and writes its result above the header.
		const IntermediateEntryFrame callee = verifierFrame(u"Callee", 0,
															[](BytecodeGenerator& g)
															{
																g.WriteLoadWord(TargetLocation(verifierLocal(-16)));
																g.WriteStoreWord(TargetLocation(verifierLocal(-24)));
																g.WriteReturn();
															});
		const IntermediateEntryFrame badCallee = verifierFrame(u"BadCallee", 0,
															   [](BytecodeGenerator& g)
															   {
																   g.WriteLoadWord(TargetLocation(verifierLocal(-28)));
																   g.WritePop(4);
																   g.WriteReturn();
															   });
		const IntermediateEntryFrame* calleeFrame = &callee;
		const Label* foreign = nullptr;
		const IntermediateEntryFrame other = verifierFrame(u"Other", 0,
														   [&](BytecodeGenerator& g)
														   {
															   foreign = &g.AddLabel(false);
															   g.WriteReturn();
														   });
		const sys::Pointer<Label> unplaced(new Label());

		const VerifierCase cases[] = {
			{"counted loop over a local", 8,
			 [](BytecodeGenerator& g)
			 {
				 g.WriteInitWord(TargetVariableLocation(verifierLocal(8)));
				 const Label& loop = g.AddLabel(false);
				 g.WriteLoadWord(TargetLocation(verifierLocal(8)));
				 g.WritePushIntConst(10);
				 g.WriteLessWord();
				 sys::Pointer<Label> end = g.BeginWriteJumpIfNot();
				 g.WriteIncrementLocalInt(verifierLocal(8));
				 g.WriteJump(loop);
				 g.PlaceLabel(std::move(end));
				 g.WriteReturn();
			 },
			 nullptr, 8},
			{"locals reserved and popped, a native and a functor", 12,
			 [](BytecodeGenerator& g)
			 {
				 g.WriteAddSpace(12);
				 g.WritePushDwordConst(1);
				 g.WriteCallNative("VerifierNative");
				 g.WriteCallFunctor(sys::Pointer<IFunctorEntry>(new vl::test::TestFunctor(1, 5)), "InstrFunctor");
				 g.WriteStoreWord(TargetLocation(verifierLocal(4)));
				 g.WritePop(12);
				 g.WriteReturn();
			 },
			 nullptr, 20},
			{"direct call with arguments and result space", 0,
			 [&](BytecodeGenerator& g)
			 {
				 g.WriteAddSpace(4);
				 g.WritePushIntConst(1);
				 g.WritePushIntConst(2);
				 g.WriteCall(*symbols.callee, CallType::Script);
				 g.WritePop8();
				 g.WritePop(4);
				 g.WriteReturn();
			 },
			 nullptr, 12},
			{"waits in a yield frame", 0,
			 [](BytecodeGenerator& g)
			 {
				 g.WriteBeginYieldFrame(63, 8);
				 sys::Pointer<Label> resume = g.AddFutureLabel(true);
				 const Label& resumeLabel = *resume;
				 g.WriteYield(resumeLabel);
				 g.PlaceLabel(std::move(resume));
				 g.WriteIsEntryActive(3, true);
				 sys::Pointer<Label> skip = g.BeginWriteJumpIf();
				 g.WriteInterruptEntry(3, true);
				 g.PlaceLabel(std::move(skip));
				 g.WriteReturn();
			 },
			 nullptr, 4},
			{"multiplex with two branches", 72,
			 [](BytecodeGenerator& g)
			 {
				 g.WriteInitMultiplex(verifierLocal(72));
				 sys::Pointer<Label> exit = g.AddFutureLabel(false);
				 sys::Pointer<Label> first = g.AddFutureLabel(false);
				 sys::Pointer<Label> second = g.AddFutureLabel(false);
				 BytecodeGenerator::LabelList& branches = g.WriteBeginMultiplex(verifierLocal(72), *exit);
				 branches.PushBack(first.Get());
				 branches.PushBack(second.Get());
				 g.PlaceLabel(std::move(first));
				 g.WritePushIntConst(1);
				 g.WriteEndMultiplex();
				 g.PlaceLabel(std::move(second));
				 g.WriteEndMultiplex();
				 g.PlaceLabel(std::move(exit));
				 g.WriteDestroyMultiplex(verifierLocal(72));
				 g.WriteReturn();
			 },
			 nullptr, 4},
			{"jump table behind a range check", 0,
			 [](BytecodeGenerator& g)
			 {
				 g.WritePushIntConst(1);
				 g.WriteInspectInRange(2);
				 BytecodeGenerator::LabelList& targets = g.BeginWriteJumpTable();
				 sys::Pointer<Label> a = g.AddFutureLabel(false);
				 sys::Pointer<Label> b = g.AddFutureLabel(false);
				 targets.PushBack(a.Get());
				 targets.PushBack(b.Get());
				 g.PlaceLabel(std::move(a));
				 g.WritePushIntConst(7);
				 g.WritePop(4);
				 g.PlaceLabel(std::move(b));
				 g.WriteReturn();
			 },
			 nullptr, 4},
			{"range check wider than its table", 0,
			 [](BytecodeGenerator& g)
			 {
				 g.WritePushIntConst(0);
				 g.WriteInspectInRange(3);
				 BytecodeGenerator::LabelList& targets = g.BeginWriteJumpTable();
				 sys::Pointer<Label> a = g.AddFutureLabel(false);
				 targets.PushBack(a.Get());
				 targets.PushBack(a.Get());
				 g.PlaceLabel(std::move(a));
				 g.WriteReturn();
			 },
			 "instruction 2 (JumpTable): range check admits 3 entries of a table of 2"},
			{"constant index outside a table", 0,
			 [](BytecodeGenerator& g)
			 {
				 g.WritePushIntConst(2);
				 g.WriteLoadTableInt(sys::Vector<std::int32_t, std::uint8_t>{5, 6});
				 g.WritePop(4);
				 g.WriteReturn();
			 },
			 "instruction 1 (LoadTableInt): index 2 outside a table of 2"},
			{"jump to another frame's label", 0,
			 [&](BytecodeGenerator& g)
			 {
				 g.WriteJump(*foreign);
				 g.WriteReturn();
			 },
			 "instruction 0 (Jump): jump to a label that is not placed in this frame"},
			{"label never placed", 0,
			 [&](BytecodeGenerator& g)
			 {
				 g.WriteJump(*unplaced);
				 g.WriteReturn();
			 },
			 "instruction 0 (Jump): jump to a label that is not placed in this frame"},
			{"two depths meet", 0,
			 [](BytecodeGenerator& g)
			 {
				 g.WritePushIntConst(1);
				 sys::Pointer<Label> join = g.BeginWriteJumpIf();
				 g.WritePushIntConst(2);
				 g.PlaceLabel(std::move(join));
				 g.WriteReturn();
			 },
			 "instruction 3 (label): stack depths 0 and 4 meet here"},
			{"pop past the frame", 0,
			 [](BytecodeGenerator& g)
			 {
				 g.WritePushIntConst(1);
				 g.WritePop8();
				 g.WriteReturn();
			 },
			 "instruction 1 (Pop): pops 8 bytes with 4 on the stack of the frame"},
			{"return with values left", 0,
			 [](BytecodeGenerator& g)
			 {
				 g.WritePushIntConst(1);
				 g.WriteReturn();
			 },
			 "instruction 1 (Return): returns with 4 bytes on the stack of the frame"},
			{"runs off the end", 0, [](BytecodeGenerator& g) { g.WriteNoOp(); },
			 "instruction 0 (NoOp): control runs off the end of the frame"},
			{"local beyond the locals", 8,
			 [](BytecodeGenerator& g)
			 {
				 g.WriteLoadWord(TargetLocation(verifierLocal(12)));
				 g.WritePop(4);
				 g.WriteReturn();
			 },
			 "instruction 0 (LoadWord): local at offset 12 outside the 8 bytes of locals"},
			{"local wider than the locals", 8,
			 [](BytecodeGenerator& g)
			 {
				 g.WriteInitQword(TargetVariableLocation(verifierLocal(8)));
				 g.WriteReturn();
			 },
			 "instruction 0 (InitQword): local at offset 8 outside the 8 bytes of locals"},
			{"entry slot 64", 0,
			 [](BytecodeGenerator& g)
			 {
				 g.WriteIsEntryActive(64, true);
				 g.WritePop(4);
				 g.WriteReturn();
			 },
			 "instruction 0 (IsEntryActive): entry slot 64 of an object (slots 0 to 63)"},
			{"native of unknown effect", 0,
			 [](BytecodeGenerator& g)
			 {
				 g.WriteCallNative("VerifierNativeUnknown");
				 g.WriteReturn();
			 },
			 "instruction 0 (CallNative): native 'VerifierNativeUnknown' has no known stack effect"},
			{"direct call without its arguments", 0,
			 [&](BytecodeGenerator& g)
			 {
				 g.WritePushIntConst(1);
				 g.WriteCall(*symbols.callee, CallType::Script);
				 g.WritePop(4);
				 g.WriteReturn();
			 },
			 "instruction 1 (Call): pops 12 bytes with 4 on the stack of the frame"},
			{"virtual slot outside the table", 0,
			 [](BytecodeGenerator& g)
			 {
				 g.WriteCallVirtual(4, false);
				 g.WriteReturn();
			 },
			 "instruction 0 (CallVirtual): virtual slot 4 outside the class's 4 slots"},
		};

		EntryFrameVerifyContext context;
		context.virtualSlotCount = 4;
		const auto findCallee = [&](const CallableAddress& callable) { return &callable == symbols.callee.get() ? calleeFrame : nullptr; };
		context.findCallee = findCallee;
		for (const VerifierCase& c : cases)
		{
			const IntermediateEntryFrame frame = verifierFrame(u"Game.Player::Update", c.locals, c.write);
			if (!c.reason)
			{
				EXPECT_EQ(verifyEntryFrame(frame, context), c.depth) << c.what;
				continue;
			}
			try
			{
				verifyEntryFrame(frame, context);
				ADD_FAILURE() << c.what << ": accepted";
			}
			catch (const EntryFrameRefused& refused)
			{
				EXPECT_EQ(refused.GetReason(), c.reason) << c.what;
				EXPECT_EQ(std::string(refused.what()), std::string("Entry frame 'Game.Player::Update' refused: ") + c.reason);
			}
		}

		// The callee of a direct call is checked as a frame of its own, with
		// the callable's argument and result bytes above its header.
		calleeFrame = &badCallee;
		const IntermediateEntryFrame caller = verifierFrame(u"Caller", 0, cases[2].write);
		try
		{
			verifyEntryFrame(caller, context);
			ADD_FAILURE() << "callee accepted";
		}
		catch (const EntryFrameRefused& refused)
		{
			EXPECT_EQ(refused.GetFrameName(), "BadCallee");
			EXPECT_EQ(refused.GetReason(), "instruction 0 (LoadWord): local at offset -28 beyond the frame header and 12 bytes of arguments");
		}

		const IntermediateEntryFrame empty(u"Empty", {}, 0, EntryFrameType(0), false, EntryFrameCallType(1), false);
		EXPECT_THROW(verifyEntryFrame(empty), EntryFrameRefused);
	}
}
