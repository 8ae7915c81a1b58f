#include "engine/Event/Bytecode/IntermediateEntryFrame.h"
#include "engine/Event/Bytecode/Label.h"
#include "engine/Event/Jit/JitEmitter.h"
#include "engine/Event/Jit/JitModule.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace vl::event::impl
{
	namespace
	{
		using R = JitRegister;

		class JitFramesTest : public ::testing::Test
		{
		protected:
			std::unique_ptr<JitModule> m_module = createJitModule();
			JitEmitter m_emitter{*m_module};

			std::string Code(std::uint32_t from, std::uint32_t to) const { return std::string(m_module->GetBlock()->GetData(from), to - from); }
			std::string FunctionCode(const JitFunctionRecord& record) const { return Code(record.start, record.start + record.size); }
			void Nops(std::uint32_t count)
			{
				for (std::uint32_t i = 0; i < count; ++i)
					m_emitter.Nop();
			}
			JitFunctionRecord& LastRecord() { return m_module->GetFunctions().Back(); }
			std::uint32_t LabelOffset(const Label* label) { return LastRecord().mLabels.at(label); }
		};
	}

	TEST_F(JitFramesTest, EmptyBodyGetsOnlyPrologueAndEpilogue)
	{
		m_emitter.BeginFunction(nullptr, 1, 0, 0, 0, 0, 0);
		m_emitter.EndFunction();
		const JitFunctionRecord& record = LastRecord();
		// sub rsp, 40; add rsp, 40; ret: no register pushed, RSP 16-byte aligned.
		EXPECT_EQ(FunctionCode(record), vl::test::bytesOf({0x48, 0x83, 0xec, 0x28, 0x48, 0x83, 0xc4, 0x28, 0xc3}));
		EXPECT_EQ(record.prologueSize, 4);
		EXPECT_EQ(record.entryAdjustment, 4);
		EXPECT_EQ(LabelOffset(record.exitLabel), record.start + 4);
	}

	TEST_F(JitFramesTest, FullFrameEntryIsTwelveBytes)
	{
		const IntermediateEntryFrame entry(u"Entry");
		m_emitter.BeginFunction(&entry, 1, 1, 0, 0, 0, 0);
		m_emitter.MovImmediate(7, R::EAX);
		m_emitter.EndFunction();
		const JitFunctionRecord& record = LastRecord();
		// An entry-frame function is preceded by an all-ones word.
		EXPECT_EQ(record.start, 8u);
		EXPECT_EQ(Code(0, 8), std::string(8, '\xff'));
		// push r13; push r12; push rbx; sub rsp, 64; mov rbx, rdi | body | epilogue | landing pad: mov rdi, rbx;
		// mov rsi, rax; call [address table] (unresolved until finishing); jmp rax.
		EXPECT_EQ(FunctionCode(record), vl::test::bytesOf({0x41, 0x55, 0x41, 0x54, 0x53, 0x48, 0x83, 0xec, 0x40, 0x48, 0x89, 0xfb, 0xb8, 0x07,
														0x00, 0x00, 0x00, 0x48, 0x83, 0xc4, 0x40, 0x5b, 0x41, 0x5c, 0x41, 0x5d, 0xc3,
														0x48, 0x89, 0xdf, 0x48, 0x89, 0xc6, 0xff, 0x15, 0xff, 0xff, 0xff, 0xff, 0xff, 0xe0}));
		EXPECT_EQ(LabelOffset(record.landingPad), record.start + 27);
		EXPECT_EQ(record.prologueSize, 9);
		EXPECT_EQ(record.entryAdjustment, 12);
	}

	TEST_F(JitFramesTest, PlainFunctionRunsOnTheCallersState)
	{
		// Return kind 0 with flags a, c and d clear: the body reads the state,
		// yet RBX is neither saved nor loaded; the landing pad behind the
		// epilogue uses the caller's.
		m_emitter.BeginFunction(nullptr, 0, 0, 1, 0, 0, 0);
		m_emitter.NoteExecutionState();
		m_emitter.Mov(R::RBX, R::RSI);
		m_emitter.EndFunction();
		EXPECT_EQ(FunctionCode(LastRecord()), vl::test::bytesOf({0x48, 0x83, 0xec, 0x28, 0x48, 0x89, 0xde, 0x48, 0x83, 0xc4, 0x28, 0xc3, 0x48, 0x89,
																 0xdf, 0x48, 0x89, 0xc6, 0xff, 0x15, 0xff, 0xff, 0xff, 0xff, 0xff, 0xe0}));
		EXPECT_EQ(LastRecord().layout.rbx, 0);

		// With return kind 1 the same body saves and loads it.
		m_emitter.BeginFunction(nullptr, 1, 0, 1, 0, 0, 0);
		m_emitter.NoteExecutionState();
		m_emitter.Mov(R::RBX, R::RSI);
		m_emitter.EndFunction();
		EXPECT_EQ(FunctionCode(LastRecord()).substr(0, 8), vl::test::bytesOf({0x53, 0x48, 0x83, 0xec, 0x20, 0x48, 0x89, 0xfb}));
		EXPECT_EQ(LastRecord().entryAdjustment, 8);
	}

	TEST_F(JitFramesTest, FramelessFunctionHasNoPrologueOrEpilogue)
	{
		m_emitter.BeginFunction(nullptr, 1, 1, 0, 0, 0, 1);
		m_emitter.JumpToOperand(R::RAX);
		m_emitter.EndFunction();
		EXPECT_EQ(FunctionCode(LastRecord()), vl::test::bytesOf({0xff, 0xe0}));
		EXPECT_EQ(LastRecord().prologueSize, 0);
	}

	struct JumpCase
	{
		const char* name;
		bool conditional;
		std::uint32_t distance;
		// Opcode bytes and displacement width after relaxation.
		std::string opcode;
		std::uint8_t width;
	};

	class JitJumpTest : public JitFramesTest, public ::testing::WithParamInterface<JumpCase>
	{
	};

	TEST_P(JitJumpTest, ForwardJumpWidensOnlyWhenOutOfReach)
	{
		const JumpCase& jump = GetParam();
		m_emitter.BeginFunction(nullptr, 1, 0, 0, 0, 0, 1);
		Label* target = m_emitter.NewLabel(0);
		if (jump.conditional)
			m_emitter.JumpIf(target, JitCondition::Less);
		else
			m_emitter.Jump(target);
		Nops(jump.distance);
		m_emitter.RecordHandlerRange(0, nullptr);
		m_emitter.BindLabel(target);
		m_emitter.EndFunction();

		const JitFunctionRecord& record = LastRecord();
		const std::uint32_t growth = static_cast<std::uint32_t>(jump.opcode.size()) + jump.width - 2;
		EXPECT_EQ(Code(0, static_cast<std::uint32_t>(jump.opcode.size())), jump.opcode);
		EXPECT_EQ(record.size, 2 + jump.distance + growth);
		ASSERT_EQ(record.vJumps.Size(), 1u);
		EXPECT_EQ(record.vJumps[0].width, jump.width);
		EXPECT_EQ(record.vJumps[0].displacement, static_cast<std::int32_t>(jump.distance));
		// Everything recorded behind the jump moved with the code.
		EXPECT_EQ(LabelOffset(target), 2 + jump.distance + growth);
		EXPECT_EQ(record.vHandlerRanges[0].end, 2 + jump.distance + growth);
		// The nops follow the widened jump intact.
		EXPECT_EQ(Code(record.vJumps[0].offset + jump.width, LabelOffset(target)), std::string(jump.distance, '\x90'));
	}

	INSTANTIATE_TEST_SUITE_P(Distances, JitJumpTest,
							 ::testing::Values(JumpCase{"jmp127", false, 127, vl::test::bytesOf({0xeb}), 1},
											   JumpCase{"jmp128", false, 128, vl::test::bytesOf({0xe9}), 4},
											   JumpCase{"jl127", true, 127, vl::test::bytesOf({0x7c}), 1},
											   JumpCase{"jl128", true, 128, vl::test::bytesOf({0x0f, 0x8c}), 4}),
							 [](const ::testing::TestParamInfo<JumpCase>& info) { return std::string(info.param.name); });

	TEST_F(JitFramesTest, WideningOneJumpCanPushAnotherOutOfReach)
	{
		m_emitter.BeginFunction(nullptr, 1, 0, 0, 0, 0, 1);
		Label* near = m_emitter.NewLabel(0);
		Label* far = m_emitter.NewLabel(0);
		m_emitter.Jump(near);
		Nops(100);
		m_emitter.Jump(far);
		Nops(25);
		// 127 bytes from the first jump: in reach until the second one widens.
		m_emitter.BindLabel(near);
		Nops(200);
		m_emitter.BindLabel(far);
		m_emitter.EndFunction();

		const JitFunctionRecord& record = LastRecord();
		ASSERT_EQ(record.vJumps.Size(), 2u);
		EXPECT_EQ(record.vJumps[0].width, 4);
		EXPECT_EQ(record.vJumps[1].width, 4);
		EXPECT_EQ(Code(0, 1), vl::test::bytesOf({0xe9}));
		for (const JitJump& jump : record.vJumps)
			EXPECT_EQ(jump.offset + 4 + jump.displacement, LabelOffset(jump.label));
		EXPECT_EQ(LabelOffset(near), 5 + 100 + 5 + 25u);
	}

	TEST_F(JitFramesTest, WidenedBackwardJumpStillReachesItsTarget)
	{
		m_emitter.BeginFunction(nullptr, 1, 0, 0, 0, 0, 1);
		Nops(3);
		Label* loop = m_emitter.NewLabel(0);
		m_emitter.BindLabel(loop);
		Nops(200);
		m_emitter.JumpIf(loop, JitCondition::NotEqual);
		m_emitter.EndFunction();

		const JitJump& jump = LastRecord().vJumps[0];
		EXPECT_EQ(jump.width, 4);
		EXPECT_EQ(Code(203, 205), vl::test::bytesOf({0x0f, 0x85}));
		EXPECT_EQ(static_cast<std::int64_t>(jump.offset) + 4 + jump.displacement, 3);
		EXPECT_EQ(jump.displacement, -206);
	}

	TEST_F(JitFramesTest, ConditionalJumpToResumeLabelLandsBehindTheRecord)
	{
		m_emitter.BeginFunction(nullptr, 1, 0, 0, 0, 0, 1);
		Label* resume = m_emitter.NewLabel(1);
		Label* plain = m_emitter.NewLabel(0);
		m_emitter.JumpIf(resume, JitCondition::Equal);
		m_emitter.JumpIf(plain, JitCondition::Equal);
		m_emitter.BindLabel(resume);
		m_emitter.BindLabel(plain);
		m_emitter.PlaceResumeRecord(nullptr);
		m_emitter.EndFunction();
		EXPECT_EQ(LastRecord().vJumps[0].displacement, 2 + 16);
		EXPECT_EQ(LastRecord().vJumps[1].displacement, 0);
	}

	TEST_F(JitFramesTest, LabelBoundTwiceKeepsItsFirstPosition)
	{
		m_emitter.BeginFunction(nullptr, 1, 0, 0, 0, 0, 1);
		Label* label = m_emitter.NewLabel(0);
		m_emitter.BindLabel(label);
		Nops(5);
		m_emitter.BindLabel(label);
		EXPECT_EQ(LabelOffset(label), 0u);
	}

	TEST_F(JitFramesTest, JumpToUnboundLabelFailsTheFunction)
	{
		m_emitter.BeginFunction(nullptr, 1, 0, 0, 0, 0, 0);
		m_emitter.Jump(m_emitter.NewLabel(0));
		try
		{
			m_emitter.EndFunction();
			FAIL() << "no error";
		}
		catch (const std::out_of_range& error)
		{
			EXPECT_STREQ(error.what(), "invalid unordered_map<K, T> key");
		}
	}

	TEST_F(JitFramesTest, ReentryStubFollowsTheEpilogueWithItsOwnPrologue)
	{
		m_emitter.BeginFunction(nullptr, 1, 1, 0, 0, 0, 0);
		Label* continuation = m_emitter.NewLabel(0);
		m_emitter.AddDeferredStub(continuation, nullptr, R::RSI);
		m_emitter.BindLabel(continuation);
		m_emitter.EndFunction();

		const JitFunctionRecord& record = LastRecord();
		ASSERT_EQ(record.vStubs.Size(), 1u);
		const std::uint32_t stub = LabelOffset(record.vStubs[0].first);
		const std::uint32_t epilogueEnd = LabelOffset(record.epilogueEnd);
		// Resume record (frame word, all-ones word) between the epilogue and the stub.
		EXPECT_EQ(Code(epilogueEnd, epilogueEnd + 8), std::string(8, '\0'));
		EXPECT_EQ(Code(epilogueEnd + 8, epilogueEnd + 16), std::string(8, '\xff'));
		EXPECT_EQ(stub, epilogueEnd + 16);
		// The stub builds the full frame, loads the state and jumps back to the continuation.
		EXPECT_EQ(Code(stub, stub + 12), Code(record.start, record.start + 12));
		const JitJump& back = record.vJumps.Back();
		EXPECT_EQ(back.offset + back.width + back.displacement, LabelOffset(continuation));
		// The stub's address is loaded by a movabs rsi that finishing patches.
		ASSERT_EQ(record.vLabelAddresses.Size(), 1u);
		EXPECT_EQ(record.vLabelAddresses[0].label, record.vStubs[0].first);
		EXPECT_EQ(Code(record.vLabelAddresses[0].offset - 2, record.vLabelAddresses[0].offset), vl::test::bytesOf({0x48, 0xbe}));
	}
}
