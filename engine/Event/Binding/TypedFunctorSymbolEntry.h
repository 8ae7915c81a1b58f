#pragma once
// A functor symbol entry that makes the call entry of one call from the
// call's compile-time parameter: what the compiler asks of a functor it
// calls by registered name (the array operations of the type generator).

#include "engine/Event/Binding/FunctorSymbolEntry.h"
#include "sdk/System/Pointer.h"

namespace vl::event
{
	template <class Param>
	class TypedFunctorSymbolEntry : public BaseFunctorSymbolEntry
	{
	public:
		using Parameter = Param;

		virtual sys::Pointer<IFunctorEntry> Create(const Param& parameter) const = 0;
	};
}
