#pragma once
// Placement and compile warnings shared by the intrinsic nodes and the nodes
// that own a body block (loops, iterations, undo blocks): output 0 is the
// body, output 1 the continuation after it.

#include <cstdint>

namespace vl::event
{
	class CompilationErrorContext;
	class UnitContext;
	class ValidityContext;

	namespace impl
	{
		// What the caller knows of how often a body runs.
		enum class BlockBodyMode : std::uint8_t
		{
			Unknown = 0,
			AtLeastOnce = 1,
			// 2 and above.
			Never = 2,
		};

		// An intrinsic may be placed in every unit, static ones included; a const unit takes only const intrinsics.
		bool canAddIntrinsic(const UnitContext& unit, bool isConst);
		void checkIsValidAtIntrinsic(ValidityContext& context, bool isConst);

		// Warns of a body that is not connected, or (mode Never) never runs;
		// a body that runs at least once is checked for code after it that
		// cannot be reached.
		void checkBlockBodyErrors(const CompilationErrorContext& context, std::uint8_t mode);
		// Warns at the next slot when it is connected although the block always leaves the frame.
		void checkUnreachableAfterBlock(const CompilationErrorContext& context, std::uint8_t blockSlot, std::uint8_t nextSlot);
	}
}
