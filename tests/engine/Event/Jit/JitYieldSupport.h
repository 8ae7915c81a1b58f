#pragma once
// Programs that wait across ticks: an object whose frames sit where
// generated code looks for them, and natives that record what a program
// did (a marker with the delta time of that moment) and use up time.

#include "engine/Event/Bytecode/Instructions.h"
#include "engine/Event/Bytecode/Location.h"
#include "engine/Event/Runtime/YieldState.h"
#include "tests/engine/Event/Jit/JitProgramSupport.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vl::event::test
{
	// Frames at byte 16, as in script objects; words behind them.
	struct WaitingObject
	{
		char header[16] = {};
		YieldStateStorage frames{4};
		std::uint32_t words[8] = {};
	};
	inline constexpr std::uint32_t WaitingWords = offsetof(WaitingObject, words);

	struct WaitMark
	{
		std::int32_t marker;
		float dt;
		friend bool operator==(const WaitMark&, const WaitMark&) = default;
	};

	inline std::vector<WaitMark>& waitMarks()
	{
		static std::vector<WaitMark> marks;
		return marks;
	}

	// Pops an Int marker and records it with the state's delta time.
	inline void recordWaitMark(const ExecutionState& state)
	{
		const std::int32_t marker = state.pStack->Pop<std::int32_t>();
		waitMarks().push_back({marker, state.dt});
	}

	// Pops a Float and takes it from the state's delta time.
	inline void useUpTime(const ExecutionState& state)
	{
		const_cast<ExecutionState&>(state).dt -= state.pStack->Pop<float>();
	}

	inline void appendWaitNative(BytecodeGenerator& writer, NativeCallFunction function)
	{
		InstructionList list;
		list.PushBack(sys::Pointer<BaseInstruction>(new CallNativeInstruction(SymbolRegistry::NativeCallEntry{function, false, "WaitNative"})));
		writer.AppendInstructions(std::move(list));
	}

	inline void writeMark(BytecodeGenerator& writer, std::int32_t marker)
	{
		writer.WritePushIntConst(marker);
		appendWaitNative(writer, &recordWaitMark);
	}

	inline void writeUseUp(BytecodeGenerator& writer, float time)
	{
		writer.WritePushFloatConst(time);
		appendWaitNative(writer, &useUpTime);
	}

	inline LocalLocation waitLocal(std::int32_t offset)
	{
		return LocalLocation(offset, 0, LocalLocation::FIXED);
	}

	// A resume label placed here; the instruction written next is its resume point.
	inline const Label& placeResumeLabel(BytecodeGenerator& writer, sys::Pointer<Label>&& label)
	{
		return writer.PlaceLabel(std::move(label));
	}

	// Yield at a new resume label that is placed right behind; returns the
	// label for the caller's interrupt routine, if any.
	inline const Label& writeYieldHere(BytecodeGenerator& writer)
	{
		sys::Pointer<Label> resume = writer.AddFutureLabel(true);
		writer.WriteYield(*resume);
		return writer.PlaceLabel(std::move(resume));
	}

	// An interrupt routine that records its marker and ends the frame.
	inline IntermediateEntryFrame& addMarkingInterruptRoutine(JitProgram& program, std::u16string name, std::int32_t marker)
	{
		BytecodeGenerator writer;
		writeMark(writer, marker);
		writer.WriteStackUnwindInterrupt(true);
		return program.Add(std::move(name), writer, 2);
	}
}
