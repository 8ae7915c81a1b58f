#include "engine/Event/Jit/IntrinsicChecks.h"

#include "engine/Event/Binding/ValidityContext.h"
#include "engine/Event/Compile/CompilationErrorContext.h"
#include "engine/Event/Model/UnitContext.h"
#include "sdk/System/Format.h"

namespace vl::event::impl
{
	namespace
	{
		constexpr std::uint8_t INTRINSIC_OUTPUT_PIN = 0;
	}

	bool canAddIntrinsic(const UnitContext& unit, bool isConst) { return unit.IsStateCompatible(isConst, true); }

	void checkIsValidAtIntrinsic(ValidityContext& context, bool isConst) { context.CheckStaticConst(isConst, true); }

	void checkBlockBodyErrors(const CompilationErrorContext& context, std::uint8_t mode)
	{
		const CompilerMessage::Pin body{INTRINSIC_OUTPUT_PIN, 0};
		if (!context.IsOutputConnected(0))
			context.ReportCompileWarning(CompileWarning::SuperflousNode, body, sys::format(u"{} has no body.", context.GetCommandName()));
		else if (mode == static_cast<std::uint8_t>(BlockBodyMode::AtLeastOnce))
			checkUnreachableAfterBlock(context, 0, 1);
		else if (mode >= static_cast<std::uint8_t>(BlockBodyMode::Never))
			context.ReportCompileWarning(CompileWarning::SuperflousNode, body,
				sys::format(u"{}s body is never executed.", context.GetCommandName()));
	}

	void checkUnreachableAfterBlock(const CompilationErrorContext& context, std::uint8_t blockSlot, std::uint8_t nextSlot)
	{
		if (!context.IsOutputExited(blockSlot) || !context.IsOutputConnected(nextSlot))
			return;
		context.ReportCompileWarning(CompileWarning::UnreachableNode, CompilerMessage::Pin{INTRINSIC_OUTPUT_PIN, nextSlot},
			sys::format(u"Unreachable code after '{}'-block at slot '{}': The nodes main-block always exits the current frame before ending.",
				context.GetCommandName(), nextSlot));
	}
}
