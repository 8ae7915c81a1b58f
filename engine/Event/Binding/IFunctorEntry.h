#pragma once
// The call entry of one functor call: owned by the call instruction, it keeps
// the call's compile-time parameters in their block-data form and writes,
// serialises, lists and compiles the call through the callable it owns.

#include <cstdint>

namespace vl::event
{
	class BytecodeFixupStream;
	class BytecodeFormatStream;
	class BytecodeProcessStream;
	class BytecodeSerializeStream;
	class JitGenerator;

	class IFunctorEntry
	{
	public:
		virtual ~IFunctorEntry() = default;

		// 0: the call's data is a constant-data entry the instruction refers
		// to; 1: one 8-byte word inside the instruction; 2: two words.
		virtual std::uint8_t GetInlineMode() const noexcept = 0;
		// Whether the call can raise a script error.
		virtual bool CanThrow() const noexcept = 0;
		virtual void Fixup(BytecodeFixupStream& stream) = 0;
		// The call's operands: its data, then the 8-byte address of its call function.
		virtual void Write(BytecodeProcessStream& stream) const = 0;
		// The parameter list, after the functor's name.
		virtual void Serialize(BytecodeSerializeStream& stream) const = 0;
		virtual void Format(BytecodeFormatStream& stream) const = 0;
		virtual void CompileJIT(JitGenerator& generator) const = 0;
	};
}
