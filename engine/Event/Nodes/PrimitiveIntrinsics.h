#pragma once
// The Byte, Int and Float node library: per type the arithmetic (Add, Sub,
// Mul, Div, Mod), comparison (LessEqual, Less, GreaterEqual, Greater) and
// in-place assignment nodes (Increment, Decrement, AddAssign, SubAssign,
// MulAssign, DivAssign), named operation word + type name ("AddByte",
// "LessEqualInt"), followed by the math nodes of PrimitiveMath.h; then the
// mixed nodes MulIntFloat and DivIntFloat.
//
// Value nodes compile to their operands and one instruction and fold to the
// value the code computes: Byte results are reduced to 8 bits in both, and
// Float comparisons follow IEEE rules in both (the code calls a native,
// since the instruction set compares words as signed integers). Folding a
// division that the code would refuse (a zero divisor, -2147483648 by -1)
// is a compile error and leaves the node to run time.

#include "sdk/System/StringView.h"

#include <cstdint>

namespace vl::event
{
	template <class T>
	struct PrimitiveIntrinsics
	{
		// The fifteen families of T in order, then its math nodes, all under the filter.
		static void Register(sys::WStringView typeName, sys::WStringView filter);
	};

	extern template struct PrimitiveIntrinsics<std::uint8_t>;
	extern template struct PrimitiveIntrinsics<std::int32_t>;
	extern template struct PrimitiveIntrinsics<float>;

	// Int, Float and Byte under "Builtin", then MulIntFloat and DivIntFloat.
	void registerPrimitiveIntrinsics();
}
