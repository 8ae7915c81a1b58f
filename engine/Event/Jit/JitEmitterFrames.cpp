// The function-level half of the emitter: functions with their prologue and
// epilogue, labels and jumps, fix-up records and re-entry stubs.

#include "engine/Event/Bytecode/ConstantData.h"
#include "engine/Event/Bytecode/Label.h"
#include "engine/Event/Jit/JitEmitter.h"
#include "engine/Event/Jit/JitExceptions.h"
#include "engine/Event/Jit/JitModule.h"

#include <cstring>
#include <stdexcept>

namespace vl::event::impl
{
	namespace
	{
		template <class List>
		void shiftList(List& list, std::uint32_t from, std::uint32_t n)
		{
			for (auto& element : list)
				if (element.offset >= from)
					element.offset += n;
		}

		std::uint32_t relaxJump(JitBufferBlock& block, std::uint32_t opcodeOffset)
		{
			*block.GetData(opcodeOffset) = static_cast<char>(0xE9);
			return 0;
		}

		std::uint32_t relaxJumpIf(JitBufferBlock& block, std::uint32_t opcodeOffset)
		{
			// 70+cc rel8 becomes 0F 80+cc rel32.
			char* opcode = block.GetData(opcodeOffset);
			*opcode = static_cast<char>(*opcode + 0x10);
			block.InsertByte(opcodeOffset, 0x0F);
			return 1;
		}

		// Pushes in prologue order, with their encodings.
		void writePushes(JitEmitter& emitter, const JitFrameLayout& layout)
		{
			if (layout.r14)
				emitter.WriteBytes("\x41\x56", 2);
			if (layout.r13)
				emitter.WriteBytes("\x41\x55", 2);
			if (layout.r12)
				emitter.WriteBytes("\x41\x54", 2);
			if (layout.rbx)
				emitter.WriteByte(0x53);
		}

		// add/sub rsp, allocation with the short immediate where it fits.
		void writeStackAdjustment(JitEmitter& emitter, std::uint8_t digit, std::uint32_t allocation)
		{
			emitter.WriteByte(0x48);
			if (allocation <= 127)
			{
				emitter.WriteByte(0x83);
				emitter.WriteByte(0xC0 | (digit << 3) | 4);
				emitter.WriteByte(static_cast<std::uint8_t>(allocation));
			}
			else
			{
				emitter.WriteByte(0x81);
				emitter.WriteByte(0xC0 | (digit << 3) | 4);
				emitter.WriteImm32(static_cast<std::int32_t>(allocation));
			}
		}

		// mov rbx, rdi: the execution state comes in as the first argument.
		void writeEntrySetup(JitEmitter& emitter)
		{
			emitter.WriteBytes("\x48\x89\xFB", 3);
		}
	}

	bool JitFunctionRecord::ShiftOffsets(std::uint32_t from, std::uint32_t n)
	{
		shiftList(vLiterals, from, n);
		shiftList(vCData, from, n);
		shiftList(vCallables, from, n);
		shiftList(vAddressTable, from, n);
		shiftList(vInlineData, from, n);
		shiftList(vLabelAddresses, from, n);
		shiftList(vResumeRecords, from, n);
		shiftList(vInstructions, from, n);
		for (JitHandlerRange& range : vHandlerRanges)
		{
			if (range.start >= from)
				range.start += n;
			if (range.end >= from)
				range.end += n;
		}
		bool moved = false;
		for (auto& [label, offset] : mLabels)
			if (offset >= from)
			{
				offset += n;
				moved = true;
			}
		return moved;
	}

