#pragma once
// The single-pass template JIT: entry frames, script classes and bindings
// write their machine code through one generator per JIT compilation. The
// script stack stays in memory; each instruction loads its operands into
// fixed registers, works on them and stores the result back.
//
// Register convention of generated code: RBX holds the ExecutionState for
// the whole function (taken from RDI, the first native argument, right after
// the prologue); RAX/EAX/AL receive popped values and routine results; RDX
// holds a value to push (for 16-byte values its address); RCX is scratch;
// RDI, RSI, RDX, RCX carry arguments of called routines, XMM0 and XMM1 float
// arguments; R12 and R13 survive calls; the 32 bytes at [RSP] are reserved,
// scratch slots lie at [RSP + 32 + level].
//
// The script stack top lives in R10 within a function body, the stack's
// lower limit in R11 beside it (R9 is the scratch that writes R10 back).
// The Stack object's position is written back before every call (routine,
// native, functor or script function), every error raised and every way out
// of the function, and R10 is read anew at its first use after a call. At
// every label of the byte code R10 holds the top; re-entry stubs and the
// landing pad read it before they jump into the body. Code written through
// the emitter directly between templates must not touch R9 to R11 and must
// call through CallRoutine.

#include "engine/Core/Delegate.h"
#include "engine/Event/Jit/JitEmitter.h"
#include "engine/Event/Jit/JitFunctorHooks.h"

#include <cstdint>
#include <functional>
#include <string>

namespace vl::event
{
	class BaseCDataEntry;
	class BaseInstruction;
	class CallableAddress;
	class CDataCreationStream;
	class JumpTableCDataEntry;
	class TargetVariableLocation;
	class TypeInfoData;
	struct uint128_t;
	class CDataEvaluationContext;
	class IntermediateEntryFrame;
	class TargetLocation;
	struct ExecutionState;
	struct StaticLocation;
	struct Label;

	namespace impl
	{
		class JitModule;
	}

	struct JitPopResult
	{
		JitOperand operand;
		// The value lies in a scratch slot whose address is in RAX.
		bool inScratch = false;
	};

	class JitGenerator
	{
	public:
		// Hook slot 0: the instruction a label stands for in the entry frame being compiled.
		using ResumeLookup = const BaseInstruction* (*)(const void* context, const Label& label);
		// Hook slots 1 and 2: the frame of a resume record, the handler of an instruction.
		using FrameLookup = const IntermediateEntryFrame* (*)(const void* context, const BaseInstruction& instruction);

		template <class Function>
		struct Hook
		{
			const void* context = nullptr;
			Function function = nullptr;
		};

		// The script stack top within a body, the stack's lower limit, the
		// scratch register of the write-back.
		static constexpr JitRegister StackTopRegister = JitRegister::R10;
		static constexpr JitRegister StackLimitRegister = JitRegister::R11;
		static constexpr JitRegister StackScratchRegister = JitRegister::R9;

		explicit JitGenerator(impl::JitModule& module) noexcept : m_emitter(module) {}

		Hook<ResumeLookup> resumeLookup;
		Hook<FrameLookup> resumeFunction;
		Hook<FrameLookup> handlerLookup;

		impl::JitEmitter& GetEmitter() noexcept { return m_emitter; }
		impl::JitModule& GetModule() const noexcept { return m_emitter.GetModule(); }

		// returnKind 0 or 1; a: the frame can yield; b: static; c, d: the call
		// kinds that need the full frame and the execution state.
		void BeginFunction(const IntermediateEntryFrame* entry, std::uint8_t returnKind, std::uint8_t a, std::uint8_t b, std::uint8_t c,
						   std::uint8_t d);
		void EndFunction();

		std::uint32_t GetCodeOffset() const noexcept { return m_emitter.GetCodeOffset(); }
		CDataCreationStream& GetCDataStream() noexcept;

		void SetLastInstruction(bool last) noexcept { m_lastInstruction = last; }
		bool IsLastInstruction() const noexcept { return m_lastInstruction; }
		std::uint8_t GetReturnKind() const noexcept { return m_returnKind; }
		void SetReturnKind(std::uint8_t returnKind) noexcept { m_returnKind = returnKind; }

