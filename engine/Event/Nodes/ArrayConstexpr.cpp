#include "engine/Event/Nodes/ArrayConstexpr.h"

#include "engine/Core/ArrayView.h"
#include "engine/Event/Binding/RuntimeCommand.h"
#include "engine/Event/Binding/RuntimeDeclaration.h"
#include "engine/Event/Nodes/ConstexprEvaluationContext.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringView.h"

#include <cstdint>
#include <optional>
#include <tuple>

namespace vl::event
{
	namespace
	{
		std::optional<core::ConstArrayView> constantArrayAt(const ConstexprEvaluationContext& context, std::uint8_t slot)
		{
			if (const std::optional<core::ConstVariableView> value = context.QueryAttributeValue(slot))
				return core::ConstArrayView(*value);
			return std::nullopt;
		}

		// Clamp and wrap: the value first, then the array.
		template <class Index>
		void evaluateBounds(ConstexprEvaluationContext& context, sys::WStringView name, Index index)
		{
			const std::optional<std::int32_t> value = context.QueryAttributeValueAs<std::int32_t>(0);
			const std::optional<core::ConstArrayView> array = constantArrayAt(context, 1);
			if (!value || !array)
				return;
			if (array->IsEmpty())
			{
				context.ReportError(CompileError::InvalidAttributeValue, sys::format(u"{} called on empty constant array.", name));
				return;
			}
			context.ReturnInt(static_cast<std::int32_t>(index(*value, static_cast<std::int64_t>(array->Size()))));
		}
	}

	namespace impl
	{
		void evaluateArraySize(ConstexprEvaluationContext& context)
		{
			if (const std::optional<core::ConstArrayView> array = constantArrayAt(context, 0))
				context.ReturnInt(static_cast<std::int32_t>(array->Size()));
		}

		void evaluateIsArrayEmpty(ConstexprEvaluationContext& context)
		{
			if (const std::optional<core::ConstArrayView> array = constantArrayAt(context, 0))
				context.ReturnBool(array->IsEmpty());
		}

		void evaluateArrayMaxIndex(ConstexprEvaluationContext& context)
		{
			const std::optional<core::ConstArrayView> array = constantArrayAt(context, 0);
			if (!array)
				return;
			if (array->IsEmpty())
				context.ReportError(CompileError::InvalidAttributeValue, u"MaxIndex called on an empty array.");
			else
				context.ReturnInt(static_cast<std::int32_t>(array->Size() - 1));
		}

		void evaluateClampToArrayBounds(ConstexprEvaluationContext& context)
		{
			evaluateBounds(context, u"ClampToArrayBounds", [](std::int64_t value, std::int64_t size) { return value < 0 ? 0 : (value >= size ? size - 1 : value); });
		}

		void evaluateWrapToArrayBounds(ConstexprEvaluationContext& context)
		{
			evaluateBounds(context, u"WrapToArrayBounds",
				[](std::int64_t value, std::int64_t size)
				{
					const std::int64_t wrapped = value % size;
					return wrapped < 0 ? wrapped + size : wrapped;
				});
		}

		// A negative index is out of range, as the run-time read finds it.
		void evaluateGetArrayElement(ConstexprEvaluationContext& context)
		{
			const std::optional<core::ConstArrayView> array = constantArrayAt(context, 0);
			const std::optional<std::int32_t> index = context.QueryAttributeValueAs<std::int32_t>(1);
			if (!array || !index)
				return;
			const core::ConstVariableView element = array->GetElementSafe(static_cast<std::uint32_t>(*index));
			if (!element.GetDataPointer())
			{
				context.ReportError(CompileError::InvalidUseOfConst,
					sys::format(u"Out-of-bounds access of constexpr-element {} in array with size {}", *index, static_cast<std::int64_t>(array->Size())));
				return;
			}
			context.ReturnVariableView(element);
		}

		void evaluateGetArrayBack(ConstexprEvaluationContext& context)
		{
			const std::optional<core::ConstArrayView> array = constantArrayAt(context, 0);
			if (!array)
				return;
			if (array->IsEmpty())
				context.ReportError(CompileError::InvalidUseOfConst, u"Out-of-bounds access of back-element of constexpr array (which is empty).");
			else
				context.ReturnVariableView(array->Back());
		}

		void evaluateGetArrayElementOrDefault(ConstexprEvaluationContext& context)
		{
			const std::optional<core::ConstArrayView> array = constantArrayAt(context, 0);
			const std::optional<std::int32_t> index = context.QueryAttributeValueAs<std::int32_t>(1);
			if (!array || !index)
				return;
			const core::ConstVariableView element = array->GetElementSafe(static_cast<std::uint32_t>(*index));
			if (element.GetDataPointer())
				context.ReturnVariableView(element);
			else
				context.ReturnAttributeValue(2);
		}

		// The bounds the run-time routine refuses are refused with its texts; reversed bounds in range give an empty array.
		void evaluateGetSubArray(ConstexprEvaluationContext& context)
		{
			const std::optional<core::ConstArrayView> array = constantArrayAt(context, 0);
			const std::optional<std::int32_t> firstValue = context.QueryAttributeValueAs<std::int32_t>(1);
			const std::optional<std::int32_t> lastValue = context.QueryAttributeValueAs<std::int32_t>(2);
			if (!array || !firstValue || !lastValue)
				return;
			const auto first = static_cast<std::uint32_t>(*firstValue);
			const auto last = static_cast<std::uint32_t>(*lastValue);
			const std::uint32_t size = array->Size();
			if (first >= size)
			{
				context.ReportError(CompileError::InvalidAttributeValue, sys::format(u"FirstIndex {} is not in range ({})", first, size));
				return;
			}
			if (last - 1u >= size)
			{
				context.ReportError(CompileError::InvalidAttributeValue, sys::format(u"LastIndex {} is not in range ({})", last, size));
				return;
			}
			core::Variable result(array->GetElementTypeId().AsArray());
			const core::ArrayView elements(result.ToView());
			if (first < last)
			{
				elements.Reserve(last - first);
				for (std::uint32_t position = first; position < last; ++position)
					elements.PushBack(array->GetElement(position));
			}
			context.ReturnVariable(result);
		}

		void evaluateArrayContains(ConstexprEvaluationContext& context)
		{
			const std::optional<core::ConstArrayView> array = constantArrayAt(context, 0);
			const std::optional<core::ConstVariableView> element = context.QueryAttributeValue(1);
			if (!array || !element)
				return;
			const auto found = array->Contains(*element);
			ConstexprEvaluationContext::Results results;
			results.PushBack(core::Variable::FromValue(found.IsValid()));
			results.PushBack(core::Variable::FromValue(found.IsValid() ? static_cast<std::int32_t>(found.Get()) : std::int32_t{-1}));
			context.ReturnValues(std::move(results));
		}

		// The result type is the node's declared return, also without elements.
		void evaluateMakeArray(ConstexprEvaluationContext& context)
		{
			const std::optional<sys::Vector<core::ConstVariableView, std::uint8_t>> elements = context.QueryAllAttributeValues();
			if (!elements)
				return;
			core::Variable result(context.GetDeclaration(false).GetReturn(0).type);
			const core::ArrayView array(result.ToView());
			array.Reserve(elements->Size());
			for (const core::ConstVariableView element : *elements)
				array.PushBack(element);
			context.ReturnVariable(result);
		}
	}
}
