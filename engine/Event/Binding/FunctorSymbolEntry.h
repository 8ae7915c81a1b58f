#pragma once
// The registered symbol of a functor: a native routine that compiled code
// calls directly. The symbol registry owns the symbols under their names;
// a symbol turns a call's parameters (when a script is compiled) or their
// block-data form (when a block is loaded) into the call entry that the call
// instruction owns. FunctorCDataType.h builds symbols from a lambda.

#include "engine/Event/Binding/IFunctorEntry.h"
#include "sdk/System/Pointer.h"

#include <cstdint>

namespace vl::event
{
	class BytecodeDeserializeStream;

	// The bytes one call takes from the script stack and leaves on it, for
	// the checks of frames read from block data.
	struct FunctorStackEffect
	{
		std::uint32_t popped = 0;
		std::uint32_t pushed = 0;
		friend constexpr bool operator==(FunctorStackEffect, FunctorStackEffect) noexcept = default;
	};

	class BaseFunctorSymbolEntry
	{
	public:
		explicit BaseFunctorSymbolEntry(FunctorStackEffect effect) noexcept : m_effect(effect) {}
		virtual ~BaseFunctorSymbolEntry() = default;
		BaseFunctorSymbolEntry(const BaseFunctorSymbolEntry&) = delete;
		BaseFunctorSymbolEntry& operator=(const BaseFunctorSymbolEntry&) = delete;

		// Reads a call's parameter list from block data and builds its entry;
		// damaged data is refused with file::FileException.
		virtual sys::Pointer<IFunctorEntry> CreateEntry(BytecodeDeserializeStream& stream) const = 0;

		FunctorStackEffect GetStackEffect() const noexcept { return m_effect; }

	private:
		FunctorStackEffect m_effect;
	};
}