		void RecordInstruction(const BaseInstruction* instruction) { m_emitter.RecordInstruction(instruction); }
		void RecordHandlerRange(std::uint32_t startOffset, const IntermediateEntryFrame* handler)
		{
			m_emitter.RecordHandlerRange(startOffset, handler);
		}
		void PlaceResumeRecord(const IntermediateEntryFrame* frame);
		void BindLabel(const Label* label);

		// Calls a routine that may read or move the script stack: the top is
		// written back first and read anew at its next use.
		void CallRoutine(const void* routine);
		// Writes the top back; memory holds it from here on (before code that
		// reads or moves the stack through the Stack object).
		void SyncStackTop();

		IntermediateEntryFrame* QueueFunction(std::u16string name, std::uint8_t flagB, std::uint8_t flagD, std::function<void(JitGenerator&)> emit);
		IntermediateEntryFrame* GetPlaceholderEntry(const void* key);

		// Calls of functors with their constant data (in the module's constant
		// area, or inline data that `writer` fills when the module is finished).
		void CompileCallFunctor(JitFunctorMember member, const BaseCDataEntry& dataEntry);
		void CompileCallFunctorInline(JitFunctorMember member, core::Action<const CDataEvaluationContext&, char*> writer, std::uint8_t size);

		// Script stack: pops n bytes (the value in RAX/EAX, or a scratch slot
		// for 16 bytes) and pushes n bytes from RDX/EDX/DL (from [RDX] for 16).
		JitPopResult WritePopToRegister(std::uint32_t n);
		void WritePushFromRegister(std::uint32_t n);
		// The memory operand of a location, its base loaded into `reg`.
		JitOperand ResolveLocation(const TargetLocation& location, JitRegister reg);

		// Execution state access (each marks RBX used).
		void CopyExecutionState(JitRegister reg);
		void LoadStackHolder(JitRegister reg);
		// Returns [reg + 0]: the value on top of the script stack (reg gets a
		// copy of the top; StackTopRegister gives the top itself).
		JitOperand LoadStackTop(JitRegister reg);
		void LoadFrameBase(JitRegister reg);
		void StoreFrameBase(JitRegister reg);
		void SetFrameToStackTop();
		void LoadObject(JitRegister reg);
		void LoadStaticSection(std::uint32_t index, JitRegister reg);

		// Instruction templates. Pushes test the stack's lower limit and raise
		// StackOverflowException through a routine; every error a template
		// raises leaves through a call, so that its return address lies in
		// the instruction's code.

		// Constants and the stack.
		void WritePushConstant32(std::uint32_t value);
		void WritePushConstantFloat(float value);
		void WritePushConstant64(std::uint64_t value);
		void WritePushConstant128(const uint128_t& value);
		void WritePushAddress(const CallableAddress& callable);
		void WritePop(std::uint32_t size);
		void WriteDup(std::uint32_t size);
		void WriteAddSpace(std::uint32_t size);
		void WriteCopyDwordToTop(std::uint8_t distance);
		void WriteMoveDwordToTop(std::uint8_t distance);
		void WriteSwap(std::uint32_t size);
		void WriteNoOp();

		// Frames, the current object and the delta time.
		void WriteSetFrame();
		void WriteRestoreFrame();
		void WriteLoadThis();
		void WriteStoreThis();
		void WriteSwapThis();
		void WriteLoadDt();

		// Values by address and by location; a width of 255 loads the address.
		void WriteRead(std::uint32_t width);
		void WriteCopyValue(std::uint32_t width);
		void WriteLoadValue(const TargetLocation& location, std::uint32_t width);
		void WriteStoreValue(const TargetLocation& location, std::uint32_t width);
		void WriteInitValue(const TargetVariableLocation& location, std::uint32_t width);

		// Strings, object references, structs, delegate sets and yield
		// operations: an init or destroy routine gets the location's address
		// (a destroy routine by value gets the value stored there, and is not
		// called for null); store and copy routines get (destination address,
		// value or its address).
		void WriteInitString(const TargetVariableLocation& location);
		void WriteInitThrough(const TargetVariableLocation& location, const void* init);
		void WriteDestroyValue(const TargetVariableLocation& location, const void* destroy, bool byAddress);
		void WriteStoreThrough(const TargetLocation& location, const void* store);
		void WriteCopyThrough(const void* copy);
		void WriteLoadDelegateSize(const TargetLocation& location);
		// Pushes the entry's object, then its code entry on top.
		void WriteLoadDelegateValue(const TargetLocation& location);

