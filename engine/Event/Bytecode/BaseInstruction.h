#pragma once
// The instruction objects of compiled script code. Every instruction writes
// itself into code bytes (an opcode, then its operands, in two passes),
// serialises itself into block data by serial kind, and hands its operation
// to the code generator. Operands are composites that live inside the
// instruction object; the operand list only points at them, in the order in
// which they are written and serialised.

#include "engine/Event/Bytecode/OpCodes.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <string>

namespace vl::event
{
	class BytecodeFixupStream;
	class BytecodeFormatStream;
	class BytecodeProcessStream;
	class BytecodeSerializeStream;
	class JitGenerator;

	// One script command an instruction was generated from.
	struct InstructionCommandSourceMapping
	{
		std::u16string name;
		std::uint32_t sourceUID = 0;
		std::uint8_t hasContainer = 0;

		friend bool operator==(const InstructionCommandSourceMapping&, const InstructionCommandSourceMapping&) = default;
	};

	using InstructionSourceList = sys::Vector<InstructionCommandSourceMapping, std::uint8_t>;

	class BaseInstructionComposite
	{
	public:
		virtual void Fixup(BytecodeFixupStream&) {}
		virtual void Process(BytecodeProcessStream& stream) const = 0;
		virtual void Serialize(BytecodeSerializeStream& stream) const = 0;

	protected:
		// Composites die with the instruction that holds them.
		~BaseInstructionComposite() = default;
	};

	class BaseInstruction
	{
	public:
		static constexpr std::uint8_t NoSerialKind = 255;

		BaseInstruction() = default;
		// Operands point into the object itself.
		BaseInstruction(const BaseInstruction&) = delete;
		BaseInstruction& operator=(const BaseInstruction&) = delete;
		virtual ~BaseInstruction() = default;

		// True when the instruction has become empty and is to be removed;
		// its operands are then left alone.
		bool Fixup(BytecodeFixupStream& stream);
		// The opcode, the instruction's own operands, then every composite.
		void Process(BytecodeProcessStream& stream) const;
		// Kind, yield mark, the class's own payload, the composites and the
		// source mapping.
		void Serialize(BytecodeSerializeStream& stream) const;
		// The instruction's listing line (without its line break).
		virtual void Format(BytecodeFormatStream&) const {}
		virtual void CompileJIT(JitGenerator& generator) const = 0;

		void SetSerialKind(std::uint8_t kind) noexcept { m_serialKind = kind; }
		std::uint8_t GetSerialKind() const noexcept { return m_serialKind; }

		void SetSource(InstructionSourceList source) noexcept { m_vSource = std::move(source); }
		InstructionSourceList TakeSource() noexcept { return std::move(m_vSource); }
		sys::ArrayView<const InstructionCommandSourceMapping, std::uint8_t> GetSource() const noexcept
		{
			return {m_vSource.Data(), m_vSource.Size()};
		}
		bool HasSourceMapping() const noexcept { return m_sourceMapped != 0 && !m_vSource.IsEmpty(); }
		void SetSourceMapped(bool mapped) noexcept { m_sourceMapped = mapped ? 1 : 0; }
		bool IsSourceMapped() const noexcept { return m_sourceMapped != 0; }

		// 1: resume at the instruction's first byte; 2: right behind it.
		void MarkAsYield(bool atStart) noexcept { m_yieldMark = atStart ? 1 : 2; }
		void SetYieldMark(std::uint8_t mark) noexcept { m_yieldMark = mark; }
		std::uint8_t GetYieldMark() const noexcept { return m_yieldMark; }
		bool IsYieldMarked() const noexcept { return m_yieldMark != 0; }

		// Set on instructions whose code can raise a script error or call out.
		bool GetNotifyFlag() const noexcept { return m_notify != 0; }

		sys::ArrayView<BaseInstructionComposite* const, std::uint8_t> GetOperands() const noexcept
		{
			return {m_vOperands.Data(), m_vOperands.Size()};
		}

	protected:
		virtual bool OnFixup(BytecodeFixupStream&) { return false; }
		virtual void OnProcess(BytecodeProcessStream&) const {}
		virtual void OnSerialize(BytecodeSerializeStream&) const {}

		void AddComposite(BaseInstructionComposite* composite) { m_vOperands.PushBack(composite); }
		void SetNotify(bool notify) noexcept { m_notify = notify ? 1 : 0; }

	private:
		InstructionSourceList m_vSource;
		sys::Vector<BaseInstructionComposite*, std::uint8_t> m_vOperands;
		std::uint8_t m_sourceMapped = 1;
		std::uint8_t m_notify = 0;
		std::uint8_t m_yieldMark = 0;
		std::uint8_t m_serialKind = NoSerialKind;
	};

	// The owning list of one entry frame's instructions.
	using InstructionList = sys::Vector<sys::Pointer<BaseInstruction>, std::uint32_t>;

	class OpcodeInstruction : public BaseInstruction
	{
	public:
		explicit OpcodeInstruction(sys::StringView name) noexcept : m_name(name) {}

		virtual OpCodes GetOpCode() const = 0;
		// The listing name; a view of a static text.
		sys::StringView GetDisplayName() const noexcept { return m_name; }
		void SetNotifyFlag(bool notify) noexcept { SetNotify(notify); }
		// The display name, then the class's own operands.
		void Format(BytecodeFormatStream& stream) const override;
		void CompileJIT(JitGenerator& generator) const override;

	protected:
		void OnProcess(BytecodeProcessStream& stream) const override;
		// Operands written by the class itself, between opcode and composites.
		virtual void WriteOperands(BytecodeProcessStream&) const {}
		virtual void FormatOperands(BytecodeFormatStream&) const {}

	private:
		sys::StringView m_name;
	};

	class FixedOpcodeInstruction : public OpcodeInstruction
	{
	public:
		FixedOpcodeInstruction(OpCodes opcode, sys::StringView name) noexcept : OpcodeInstruction(name), m_opcode(opcode) {}
		OpCodes GetOpCode() const override { return m_opcode; }

	private:
		OpCodes m_opcode;
	};
}
