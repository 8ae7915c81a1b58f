#pragma once
// The compile scheme of nodes that may suspend the script: a static test
// decides at compile time whether the node always, never or only sometimes
// suspends; in the last case the code is
//
//     begin; L: condition; yield-if(-not) L; end
//
// and the script resumes at L until the condition lets it pass.

#include "engine/Event/CompilationCallContext.h"

#include <cstdint>

namespace vl::event
{
	enum class StaticYieldResult : std::uint8_t
	{
		// Decided at run time.
		Dynamic = 0,
		// Suspended for ever: the outputs are never reached.
		Always = 1,
		Never = 2,
	};

	// What the callbacks of one compilation share.
	struct YieldCompileState
	{
		// The functor the node calls, when it has one.
		sys::StringView functor;
		LocalLocation timer;
		LabelId interrupted = 0;
		bool beganRun = false;
		bool isConstant = false;
	};

	struct YieldCallbacks
	{
		void (*begin)(CompilationCallContext& context, YieldCompileState& state) = nullptr;
		// True writes a yield-if, false a yield-if-not to the loop label.
		bool (*condition)(CompilationCallContext& context, YieldCompileState& state) = nullptr;
		void (*end)(CompilationCallContext& context, YieldCompileState& state) = nullptr;
		StaticYieldResult (*staticTest)(const CompilationCallContext& context) = nullptr;
	};

	namespace impl
	{
		void compileYield(CompilationCallContext& context, const YieldCallbacks& callbacks, YieldCompileState& state);
	}
}
