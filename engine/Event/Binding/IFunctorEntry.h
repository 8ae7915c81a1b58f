#pragma once
// A bound native routine that compiled code calls with constant data of its
// own (the functor's arguments). The call instruction owns its entry; the
// entry decides the call form, whether the call can raise a script error,
// and writes its own operand bytes and block-data form.

#include <cstdint>

namespace vl::event
{
	class BytecodeFixupStream;
	class BytecodeProcessStream;
	class BytecodeSerializeStream;

	class IFunctorEntry
	{
	public:
		virtual ~IFunctorEntry() = default;

		// 1, 0 or another value: selects one of the three call forms.
		virtual std::uint8_t GetCallMode() const noexcept = 0;
		virtual bool CanThrow() const noexcept = 0;
		virtual void Fixup(BytecodeFixupStream& stream) = 0;
		virtual void Process(BytecodeProcessStream& stream) const = 0;
		// The entry's own block-data form, after the functor's name.
		virtual void Serialize(BytecodeSerializeStream& stream) const = 0;
	};
}