	void JitEmitter::BeginFunction(const IntermediateEntryFrame* entry, std::uint8_t returnKind, std::uint8_t a, std::uint8_t b,
								   std::uint8_t c, std::uint8_t d, std::uint8_t frameless)
	{
		// Every entry-frame function is preceded by an all-ones word.
		if (entry)
			WriteImm64(~std::uint64_t(0));
		const std::uint32_t start = GetCodeOffset();
		Label* exitLabel = NewLabel(0);
		auto& functions = m_pModule->GetFunctions();
		JitFunctionRecord& record = functions.EmplaceBack();
		record.start = start;
		record.entry = entry;
		record.returnKind = returnKind;
		record.frameKind = a;
		record.flagB = b;
		record.frameless = frameless;
		record.exitLabel = exitLabel;

		JitFunctionState& state = m_state.emplace();
		state.start = start;
		state.returnKind = returnKind;
		state.flagC = c;
		state.flagD = d;
		state.exitLabel = exitLabel;
		state.record = functions.Size() - 1;
		if (a || c)
		{
			state.layout.SetDefault();
			state.fullFrame = 1;
		}
	}

	void JitEmitter::WritePrologue()
	{
		const JitFrameLayout& layout = m_state->layout;
		writePushes(*this, layout);
		writeStackAdjustment(*this, 5, layout.GetAllocationSize());
		if (layout.r14)
			WriteBytes("\x49\x89\xE6", 3);
	}

	void JitEmitter::WriteEpilogue()
	{
		const JitFrameLayout& layout = m_state->layout;
		BindLabel(m_state->exitLabel);
		if (layout.r14)
			WriteBytes("\x4C\x89\xF4", 3);
		writeStackAdjustment(*this, 0, layout.GetAllocationSize());
		if (layout.rbx)
			WriteByte(0x5B);
		if (layout.r12)
			WriteBytes("\x41\x5C", 2);
		if (layout.r13)
			WriteBytes("\x41\x5D", 2);
		if (layout.r14)
			WriteBytes("\x41\x5E", 2);
		Return();
	}

	void JitEmitter::InsertCode(std::uint32_t at, sys::FunctionRef<void()> write)
	{
		JitBufferBlock& block = *m_pModule->GetBlock();
		const std::uint32_t end = GetCodeOffset();
		write();
		const std::uint32_t length = GetCodeOffset() - end;
		if (at == end)
		{
			m_state->start = GetCodeOffset();
			return;
		}
		JitFunctionRecord& record = GetRecord();
		record.ShiftOffsets(at, length);
		for (JitJump& jump : record.vJumps)
			if (jump.offset >= at)
				jump.offset += length;
		// The new code sits at the end; rotate it in front of [at, end).
		char* data = block.GetData(0);
		std::vector<char> written(data + end, data + end + length);
		std::memmove(data + at + length, data + at, end - at);
		std::memcpy(data + at, written.data(), length);
		m_state->start += length;
	}

