#pragma once
// The array nodes' evaluation on constant inputs: each reads the constants
// it needs and returns the node's results, or reports the misuse the
// constants show as a compile error on the node. An input without a
// constant leaves the node to run time (no result, no error). Wherever run
// time gives a result for the same inputs, the folded one equals it.

namespace vl::event
{
	class ConstexprEvaluationContext;

	namespace impl
	{
		void evaluateArraySize(ConstexprEvaluationContext& context);
		void evaluateIsArrayEmpty(ConstexprEvaluationContext& context);
		void evaluateArrayMaxIndex(ConstexprEvaluationContext& context);
		void evaluateClampToArrayBounds(ConstexprEvaluationContext& context);
		void evaluateWrapToArrayBounds(ConstexprEvaluationContext& context);
		void evaluateGetArrayElement(ConstexprEvaluationContext& context);
		void evaluateGetArrayBack(ConstexprEvaluationContext& context);
		void evaluateGetArrayElementOrDefault(ConstexprEvaluationContext& context);
		void evaluateGetSubArray(ConstexprEvaluationContext& context);
		void evaluateArrayContains(ConstexprEvaluationContext& context);
		void evaluateMakeArray(ConstexprEvaluationContext& context);
	}
}
