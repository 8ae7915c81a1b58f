#pragma once
// One generated function of a module: where it lies, how its frame is built
// and every place in its code whose value is known only when the module is
// finished (the fix-up lists), its labels and its jumps.

#include "engine/Core/Delegate.h"
#include "sdk/System/HashMap.h"
#include "sdk/System/Vector.h"

#include <cstdint>

namespace vl::event
{
	class BaseCDataEntry;
	class BaseInstruction;
	class CallableAddress;
	class CDataEvaluationContext;
	class IntermediateEntryFrame;
	struct Label;
}

namespace vl::event::impl
{
	struct JitFrameLayout
	{
		// Pushed by the prologue, in the order R14, R13, R12, RBX; R14 pushed
		// also makes it the frame pointer.
		std::uint8_t rbx = 0;
		std::uint8_t r12 = 0;
		std::uint8_t r13 = 0;
		std::uint8_t r14 = 0;
		// Scratch bytes above the 32 reserved bytes at [RSP].
		std::uint32_t localSize = 0;

		void SetDefault() noexcept
		{
			rbx = r12 = r13 = 1;
			r14 = 0;
			localSize = 32;
		}
		std::uint32_t GetPushCount() const noexcept { return rbx + r12 + r13 + r14; }
		// Keeps RSP 16-byte aligned in the body: the return address and the
		// pushes take 8 bytes each.
		std::uint32_t GetAllocationSize() const noexcept
		{
			return 32 + ((localSize + 7) & ~7u) + (GetPushCount() % 2 == 0 ? 8 : 0);
		}
	};

	struct JitLiteralReference
	{
		std::uint32_t offset;
		std::uint32_t literalOffset;
	};

	struct JitCDataReference
	{
		std::uint32_t offset;
		const BaseCDataEntry* entry;
		std::uint32_t entryOffset;
	};

	struct JitCallableReference
	{
		std::uint32_t offset;
		const CallableAddress* callable;
		// 0: absolute 64-bit address, 1: 32-bit displacement.
		std::uint8_t kind;
		std::uint8_t applyEntryAdjustment;
	};

	struct JitAddressTableReference
	{
		// Just behind the disp32.
		std::uint32_t offset;
		const void* target;
	};

	struct JitInlineDataReference
	{
		std::uint32_t offset;
		std::uint8_t size;
		core::Action<const CDataEvaluationContext&, char*> writer;
		std::int32_t dataOffset;
	};

	struct JitLabelAddressReference
	{
		std::uint32_t offset;
		std::uint8_t addend;
		const Label* label;
	};

	struct JitResumeRecordReference
	{
		std::uint32_t offset;
		const IntermediateEntryFrame* frame;
	};

	struct JitInstructionPosition
	{
		std::uint32_t offset;
		const BaseInstruction* instruction;
	};

	struct JitHandlerRange
	{
		std::uint32_t start;
		std::uint32_t end;
		const IntermediateEntryFrame* handler;
	};

	class JitBufferBlock;

	// Rewrites the opcode of a short jump at `opcodeOffset` into its long
	// form; returns the number of bytes inserted in front of the opcode.
	using JitRelaxFunction = std::uint32_t (*)(JitBufferBlock& block, std::uint32_t opcodeOffset);

	struct JitJump
	{
		const Label* label;
		// Offset of the displacement field.
		std::uint32_t offset;
		JitRelaxFunction relax;
		std::uint8_t width;
		std::int32_t displacement;
		// Added to the displacement: 16 to land behind a resume record.
		std::uint8_t extra;
	};

	struct JitFunctionRecord
	{
		std::uint32_t start = 0;
		const IntermediateEntryFrame* entry = nullptr;
		JitFrameLayout layout;
		std::uint8_t returnKind = 0;
		std::uint8_t frameKind = 0;
		std::uint8_t flagB = 0;
		std::uint8_t frameless = 0;
		std::uint8_t prologueSize = 0xff;
		std::uint8_t entryAdjustment = 0xff;
		std::int32_t unwindOffset = -1;
		std::int32_t unwindSize = -1;
		std::uint32_t size = 0;

		sys::Vector<JitLiteralReference, std::uint32_t> vLiterals;
		sys::Vector<JitCDataReference, std::uint32_t> vCData;
		sys::Vector<JitCallableReference, std::uint32_t> vCallables;
		sys::Vector<JitAddressTableReference, std::uint32_t> vAddressTable;
		sys::Vector<JitInlineDataReference, std::uint32_t> vInlineData;
		sys::Vector<JitLabelAddressReference, std::uint32_t> vLabelAddresses;
		sys::Vector<JitResumeRecordReference, std::uint32_t> vResumeRecords;
		sys::Vector<JitInstructionPosition, std::uint32_t> vInstructions;
		sys::Vector<JitHandlerRange, std::uint32_t> vHandlerRanges;
		sys::HashMap<const Label*, std::uint32_t> mLabels;
		sys::Vector<JitJump, std::uint32_t> vJumps;

		// Where the unwind description needs the code: the end of the
		// epilogue's ret and each re-entry stub's first and one-past-last byte
		// (labels of the function, so that insertions move them too).
		const Label* exitLabel = nullptr;
		const Label* epilogueEnd = nullptr;
		// The landing pad behind the epilogue, inside the function's unwind
		// range; null for functions that do not hold the execution state.
		const Label* landingPad = nullptr;
		const Label* landingPadEnd = nullptr;
		sys::Vector<std::pair<const Label*, const Label*>, std::uint32_t> vStubs;

		// Adds n to every recorded offset at or above `from`; true when a label moved.
		bool ShiftOffsets(std::uint32_t from, std::uint32_t n);
	};
}
