// The cleanup records of instructions that can raise a script error: which
// locals an error passing the instruction destroys and which finalizers of
// the outputs compiled around it run.

#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Compile/CompilationContext.h"
#include "engine/Event/Compile/CompilationUnitState.h"

namespace vl::event
{
	ExceptionHandlingEntry& CompilationContext::InitCleanupRecord(ExceptionHandlingEntry& record) const
	{
		record.entryName = m_pDriver->entryName;
		record.callTypeAbove1 = m_pDriver->entryCallType > 1 ? 1 : 0;
		record.isStatic = IsStatic() ? 1 : 0;
		return record;
	}

	ExceptionHandlingEntry& CompilationContext::MakeCleanupRecord(const BaseInstruction& instruction)
	{
		sys::Pointer<ExceptionHandlingEntry>& record = m_pDriver->mCleanupRecords[&instruction];
		if (!record)
			InitCleanupRecord(*(record = sys::Pointer<ExceptionHandlingEntry>(new ExceptionHandlingEntry())));
		return *record;
	}

	ExceptionHandlingEntry& CompilationContext::MakeFilledCleanupRecord(const BaseInstruction& instruction, std::uint8_t skip)
	{
		const bool made = !m_pDriver->mCleanupRecords.contains(&instruction);
		ExceptionHandlingEntry& record = MakeCleanupRecord(instruction);
		if (made)
		{
			record.finalizer = IsFinalizer() ? 1 : 0;
			FillCleanupRecord(skip, record, false);
		}
		return record;
	}

	ExceptionHandlingEntry& CompilationContext::MakeNestedCleanupRecord(const BaseInstruction& instruction, CleanupRecordMap& map)
	{
		sys::Pointer<ExceptionHandlingEntry>& record = map[&instruction];
		if (record)
			return *record;
		record = sys::Pointer<ExceptionHandlingEntry>(new ExceptionHandlingEntry());
		InitCleanupRecord(*record);
		FillCleanupRecord(0, *record, true);
		return *record;
	}

	void CompilationContext::FillCleanupRecord(std::uint8_t skip, ExceptionHandlingEntry& record, bool nested)
	{
		CompilationUnitState& state = GetUnitState();
		record.pVariableRecording = state.IsRecordingVariables() ? &state.GetRecord() : nullptr;
		// The innermost `skip` finalizers are left out: the instruction belongs to their own code.
		const std::uint8_t count = state.GetFinalizers().Size();
		const std::uint8_t n = skip < count ? static_cast<std::uint8_t>(count - skip) : 0;

		std::optional<std::uint8_t> frameIndex;
		if (nested)
		{
			const LocalFrame& frame = state.GetInnermostFrame();
			CompilationUnitState::CollectCleanupLocals(frame, record.vLocals);
			frameIndex = frame.GetIndex();
		}
		else
			for (LocalFrame& frame : state.EnumerateFrames())
				CompilationUnitState::CollectCleanupLocals(frame, record.vLocals);

		std::uint8_t position = 0;
		for (std::uint8_t index = n; index-- > 0; ++position)
		{
			// Copied: the finalizer's code may change the stack while it is generated.
			const FinalizerFrame entry = state.GetFinalizers()[index];
			if (frameIndex && entry.frameIndex != *frameIndex)
				break;
			GenerateIntoCleanupRecord(record, static_cast<std::uint8_t>(skip + 1 + position), *entry.finalizer);
		}
	}

	void CompilationContext::GenerateIntoCleanupRecord(ExceptionHandlingEntry& record, std::uint8_t skip, sys::FunctionRef<void()> finalizer)
	{
		const auto intercept = [&](sys::Pointer<BaseInstruction>&& instruction) {
			if (instruction->GetNotifyFlag())
				MakeFilledCleanupRecord(*instruction, skip);
			record.vInstructions.PushBack(std::move(instruction));
		};
		const BytecodeGenerator::InterceptBlock block = Generator().InterceptInstructions(intercept);
		finalizer();
	}
}
