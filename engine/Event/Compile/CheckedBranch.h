#pragma once
// The two-way branch of a call context's command: output 0 when the check
// written on the script stack holds, output 1 when it does not, both in one
// scope; a check known at compile time compiles only the taken output. With
// `sequence`, output 2 follows whichever branch ran, unless both left the frame.

#include "sdk/System/FunctionRef.h"

#include <optional>

namespace vl::event
{
	class CompilationCallContext;

	namespace impl
	{
		void compileCheckedBranch(CompilationCallContext& context, bool sequence, sys::FunctionRef<void()> writeCheck,
			sys::FunctionRef<std::optional<bool>()> queryConstant);
	}
}