	void JitEmitter::EndFunction()
	{
		FlushPendingWrite();
		JitFunctionState& state = *m_state;
		JitFunctionRecord& record = GetRecord();
		if (record.frameless)
		{
			record.layout = state.layout;
			record.prologueSize = 0;
			record.entryAdjustment = 0;
		}
		else
		{
			// Such a function runs on the execution state its caller holds in RBX.
			const bool usesState = state.layout.rbx != 0;
			if (state.returnKind == 0 && record.frameKind == 0 && state.flagC == 0 && state.flagD == 0)
				state.layout.rbx = 0;
			WriteEpilogue();
			// The pad runs with the body's frame (the unwinder restored RSP and
			// RBX): RAX holds the exception, RDX the failing code address. A
			// function that keeps its caller's RBX has a pad too, so that its
			// own handlers run and its script frame is left before the caller's.
			if (usesState)
			{
				Label* pad = NewLabel(0);
				Label* padEnd = NewLabel(0);
				BindLabel(pad);
				Mov(JitRegister::RBX, JitRegister::RDI);
				Mov(JitRegister::RAX, JitRegister::RSI);
				CallAddress(reinterpret_cast<const void*>(&handleJitLandingPad));
				// The handlers ran on the stack in memory; the body goes on with its top in R10.
				if (state.stackTopCached)
					WriteStackTopLoad();
				JumpToOperand(JitRegister::RAX);
				BindLabel(padEnd);
				GetRecord().landingPad = pad;
				GetRecord().landingPadEnd = padEnd;
			}
			Label* epilogueEnd = NewLabel(0);
			BindLabel(epilogueEnd);
			GetRecord().epilogueEnd = epilogueEnd;
			GetRecord().layout = state.layout;

			const std::uint32_t before = GetCodeOffset();
			InsertCode(state.start, [this] { WritePrologue(); });
			const auto prologueSize = static_cast<std::uint8_t>(GetCodeOffset() - before);
			std::uint8_t entryAdjustment = prologueSize;
			if (state.layout.rbx)
			{
				InsertCode(state.start, [this] { writeEntrySetup(*this); });
				entryAdjustment += 3;
			}
			JitFunctionRecord& current = GetRecord();
			current.prologueSize = prologueSize;
			current.entryAdjustment = entryAdjustment;

			// A stub is a second entry into the same frame: run-time routines call
			// it as a native function with the execution state as first argument,
			// and it continues the body at the continuation label.
			current.vResumeRecords.Reserve(current.vResumeRecords.Size() + state.vStubs.Size());
			for (const JitDeferredStub& stub : state.vStubs)
			{
				PlaceResumeRecord(stub.resumeFrame);
				BindLabel(stub.stub);
				WritePrologue();
				if (state.layout.rbx)
					writeEntrySetup(*this);
				if (state.stackTopCached)
					WriteStackTopLoad();
				Jump(stub.continuation);
				Label* stubEnd = NewLabel(0);
				BindLabel(stubEnd);
				GetRecord().vStubs.PushBack({stub.stub, stubEnd});
			}
		}
		RelaxJumps();
		JitFunctionRecord& finished = GetRecord();
		finished.size = GetCodeOffset() - finished.start;
		m_state.reset();
	}

	void JitEmitter::RelaxJumps()
	{
		JitFunctionRecord& record = GetRecord();
		JitBufferBlock& block = *m_pModule->GetBlock();
		bool moved = true;
		while (moved)
		{
			moved = false;
			std::uint32_t shift = 0;
			for (JitJump& jump : record.vJumps)
			{
				jump.offset += shift;
				const auto target = record.mLabels.find(jump.label);
				if (target == record.mLabels.end())
					throw std::out_of_range("invalid unordered_map<K, T> key");
				std::int32_t displacement = static_cast<std::int32_t>(jump.extra + target->second - jump.width - jump.offset);
				if (jump.width == 1 && (displacement < -128 || displacement > 127))
				{
					const std::uint32_t inserted = jump.relax(block, jump.offset - 1);
					jump.offset += inserted;
					const std::uint32_t growth = inserted + 3;
					if (displacement < 0)
						displacement -= static_cast<std::int32_t>(growth);
					static constexpr char widening[3] = {};
					block.Insert(jump.offset, {widening, 3});
					jump.width = 4;
					moved = record.ShiftOffsets(jump.offset, growth) || moved;
					shift += growth;
				}
				jump.displacement = displacement;
			}
		}
	}

	Label* JitEmitter::NewLabel(std::uint8_t kind)
	{
		return m_pModule->NewLabel(kind);
	}

	void JitEmitter::BindLabel(const Label* label)
	{
		FlushPendingWrite();
		GetRecord().mLabels.emplace(label, GetCodeOffset());
	}

	void JitEmitter::Jump(const Label* label)
	{
		WriteByte(0xEB);
		WriteByte(0xFF);
		GetRecord().vJumps.PushBack({label, GetCodeOffset() - 1, &relaxJump, 1, 0x7fffffff, 0});
	}

