#pragma once
// The small math nodes of the primitive types: Sign and Abs (Int and Float),
// Wrap, Clamp, PingPong, Min, Max and the three grid roundings. Each is a
// pure node whose code pushes its inputs and calls a native of the node's
// own name ("WrapInt", "RoundByteToGrid"); the same computation folds the
// node when every input is constant, so both give the same value.
//
// Integer forms whose computation would divide by zero (Wrap with
// upper = lower - 1, PingPong with start = stop, the grid roundings with
// grid 0) throw vl::VLException "Division by zero in {node}." both when
// folded (a compile error) and at run time (a script error). The Float forms
// follow IEEE rules, except that folding CeilToGrid with a zero grid is refused
// like the integer forms.

#include "sdk/System/StringView.h"

#include <cstdint>

namespace vl::event
{
	template <class T>
	struct PrimitiveMath
	{
		// Registers the natives and the nodes of T, in node order, under the filter.
		static void Register(sys::WStringView typeName, sys::WStringView filter);
	};

	extern template struct PrimitiveMath<std::uint8_t>;
	extern template struct PrimitiveMath<std::int32_t>;
	extern template struct PrimitiveMath<float>;
}
