#pragma once
// The assembler under the JIT generator: appends x86-64 instructions to the
// module's code block, and opens and closes generated functions with their
// prologue, epilogue, labels, jumps, fix-ups and re-entry stubs.
//
// Operands are given in AT&T order: source first, destination second. Only
// the forms that the instruction templates need exist; any other form is a
// programming error of the caller.

#include "engine/Core/Delegate.h"
#include "engine/Event/Jit/JitFunctionRecord.h"
#include "engine/Event/Jit/JitRegister.h"
#include "sdk/System/FunctionRef.h"

#include <cstdint>
#include <optional>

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
	class JitModule;

	struct JitDeferredStub
	{
		Label* continuation;
		Label* stub;
		const IntermediateEntryFrame* resumeFrame;
	};

	struct JitFunctionState
	{
		JitFrameLayout layout;
		std::uint32_t start = 0;
		std::uint8_t returnKind = 0;
		std::uint8_t flagC = 0;
		std::uint8_t flagD = 0;
		std::uint8_t fullFrame = 0;
		// The body keeps the script stack top in a register: every way back
		// into it from outside (re-entry stubs, the landing pad) reads it anew.
		std::uint8_t stackTopCached = 0;
		Label* exitLabel = nullptr;
		// Index of the function's record in the module.
		std::uint32_t record = 0;
		std::int32_t scratchLevel = -1;
		sys::Vector<JitDeferredStub, std::uint32_t> vStubs;
	};

	class JitEmitter
	{
	public:
		// The size argument's "size of the register operand".
		static constexpr std::uint8_t RegisterSize = 0xff;

		explicit JitEmitter(JitModule& module) noexcept : m_pModule(&module) {}

		JitModule& GetModule() const noexcept { return *m_pModule; }
		std::uint32_t GetCodeOffset() const noexcept;
		bool HasFunction() const noexcept { return m_state.has_value(); }
		JitFunctionState& GetState() { return *m_state; }
		JitFunctionRecord& GetRecord();

		// Code that the writer above holds back (a push not yet written): it is
		// written before any other byte or label, where it would have stood.
		using PendingWrite = void (*)(void* context);
		void SetPendingWrite(PendingWrite write, void* context) noexcept
		{
			m_pendingWrite = write;
			m_pendingContext = context;
		}
		void ClearPendingWrite() noexcept { m_pendingWrite = nullptr; }
		void FlushPendingWrite()
		{
			if (const PendingWrite write = m_pendingWrite)
			{
				m_pendingWrite = nullptr;
				write(m_pendingContext);
			}
		}

		// Raw bytes.
		void WriteByte(std::uint8_t value);
		void WriteImm32(std::int32_t value);
		void WriteImm64(std::uint64_t value);
		void WriteBytes(const void* bytes, std::uint32_t size);

		// Marks R12 and R13 (any size) used by the frame when named as registers.
		void NoteRegister(JitOperand operand) noexcept;
		void NoteExecutionState() noexcept;
		// mov r11, [rbx]; mov r10, [r11]; mov r11, [r11 + 8]: the script stack
		// top into R10 and the stack's lower limit into R11.
		void WriteStackTopLoad();

		// Instructions (the table of the encoder).
		void Mov(JitOperand src, JitOperand dst, std::uint8_t size = RegisterSize);
		void MovImmediate(std::int64_t value, JitOperand dst, std::uint8_t size = RegisterSize);
		void MovImmediate(std::int32_t value, JitOperand dst, std::uint8_t size = RegisterSize)
		{
			MovImmediate(static_cast<std::int64_t>(value), dst, size);
		}
		void MovImmediate(float value, JitOperand dst);
		void MovImmediate128(std::uint64_t low, std::uint64_t high, JitOperand dst);
		void MovZeroExtend(JitOperand src, JitOperand dst);
		void Lea(JitOperand src, JitOperand dst);
		// dst = the address of the first byte behind the code `emit` writes
		// (shorter than 256 bytes, no label jumps).
		void LeaPastCode(JitOperand dst, sys::FunctionRef<void()> emit);
		void Add(JitOperand src, JitOperand dst, std::uint8_t size = RegisterSize);
		void Sub(JitOperand src, JitOperand dst, std::uint8_t size = RegisterSize);
		void AddImmediate(std::int32_t value, JitOperand dst, std::uint8_t size = RegisterSize);
		void SubImmediate(std::int32_t value, JitOperand dst, std::uint8_t size = RegisterSize);
		void Mul(JitOperand src, JitOperand dst, std::uint8_t size = RegisterSize);
		void MulImmediate(std::int32_t value, JitOperand src, JitOperand dst);
		void SignedDivide(JitOperand src, std::uint8_t size = RegisterSize);
		void SignExtendEax();
		void DivScalar(JitOperand src, JitOperand dst);
		void Xor(JitOperand src, JitOperand dst, std::uint8_t size = RegisterSize);
		void XorImmediate(std::uint32_t value, JitOperand dst);
		void Test(JitOperand src, JitOperand dst, std::uint8_t size = RegisterSize);
		// Sets the flags of dst - src.
		void Compare(JitOperand src, JitOperand dst, std::uint8_t size = RegisterSize);
		void SetCondition(JitOperand dst, JitCondition condition);
		void ConvertIntToFloat(JitOperand src, JitOperand dst);
		void ConvertFloatToInt(JitOperand src, JitOperand dst);
		void PushRegister(JitRegister reg);
		void PopRegister(JitRegister reg);
		void Nop();
		void Return();
		void JumpToOperand(JitOperand operand);
		void CallOrJumpOperand(JitOperand operand, bool jump);
		// Through the module's address table; a null address writes a rel32
		// of -1 for the caller to fix.
		void CallAddress(const void* address, bool jump = false);
		void CallEntry(const CallableAddress& callable, bool jump, bool applyEntryAdjustment);

		// Functions, labels and fix-ups.
		void BeginFunction(const IntermediateEntryFrame* entry, std::uint8_t returnKind, std::uint8_t a, std::uint8_t b, std::uint8_t c,
						   std::uint8_t d, std::uint8_t frameless);
		void EndFunction();
		Label* NewLabel(std::uint8_t kind);
		void BindLabel(const Label* label);
		void Jump(const Label* label);
		void JumpIf(const Label* label, JitCondition condition);
		// Records the disp32 that ends at the current offset as a reference to
		// these bytes (8 or 16) in the literal pool.
		void PlaceLiteral(const void* bytes, std::uint32_t size);
		void MovCDataAddress(const BaseCDataEntry& entry, JitRegister reg);
		void MovLabelAddress(const Label* label, JitOperand dst, std::uint8_t addend);
		void PlaceResumeRecord(const IntermediateEntryFrame* frame);
		void PlaceResumeRecordAddress(const void* address);
		void AddDeferredStub(Label* continuation, const IntermediateEntryFrame* resumeFrame, JitOperand dst);
		void RecordInstruction(const BaseInstruction* instruction);
		void RecordHandlerRange(std::uint32_t startOffset, const IntermediateEntryFrame* handler);
		// The inline data of a functor: lea RCX, [RIP + slot] where `writer`
		// fills `size` bytes of the slot when the module is finished.
		void LeaInlineData(JitRegister reg, core::Action<const CDataEvaluationContext&, char*> writer, std::uint8_t size);

		// Scratch slots at [RSP + 32 + level] for the current instruction.
		void BeginScratch();
		JitOperand AllocateScratch(std::uint32_t size);
		void EndScratch();

	private:
		// One instruction with a ModRM operand: [prefix] [REX] opcode ModRM
		// [SIB] [disp]. `reg` is the ModRM reg field: a register's encoding or
		// an opcode extension (class 0).
		void WriteInstruction(std::uint8_t prefix, bool rexW, JitRegisterEncoding reg, JitOperand rm, const std::uint8_t* opcode,
							  std::uint32_t opcodeSize);
		void WriteInstruction(std::uint8_t prefix, bool rexW, JitRegisterEncoding reg, JitOperand rm, std::initializer_list<std::uint8_t> opcode)
		{
			WriteInstruction(prefix, rexW, reg, rm, opcode.begin(), static_cast<std::uint32_t>(opcode.size()));
		}
		void WriteArithmetic(std::uint8_t opcode, JitOperand src, JitOperand dst, std::uint8_t size);
		void WriteArithmeticImmediate(std::uint8_t extension, std::int32_t value, JitOperand dst, std::uint8_t size);
		void WritePrologue();
		void WriteEpilogue();
		// Writes code at the end and moves it to `at`, shifting every recorded offset.
		void InsertCode(std::uint32_t at, sys::FunctionRef<void()> write);
		void RelaxJumps();

		JitModule* m_pModule;
		std::optional<JitFunctionState> m_state;
		PendingWrite m_pendingWrite = nullptr;
		void* m_pendingContext = nullptr;
	};
}
