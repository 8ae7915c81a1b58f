#include "engine/Event/Nodes/IntrinsicBindRegistryEntry.h"

#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

namespace vl::event::impl
{
	void reportConstexprException(ConstexprEvaluationContext& context, const std::exception& error)
	{
		context.ReportError(CompileError::ConstexprEvaluation, sys::format(u"Error try to evaluate constexpr: {}", sys::fromUtf8(error.what())));
	}
}