		// Yield frames, suspension, timers and parallel branches. A suspended
		// frame continues at a re-entry stub behind the function's epilogue,
		// with the interrupt routine of its resume point (hook slot 1) in the
		// resume record in front of the stub.
		void WriteBeginYieldFrame(std::uint8_t slot, std::uint32_t length);
		void WriteBeginYieldFrameStatic(std::uint32_t section, std::uint32_t slot, std::uint32_t length);
		void WriteYield(const Label& resume, const IntermediateEntryFrame* interruptRoutine);
		void WriteConditionalYield(bool whenTrue, const Label& resume);
		void WriteYieldOperation(std::int32_t offset, const BaseInstruction& instruction);
		void WriteRunTimer(std::int32_t offset);
		void WriteInitMultiplex(std::int32_t offset);
		void WriteBeginMultiplex(std::int32_t offset, const Label& exit, const JumpTableCDataEntry& branches);
		void WriteBeginMultiplexDynamic(std::int32_t offset, const Label& exit);
		void WriteEndMultiplex();
		void WriteExitMultiplex(const BaseInstruction& instruction);
		void WriteDestroyMultiplex(std::int32_t offset);
		void WriteStackUnwindInterrupt(bool keepObject);
		// The interrupt routine of a resume point (hook slot 1), of the
		// instruction a resume label stands for (hook slots 0 and 1).
		const IntermediateEntryFrame* InterruptRoutineOf(const BaseInstruction& resumePoint) const;
		const IntermediateEntryFrame* InterruptRoutineOf(const Label& resume) const;

		// Arithmetic (operation 0 add, 1 subtract, 2 multiply, 3 divide, 4
		// remainder, 5 exclusive or), comparisons and conversions.
		void WriteArithmetic(std::uint8_t operation, bool isInt);
		void WriteInvertBool();
		void WriteIncrement(bool increment);
		void WriteIncrementLocal(std::int32_t offset, bool increment);
		// Raw comparison of two values of 4, 8 or 16 bytes.
		void WriteEquals(std::uint32_t size, bool equals);
		// A comparison routine (right, left) → bool for values passed by address or reference.
		void WriteEqualsThrough(const void* compare, bool equals);
		void WriteCompareWord(bool greater, bool orEqual);
		void WriteIsObjectValid(const void* validity, bool valid);
		void WriteConvert(bool toInt);
		void WriteTypeCheck(const TypeInfoData& type);
		void WriteTypeCast(const TypeInfoData& type, bool owner, bool throwing);
		// Argument number for the error, or a guard label (then the null is dropped and the code jumps).
		void WriteCheckNullRef(std::uint8_t argument, const Label* guard);

		// Control flow.
		void WriteJump(const Label& label);
		void WriteConditionalJump(const Label& label, bool whenNotZero, bool inspect);
		void WriteJumpTable(const JumpTableCDataEntry& table);
		void WriteReturn();
		// A native routine called with the state: void(const ExecutionState&).
		void WriteCallNative(const void* routine);
		void WriteStackUnwind(const Label* guard, bool interleaved, bool largeYield);

		// Calls, entry invocations, delegates and entry slots. Call types 0 to
		// 2 invoke an entry (on a popped object, on the current object, without
		// one), 3 is a script call, 4 a finalizer call; `instruction` is the
		// call itself, the resume point when the callee can yield.
		void WriteCall(const CallableAddress& callable, std::uint8_t callType, const BaseInstruction* instruction);
		// `resume`: the call when it is marked as a yield point, else null.
		void WriteCallVirtual(std::uint8_t slot, const BaseInstruction* resume);
		void WriteCallDelegate(const TargetLocation& location);
		void WriteInvokeDelegate();
		void WriteAddDelegate(const TargetLocation& location);
		void WriteRemoveDelegate(const TargetLocation& location);
		void WriteIsEntryActive(std::uint8_t slot, bool onThis);
		void WriteIsEntryActiveStatic(const StaticLocation& location);
		void WriteInterruptEntry(std::uint8_t slot, bool onThis);
		void WriteInterruptEntryStatic(const StaticLocation& location);

