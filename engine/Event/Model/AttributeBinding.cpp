#include "engine/Event/Model/AttributeBinding.h"

#include "engine/Core/AttributeEntry.h"
#include "engine/Event/Binding/BaseIntegrationUnit.h"
#include "engine/Event/Log.h"
#include "engine/Event/Model/Instance.h"
#include "engine/Event/Model/Registry.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

namespace vl::event
{
	namespace
	{
		constexpr sys::WStringView kBindingSeparator = u"::";

		// The text before the last "::" (empty without one).
		sys::WStringView bindingScopeText(sys::WStringView binding) noexcept
		{
			const std::size_t separator = binding.FindLast(kBindingSeparator);
			return separator == sys::WStringView::npos ? sys::WStringView() : binding.SubView(0, separator);
		}
	}

	std::u16string AttributeBindingCheckError::Format() const
	{
		if (!object && binding.IsEmpty())
			return sys::format(u"Invalid binding for '{}'.", binding);
		std::u16string predicate;
		if (!object)
			predicate = u"does not exist on this instance.";
		else if (!isInvokable)
			predicate = u"is not marked invokable.";
		else if (!isCompatible)
			predicate = sys::format(u"has an incompatible signature(needs to be {}).", attribute->GetTypeId().ToString());
		else
			predicate = u"is not static (needs to be in order to be bound globally).";
		return sys::format(isMethod ? u"Method '{}' {}" : u"Variable '{}' {}", binding, predicate);
	}

	namespace impl
	{
		FullScope parseBindingScope(sys::WStringView text) noexcept
		{
			const std::size_t dot = text.Find(u'.');
			if (dot == sys::WStringView::npos)
				return FullScope{text, {}};
			return FullScope{text.SubView(0, dot), text.SubView(dot + 1)};
		}

		std::optional<BindingInstanceResult> tryGetBindingInstance(const Instance& instance, sys::WStringView binding)
		{
			const std::size_t separator = binding.FindLast(kBindingSeparator);
			if (separator == sys::WStringView::npos || separator == 0)
				return BindingInstanceResult{&instance, binding, false};
			const Instance* other = Registry::GetInstance(parseBindingScope(binding.SubView(0, separator)));
			if (!other)
				return std::nullopt;
			return BindingInstanceResult{other, binding.SubView(separator + kBindingSeparator.Size()), true};
		}

		const RuntimeMethod* createRuntimeMethodBinding(const BaseIntegrationUnit& unit, sys::WStringView binding)
		{
			const std::optional<BindingInstanceResult> found = tryGetBindingInstance(unit.GetInstance(), binding);
			if (!found)
			{
				Log::Error(nullptr, "Failed to create runtime event binding '{}'. Instance '{}' does not exist.", sys::toUtf8(binding),
					sys::toUtf8(bindingScopeText(binding)));
				return nullptr;
			}
			const Method* method = found->instance->GetMethodSafe(found->name);
			if (!method)
			{
				Log::Error(nullptr, "Failed to create runtime event binding for global method '{}'. Method does not exist in instance '{}'.",
					sys::toUtf8(binding), sys::toUtf8(found->instance->GetName()));
				return nullptr;
			}
			if (!method->IsInvokable())
			{
				Log::Error(nullptr, "Failed to create runtime event binding for global method '{}'. Method is not marked invokable.",
					sys::toUtf8(binding));
				return nullptr;
			}
			if (found->isGlobal)
			{
				if (!method->IsStatic())
				{
					Log::Error(nullptr, "Failed to create runtime event binding for global method '{}'. Method is not static.", sys::toUtf8(binding));
					return nullptr;
				}
				if (method->GetVisibility() != Visibility::Public)
				{
					Log::Error(nullptr, "Failed to create runtime event binding for global method '{}'. Method is not public.", sys::toUtf8(binding));
					return nullptr;
				}
			}
			return method->TryGetRuntime();
		}

		RuntimeVariableBinding createRuntimeVariableBinding(const BaseIntegrationUnit& unit, sys::WStringView binding)
		{
			const std::optional<BindingInstanceResult> found = tryGetBindingInstance(unit.GetInstance(), binding);
			if (!found)
				return {};
			const Variable* variable = found->instance->GetVariable(found->name);
			if (!variable)
			{
				Log::Error(nullptr, "Failed to create runtime event binding for variable '{}'. Variable does not exist in instance '{}'.",
					sys::toUtf8(binding), sys::toUtf8(found->instance->GetName()));
				return {};
			}
			if (variable->IsStatic())
				return RuntimeVariableBinding{variable->TryGetRuntime(), 2};
			if (!found->isGlobal)
				return RuntimeVariableBinding{variable->TryGetRuntime(), 1};
			Log::Error(nullptr, "Failed to create runtime event binding for global variable '{}'. Variable is not marked static (from instance '{}').",
				sys::toUtf8(binding), sys::toUtf8(found->instance->GetName()));
			return {};
		}
	}

	std::optional<AttributeBindingCheckError> checkAttributeBindingError(const Instance& instance, const core::BaseAttributeEntry& attribute,
		BindingEntryView binding)
	{
		const std::optional<impl::BindingInstanceResult> found = impl::tryGetBindingInstance(instance, binding.binding);
		if (binding.kind == 0)
		{
			if (!found)
				return std::nullopt;
			const Method* method = found->instance->GetMethodSafe(found->name);
			if (!method)
				return AttributeBindingCheckError{&attribute, binding.binding, nullptr, true, false, false, false};
			const bool isCompatible = method->GetAttributes().IsEmpty() && method->GetReturns().Size() == 1 &&
									  method->GetReturns()[0].GetTypeId() == attribute.GetTypeId();
			const bool isInvokable = method->IsInvokable();
			const bool isStaticOk = !found->isGlobal || (method->IsStatic() && method->GetVisibility() == Visibility::Public);
			if (isCompatible && isInvokable && isStaticOk)
				return std::nullopt;
			return AttributeBindingCheckError{&attribute, binding.binding, method, true, isCompatible, isInvokable, isStaticOk};
		}
		const Variable* variable = found ? found->instance->GetVariable(found->name) : nullptr;
		if (!variable)
			return AttributeBindingCheckError{&attribute, binding.binding, nullptr, false, false, true, false};
		const bool isCompatible = attribute.GetTypeId().IsCompatibleWith(variable->GetTypeId());
		const bool isStaticOk =
			!found->isGlobal || (variable->IsStatic() && variable->EvaluateGetterVisibility() == Visibility::Public);
		if (isCompatible && isStaticOk)
			return std::nullopt;
		return AttributeBindingCheckError{&attribute, binding.binding, variable, false, isCompatible, true, isStaticOk};
	}
}
