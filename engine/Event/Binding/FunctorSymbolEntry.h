#pragma once
// The functor symbol entry: a small routine with constant data that
// compiled code calls by symbol. The symbol registry owns the entries filed
// under their names; each call instruction owns a functor entry
// (IFunctorEntry) that the symbol entry makes for the call's data.

#include "engine/Event/Binding/IFunctorEntry.h"
#include "sdk/System/Pointer.h"

#include <cstdint>

namespace vl::event
{
	class BytecodeDeserializeStream;

	class BaseFunctorSymbolEntry
	{
	public:
		virtual ~BaseFunctorSymbolEntry() = default;

		// Whether a call may throw a script exception (asked when the call is written).
		virtual bool MayThrow() const noexcept { return true; }
		// Rebuilds the functor entry of a call read from block data, from the
		// entry's own serial form; null when this symbol has no functor
		// entries to read (the reader refuses the call).
		virtual sys::Pointer<IFunctorEntry> ReadFunctorEntry(BytecodeDeserializeStream&) const { return nullptr; }
	};
}
