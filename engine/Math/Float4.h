#pragma once
// Four floats in one SSE register, through the compiler's vector extension
// (SSE2, the x86-64 baseline; no intrinsics header needed).
//
// Each operator works lane by lane with the IEEE operation of one float, so
// a lane holds exactly what the scalar formula computes when the vector code
// keeps the formula's order of operations. The math sources build with
// -ffp-contract=off, and the baseline has no fused multiply-add, so a product
// followed by a sum is never fused into one rounding.

namespace vl::math::impl
{
	using Float4 = float __attribute__((vector_size(16)));
	// The same register read as four 32-bit integers (the lanes' bits).
	using Int4 = int __attribute__((vector_size(16)));

	// Unaligned loads and stores of four consecutive floats.
	inline Float4 loadFloat4(const void* source) noexcept
	{
		Float4 value;
		__builtin_memcpy(&value, source, sizeof value);
		return value;
	}

	inline void storeFloat4(void* target, Float4 value) noexcept { __builtin_memcpy(target, &value, sizeof value); }
}
