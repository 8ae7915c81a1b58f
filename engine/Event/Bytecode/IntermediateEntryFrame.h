#pragma once
// One compiled entry point of a script class (a method, a trigger handler, a
// custom trigger, a static initialiser or custom code): its instruction
// list, name, local variable size and the flags that say how it is entered.
// Frames are what built games store; they are read back, listed, described
// to the stack-trace table and turned into machine code.

#include "engine/Event/Bytecode/BaseInstruction.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/StringView.h"

#include <cstdint>
#include <functional>
#include <string>

namespace vl::event
{
	class BytecodeDeserializeStream;
	class BytecodeFormatStream;
	class BytecodeLinkStream;
	class BytecodeOutputStream;
	class BytecodePreprocessStream;
	class BytecodeSerializeStream;
	class CleanupHandlerInstanceGeneratorFull;
	class JitGenerator;
	class StackTraceAddressMapping;
	class StackTraceInstanceRecorder;
	struct OptimizerStats;

	enum class EntryFrameType : std::uint8_t
	{
		Custom = 2,
	};
	enum class EntryFrameCallType : std::uint8_t
	{
		None = 0,
	};

	class IntermediateEntryFrame
	{
	public:
		IntermediateEntryFrame();
		// A frame whose code is written straight into the code generator.
		explicit IntermediateEntryFrame(std::u16string name);
		IntermediateEntryFrame(std::u16string name, InstructionList instructions, std::uint32_t localVariableSize, EntryFrameType type,
							   bool isStatic, EntryFrameCallType callType, bool canYield);
		IntermediateEntryFrame(std::u16string name, InstructionList instructions, std::uint32_t localVariableSize, EntryFrameType type,
							   bool isStatic, EntryFrameCallType callType, bool canYield, sys::Pointer<OptimizerStats> stats);
		// Reads the serial form; throws FileException for damaged data.
		explicit IntermediateEntryFrame(BytecodeDeserializeStream& stream);
		IntermediateEntryFrame(IntermediateEntryFrame&&) noexcept;
		IntermediateEntryFrame& operator=(IntermediateEntryFrame&&) noexcept;
		IntermediateEntryFrame(const IntermediateEntryFrame&) = delete;
		IntermediateEntryFrame& operator=(const IntermediateEntryFrame&) = delete;
		~IntermediateEntryFrame();

		static IntermediateEntryFrame MakeCustom(std::u16string name, bool isStatic, InstructionList instructions);
		// The one-instruction frame that ends the cleanup of a frame of this kind.
		static IntermediateEntryFrame MakeHandlerDummy(const IntermediateEntryFrame& frame);

		sys::WStringView GetName() const noexcept { return m_name; }
		sys::ArrayView<const sys::Pointer<BaseInstruction>, std::uint32_t> GetInstructions() const noexcept
		{
			return {m_vInstructions.Data(), m_vInstructions.Size()};
		}
		const OptimizerStats* GetOptimizerStats() const noexcept { return m_pStats.Get(); }
		std::uint32_t GetLocalVariableSize() const noexcept { return m_localVariableSize; }
		EntryFrameType GetType() const noexcept { return m_type; }
		EntryFrameCallType GetCallType() const noexcept { return m_callType; }
		bool CanYield() const noexcept { return m_canYield; }
		bool IsStatic() const noexcept { return m_isStatic; }
		bool IsUsedInYieldingContext() const noexcept { return m_canYield || m_usedInYieldingContext; }
		void MarkUsedInYieldingContext() noexcept { m_usedInYieldingContext = true; }
		bool IsValid() const noexcept { return !m_vInstructions.IsEmpty(); }

		// Throws std::out_of_range when the stream does not know the frame.
		const void* GetTargetAddress(const BytecodeLinkStream& stream) const;
		// The frame's code address in the linked code; null when the stream
		// holds none.
		const void* TryGetTargetAddress(const BytecodeLinkStream& stream) const noexcept;

		// The sizing pass: the frame's header and every instruction's bytes.
		void Preprocess(BytecodePreprocessStream& stream) const;
		// The output pass: writes the frame and records where each mapped
		// instruction starts, an exception entry behind every instruction that
		// can raise a script error, and an interrupt entry at every resume
		// mark (at the instruction's start for mark 1, behind it for mark 2).
		void Generate(BytecodeOutputStream& stream, StackTraceAddressMapping& addresses,
					  CleanupHandlerInstanceGeneratorFull& cleanup) const;

		// Calls back with each instruction right after it is written. A
		// failure is logged with the frame's name and passed on.
		void Serialize(BytecodeSerializeStream& stream, const std::function<void(const BaseInstruction&)>& callback = {}) const;
		void Format(BytecodeFormatStream& stream) const;
		// Writes the frame's machine code as one function of the generator.
		void CompileJIT(JitGenerator& generator) const;
		// One stack-trace line per run of instructions from one node.
		void ProduceSymbols(StackTraceInstanceRecorder& recorder, const StackTraceAddressMapping& addresses) const;

	private:
		InstructionList m_vInstructions;
		std::uint32_t m_localVariableSize = 0;
		EntryFrameType m_type = EntryFrameType::Custom;
		EntryFrameCallType m_callType = EntryFrameCallType::None;
		bool m_canYield = false;
		bool m_usedInYieldingContext = false;
		bool m_isStatic = false;
		std::u16string m_name;
		sys::Pointer<OptimizerStats> m_pStats;
	};
}
