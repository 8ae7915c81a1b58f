#pragma once
// The functor symbol entry: a small routine with constant data that
// compiled code calls by symbol. The symbol registry owns the entries filed
// under their names; the operations the call instruction uses (inline kind,
// operands, listing text, code generation) come with the binding layer.

#include <cstdint>

namespace vl::event
{
	class BaseFunctorSymbolEntry
	{
	public:
		virtual ~BaseFunctorSymbolEntry() = default;

		// Whether a call may throw a script exception (asked when the call is written).
		virtual bool MayThrow() const noexcept { return true; }
	};
}
