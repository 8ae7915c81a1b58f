// Programs compiled into machine code twice, as written and after the
// optimizer: the same results in the current object, from fewer
// instructions.

#include "engine/Event/Bytecode/BytecodeOptimizer.h"
#include "engine/Event/Bytecode/InstructionComposites.h"
#include "engine/Event/Compile/LocalVariableLifetimeRecord.h"
#include "tests/engine/Event/Jit/JitProgramSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace vl::event
{
	namespace
	{
		using test::JitProgram;

		using OptimizedObject = std::array<std::uint8_t, 64>;

		LocalLocation optimizedLocal(std::int32_t offset, std::uint16_t index) { return LocalLocation(offset, index, LocalLocation::FIXED); }
		TargetLocation optimizedMember(std::uint32_t offset) { return TargetLocation(ThisLocation{offset}); }

		// Locals: 0 an int at 4, 1 an int at 8.
		LocalVariableLifetimeRecord optimizedLocals()
		{
			LocalVariableLifetimeRecord record;
			record.vDeclarations.PushBack(LocalDeclaration{optimizedLocal(4, 0), LocalVariableType(core::TypeId(core::VariableType::Int))});
			record.vDeclarations.PushBack(LocalDeclaration{optimizedLocal(8, 1), LocalVariableType(core::TypeId(core::VariableType::Int))});
			return record;
		}

		// 3 * (0 + 1 + ... + 9) in a loop whose bound is folded, with a
		// reference increment and code behind the loop's jump that never runs.
		void writeCountedLoop(BytecodeGenerator& w)
		{
			const TargetLocation i(optimizedLocal(4, 0)), sum(optimizedLocal(8, 1));
			w.WriteAddSpace(8);
			w.WriteInitWord(TargetVariableLocation(optimizedLocal(4, 0)));
			w.WriteInitWord(TargetVariableLocation(optimizedLocal(8, 1)));
			const Label& loop = w.AddLabel(false);
			w.WriteLoadWord(i);
			w.WritePushIntConst(5);
			w.WritePushIntConst(5);
			w.WriteAddInt();
			w.WriteLessWord();
			sys::Pointer<Label> end = w.BeginWriteJumpIfNot();
			w.WriteLoadWord(sum);
			w.WriteLoadWord(i);
			w.WritePushIntConst(3);
			w.WriteMulInt();
			w.WriteAddInt();
			w.WriteStoreWord(sum);
			w.WriteLoadAsRef(i);
			w.WriteIncrementInt();
			w.WriteJump(loop);
			w.WritePushIntConst(99);
			w.WritePop(4);
			w.PlaceLabel(std::move(end));
			w.WriteLoadWord(sum);
			w.WriteStoreWord(optimizedMember(0));
			w.WritePop(8);
			w.WriteReturn();
		}

		// Branches on constants, a float remainder, stack traffic and a swap of two constants.
		void writeConstantBranches(BytecodeGenerator& w)
		{
			w.WritePushByteConst(1);
			w.WriteInvertBool();
			sys::Pointer<Label> other = w.BeginWriteJumpIf();
			w.WritePushIntConst(3);
			sys::Pointer<Label> end = w.BeginWriteJump();
			w.PlaceLabel(std::move(other));
			w.WritePushIntConst(4);
			w.PlaceLabel(std::move(end));
			w.WriteStoreWord(optimizedMember(0));
			w.WritePushFloatConst(7.5f);
			w.WritePushFloatConst(2.0f);
			w.WriteModFloat();
			w.WriteStoreWord(optimizedMember(4));
			w.WriteLoadDt();
			w.WritePop(4);
			w.WriteAddSpace(8);
			w.WritePop(8);
			w.WritePushIntConst(6);
			w.WritePushIntConst(20);
			w.WriteSwapWord();
			w.WriteSubInt();
			w.WriteStoreWord(optimizedMember(8));
			w.WriteReturn();
		}

		// A store read back at once, a decrement through a reference and a read through one.
		void writeForwardedLocals(BytecodeGenerator& w)
		{
			const TargetLocation a(optimizedLocal(4, 0)), counter(optimizedLocal(8, 1));
			w.WriteAddSpace(8);
			w.WritePushIntConst(20);
			w.WriteStoreWord(a);
			w.WriteLoadWord(a);
			w.WriteStoreWord(optimizedMember(0));
			w.WriteInitWord(TargetVariableLocation(optimizedLocal(8, 1)));
			w.WriteLoadAsRef(counter);
			w.WriteDecrementInt();
			w.WriteLoadAsRef(counter);
			w.WriteReadWord();
			w.WriteStoreWord(optimizedMember(4));
			w.WritePop(8);
			w.WriteReturn();
		}

		// Runs the program on a fresh object; the instruction count it ran from in `count`.
		OptimizedObject runOptimizedProgram(void (*write)(BytecodeGenerator&), bool optimize, std::uint32_t& count)
		{
			BytecodeGenerator writer;
			write(writer);
			if (optimize)
			{
				LocalVariableLifetimeRecord locals = optimizedLocals();
				writer.Optimize(u"OptimizedProgram", locals, nullptr, {});
			}
			count = writer.GetInstructions().Size();
			JitProgram program;
			const IntermediateEntryFrame& frame = program.Add(u"OptimizedProgram", writer);
			program.Compile();
			OptimizedObject object;
			object.fill(0xAB);
			char* const before = g_interpreter.GetPrimaryStack().GetPosition();
			EXPECT_FALSE(g_interpreter.Start(program.Entry(frame), 0.25f, object.data()));
			EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
			return object;
		}

		std::uint32_t optimizedWord(const OptimizedObject& object, std::uint32_t index)
		{
			std::uint32_t value;
			std::memcpy(&value, object.data() + index * 4, 4);
			return value;
		}
	}

	TEST(JitOptimizedProgram, SameResultsFromFewerInstructions)
	{
		float remainder = 1.5f;
		std::uint32_t remainderBits;
		std::memcpy(&remainderBits, &remainder, 4);
		struct Case
		{
			const char* what;
			void (*write)(BytecodeGenerator&);
			std::vector<std::uint32_t> words;
		};
		const std::vector<Case> cases = {
			{"counted loop", &writeCountedLoop, {135, 0xABABABAB}},
			{"branches on constants", &writeConstantBranches, {3, remainderBits, 14, 0xABABABAB}},
			{"forwarded locals", &writeForwardedLocals, {20, 0xFFFFFFFF, 0xABABABAB}},
		};
		for (const Case& c : cases)
		{
			std::uint32_t written = 0, optimized = 0;
			const OptimizedObject plain = runOptimizedProgram(c.write, false, written);
			const OptimizedObject rewritten = runOptimizedProgram(c.write, true, optimized);
			for (std::uint32_t index = 0; index < c.words.size(); ++index)
				EXPECT_EQ(optimizedWord(plain, index), c.words[index]) << c.what << " word " << index;
			EXPECT_EQ(plain, rewritten) << c.what;
			EXPECT_LT(optimized, written) << c.what;
		}
	}
}
