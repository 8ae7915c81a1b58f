// The index helpers of arrays of every element type and the random draw that
// the shuffles share.

#include "engine/Event/Nodes/ArrayIntrinsicLibrary.h"
#include "engine/Event/Runtime/ExecutionState.h"
#include "engine/Event/Runtime/Stack.h"
#include "engine/System/Random.h"
#include "sdk/System/Format.h"
#include "sdk/System/Vector.h"

#include <stdexcept>

namespace vl::event::impl
{
	namespace
	{
		// Only the size is read, so any element type will do.
		std::uint32_t popBoundsArraySize(const ExecutionState& state, const char* node)
		{
			const auto* array = state.pStack->Pop<const sys::Vector<char, std::uint32_t>*>();
			if (array->Size() == 0)
				throw std::out_of_range(sys::format("{} called on empty array.", node));
			return array->Size();
		}
	}

	std::uint32_t randomIntInclusive(std::uint32_t a, std::uint32_t b) noexcept
	{
		constexpr std::uint32_t all = 0xFFFFFFFFu;
		const std::uint32_t span = b - a;
		if (span == all)
			return a + sys::Random::Next();
		const std::uint32_t count = span + 1;
		if (count == 1)
			return a;
		// Outputs in the last, incomplete block of `count` values are drawn again.
		std::uint32_t value = sys::Random::Next();
		while (value / count >= all / count && all % count != count - 1)
			value = sys::Random::Next();
		return a + value % count;
	}

	void wrapToArrayBounds(const ExecutionState& state)
	{
		const std::int64_t size = popBoundsArraySize(state, WRAP_NAME);
		// In 64 bits the lowest Int folds without overflow.
		std::int64_t wrapped = state.pStack->Pop<std::int32_t>() % size;
		if (wrapped < 0)
			wrapped += size;
		state.pStack->Push(static_cast<std::int32_t>(wrapped));
	}

	void clampToArrayBounds(const ExecutionState& state)
	{
		const std::int64_t size = popBoundsArraySize(state, CLAMP_NAME);
		const std::int64_t value = state.pStack->Pop<std::int32_t>();
		const std::int64_t clamped = value < 0 ? 0 : (value >= size ? size - 1 : value);
		state.pStack->Push(static_cast<std::int32_t>(clamped));
	}

	void randomArrayIndex(const ExecutionState& state)
	{
		// Size 0 asks for [0, 2^32 - 1]: one raw draw.
		const std::uint32_t size = state.pStack->Pop<std::uint32_t>();
		state.pStack->Push(static_cast<std::int32_t>(randomIndex(size - 1)));
	}
}