	void JitEmitter::JumpIf(const Label* label, JitCondition condition)
	{
		WriteByte(0x70 + getConditionCode(condition));
		WriteByte(0xFF);
		// A resume label is followed by its 16-byte resume record; the jump lands behind it.
		const std::uint8_t extra = label->kind != 0 ? 16 : 0;
		GetRecord().vJumps.PushBack({label, GetCodeOffset() - 1, &relaxJumpIf, 1, 0x7fffffff, extra});
	}

	void JitEmitter::PlaceLiteral(const void* bytes, std::uint32_t size)
	{
		const std::uint32_t literalOffset = m_pModule->AddLiteral(bytes, size);
		GetRecord().vLiterals.PushBack({GetCodeOffset() - 4, literalOffset});
	}

	void JitEmitter::MovCDataAddress(const BaseCDataEntry& entry, JitRegister reg)
	{
		MovImmediate(-1, reg);
		const std::uint32_t entryOffset = m_pModule->GetCDataStream().Add(entry);
		GetRecord().vCData.PushBack({GetCodeOffset() - 8, &entry, entryOffset});
	}

	void JitEmitter::MovLabelAddress(const Label* label, JitOperand dst, std::uint8_t addend)
	{
		if (dst.IsRegister())
		{
			MovImmediate(-1, dst);
			GetRecord().vLabelAddresses.PushBack({GetCodeOffset() - 8, addend, label});
			return;
		}
		const std::uint32_t start = GetCodeOffset();
		MovImmediate(-1, JitRegister::RDX);
		Mov(JitRegister::RDX, dst, 8);
		// The reference is placed 12 bytes before the end: the store must take 4.
		if (GetCodeOffset() - start != 14)
			throw std::logic_error("unsupported operand form for MovLabelAddress");
		GetRecord().vLabelAddresses.PushBack({GetCodeOffset() - 12, addend, label});
	}

	void JitEmitter::PlaceResumeRecord(const IntermediateEntryFrame* frame)
	{
		GetRecord().vResumeRecords.PushBack({GetCodeOffset(), frame});
		WriteImm64(0);
		WriteImm64(~std::uint64_t(0));
	}

	void JitEmitter::PlaceResumeRecordAddress(const void* address)
	{
		WriteImm64(reinterpret_cast<std::uint64_t>(address));
		WriteImm64(~std::uint64_t(0));
	}

	void JitEmitter::AddDeferredStub(Label* continuation, const IntermediateEntryFrame* resumeFrame, JitOperand dst)
	{
		Label* stub = NewLabel(0);
		MovLabelAddress(stub, dst, 0);
		m_state->vStubs.PushBack({continuation, stub, resumeFrame});
	}

	void JitEmitter::RecordInstruction(const BaseInstruction* instruction)
	{
		GetRecord().vInstructions.PushBack({GetCodeOffset(), instruction});
		m_pModule->AddSourceEntry();
	}

	void JitEmitter::RecordHandlerRange(std::uint32_t startOffset, const IntermediateEntryFrame* handler)
	{
		GetRecord().vHandlerRanges.PushBack({startOffset, GetCodeOffset(), handler});
	}

	void JitEmitter::LeaInlineData(JitRegister reg, core::Action<const CDataEvaluationContext&, char*> writer, std::uint8_t size)
	{
		Lea(jitMemory(JitRegister::RIP, -1), reg);
		GetRecord().vInlineData.PushBack({GetCodeOffset() - 4, size, writer, -1});
	}

	void JitEmitter::BeginScratch()
	{
		m_state->scratchLevel = 0;
	}

	JitOperand JitEmitter::AllocateScratch(std::uint32_t size)
	{
		const JitOperand slot = jitMemory(JitRegister::RSP, 32 + m_state->scratchLevel);
		m_state->scratchLevel += static_cast<std::int32_t>(size);
		return slot;
	}

	void JitEmitter::EndScratch()
	{
		if (m_state->scratchLevel > static_cast<std::int32_t>(m_state->layout.localSize))
			m_state->layout.localSize = static_cast<std::uint32_t>(m_state->scratchLevel);
		m_state->scratchLevel = -1;
	}
}