		// Arrays and tables. Element loads push the element of `width` bytes
		// or (byAddress) its address; stores take a value of `valueSize`
		// bytes and write it, or call `store`(element, value) when given.
		void WriteLoadArraySize();
		void WriteLoadArrayMaxIndex();
		void WriteLoadArrayElement(std::uint32_t width, bool byAddress);
		void WriteStoreArrayElement(std::uint32_t valueSize, std::uint32_t width, const void* store);
		void WriteLoadValueTable(const BaseCDataEntry& table, std::uint32_t width, bool byAddress);
		void WriteInspectInRange(std::uint32_t size);
		void WriteSearchTableString(const BaseCDataEntry& table, std::uint8_t count);
		void WritePushAddressConst(const BaseCDataEntry& entry);

		// Scratch scopes never nest.
		void BeginScratch() { m_emitter.BeginScratch(); }
		JitOperand AllocateScratch(std::uint32_t size) { return m_emitter.AllocateScratch(size); }
		void EndScratch() { m_emitter.EndScratch(); }

	private:
		// Calls a routine that only returns by throwing.
		void WriteRaise(const void* routine);
		// Pops two values of `size` bytes, compares the left with the right one and pushes the condition.
		void WriteCompare(std::uint32_t size, JitCondition condition);
		// Pushes the call frame and writes `body`, which calls (or, for a
		// callee that can yield, jumps to) the callee.
		void WriteCallAddressThroughStack(const BaseInstruction* resume, sys::FunctionRef<void(bool jump)> body);
		void WriteChangeDelegate(const TargetLocation& location, bool add);
		// Leaves the element's address of the array in RAX, index and array
		// in R13D and RAX beforehand; raises the out-of-range error.
		void WriteArrayElementAddress(std::uint32_t width);
		// The object whose entry slots are used (the current one, or popped) in RDI, the slot in ESI.
		void LoadEntrySlotArguments(std::uint8_t slot, bool onThis);
		// RAX is null: the entry suspends (the function returns 1); else the
		// address of the branch to run now.
		void WriteContinueOrLeave();
		// Moves the stack top (R10) down by `size` after testing the limit.
		void WriteReserve(std::uint32_t size);
		// Tests that `size` bytes below the top lie above the limit.
		void CheckReserve(std::uint32_t size);

		// A push held back until the next code is written: a pop right behind
		// it takes the value from RDX (or the flags of a comparison) and
		// nothing goes through memory. Any other code writes the push first.
		struct HeldPush
		{
			// 0 none, 1 the value in RDX, 2 a condition of the flags (a 0 or 1 word).
			std::uint8_t kind = 0;
			std::uint8_t size = 0;
			JitCondition condition = JitCondition::Equal;
			// The headroom before the push.
			std::uint32_t headroom = 0;
		};
		void HoldPush(std::uint8_t kind, std::uint8_t size, JitCondition condition, std::uint32_t headroom);
		// The held push when its slot takes `slotSize` bytes (its kind is 0 otherwise, and it was written).
		HeldPush TakeHeldPush(std::uint32_t slotSize);
		void WriteHeldPush();
		static void writeHeldPushOf(void* generator);

		// The stack top in R10 (and the limit in R11) at the current point of
		// the code: loaded on demand, written back before calls and exits.
		void EnsureTop();
		void SpillTop();
		// For a call on one path of a branch: the top is back in R10 after it,
		// as on the other path.
		void CallRoutineKeepingTop(const void* routine);

		impl::JitEmitter m_emitter;
		// R10 and R11 hold the top and the limit here.
		bool m_topValid = false;
		// Bytes below the top known to lie above the limit (popped since the
		// last load): a push into them needs no limit test.
		std::uint32_t m_headroom = 0;
		HeldPush m_held;
		bool m_lastInstruction = false;
		std::uint8_t m_returnKind = 0;
	};
}
