#include "engine/Event/Nodes/MethodNodes.h"

#include "engine/Event/Binding/ValidityContext.h"
#include "engine/Event/Model/Command.h"
#include "engine/Event/Model/CommandData.h"
#include "engine/Event/Model/Instance.h"
#include "engine/Event/Model/UnitContext.h"
#include "engine/Event/Nodes/MethodCallData.h"
#include "engine/Event/Runtime/RuntimeInstance.h"
#include "engine/Event/Runtime/RuntimeMethod.h"
#include "sdk/System/Format.h"

namespace vl::event
{
	namespace
	{
		// In and Out stand only in the method's own body: a method with
		// execution pins takes one In and any number of Out nodes, a const
		// method any number of In nodes and one Out node.
		bool methodBodyNodeCanAdd(const UnitContext& unit, const Method& method, TargetType type) noexcept
		{
			if (!unit.IsSameMethod(method))
				return false;
			const bool repeatable = method.IsConst() ? type == TargetType::MethodIn : type == TargetType::MethodOut;
			if (repeatable)
				return true;
			for (const auto& [uid, command] : unit.GetUnit().GetNodes())
				if (command->GetEntry().GetTargetType() == type)
					return false;
			return true;
		}

		// The same method's pins, a method with execution pins gets one unnamed input and output.
		Declaration callDeclaration(const Method& method, std::u16string name, Declaration::Attributes attributes)
		{
			Declaration::Returns returns;
			for (const ReturnDeclaration& returned : method.GetReturns())
				returns.EmplaceBack(returned);
			Declaration::Delegates delegates;
			for (const DelegateDeclaration& delegate : method.GetInDelegates())
				delegates.EmplaceBack(delegate);
			return Declaration::Create(method.CanCallConst(), std::move(name), std::move(attributes), std::move(returns), std::move(delegates));
		}

		Declaration::Attributes copyMethodAttributes(const Method& method)
		{
			Declaration::Attributes attributes;
			for (const AttributeDeclaration& attribute : method.GetAttributes())
				attributes.EmplaceBack(attribute);
			return attributes;
		}

		sys::Pointer<BaseCommandData> plainCallData() { return sys::Pointer<BaseCommandData>(new MethodCallData()); }

		// The base class's method of the same name when it is another method and not private.
		const Method* visibleBaseMethod(const Method& method) noexcept
		{
			const Instance* base = method.GetInstance().GetBase();
			const Method* found = base ? base->GetMethodSafe(method.GetName()) : nullptr;
			return found && found != &method && found->GetVisibility() != Visibility::Private ? found : nullptr;
		}
	}

	const RuntimeMethod* InstanceObjectRegistryEntry<Method>::GetRuntime() const noexcept
	{
		return static_cast<const RuntimeMethod*>(BaseInstanceObjectRegistryEntry::GetRuntime());
	}

	// MethodCallEntry.

	MethodCallEntry::MethodCallEntry(Method& method, bool classCall)
		: InstanceObjectBaseCallEntry<Method>(TargetType::MethodCall, method, u"Call", classCall, method.CanCallConst(), false)
	{
		MarkCanYield(false);
		const auto handler = core::Action<>::Bind<&MethodCallEntry::OnMethodChanged>(this);
		if (!method.IsDirtyBound(handler))
			method.BindDirty(handler);
	}

	void MethodCallEntry::OnMethodChanged()
	{
		SetIsConst(GetObject().CanCallConst());
		// A decorator offers no operations yet, so no attribute is watched either way.
		SetWatchedAttributeSlot(NO_WATCHED_SLOT);
	}

	void MethodCallEntry::OnRemoved()
	{
		const_cast<Method&>(GetObject()).UnbindDirty(core::Action<>::Bind<&MethodCallEntry::OnMethodChanged>(this));
		InstanceObjectBaseCallEntry<Method>::OnRemoved();
	}

	// An override in the unit's class hides the base's self form there.
	bool MethodCallEntry::CanAdd(const UnitContext& unit) const
	{
		if (!InstanceObjectBaseCallEntry<Method>::CanAdd(unit))
			return false;
		return IsIntercom() || unit.GetInstance().GetMethodSafe(GetObject().GetName()) == &GetObject();
	}

	void MethodCallEntry::CheckIsValidAt(ValidityContext& context) const
	{
		InstanceObjectBaseCallEntry<Method>::CheckIsValidAt(context);
		if (IsIntercom() || context.HasFailed())
			return;
		const RuntimeMethod* own = GetRuntime();
		const RuntimeMethod* resolved = context.GetInstance().TryGetMethod(GetObject().GetName());
		if (own && resolved && resolved != own)
			context.ReportInvalidCommand(u"Method is hidden due to other method with same name in child-class.");
	}

	Declaration MethodCallEntry::GenerateDeclaration() const
	{
		const Method& method = GetObject();
		return callDeclaration(method, *QueryPendingName(), MakeCallAttributes(method.GetAttributes()));
	}

	std::optional<std::u16string> MethodCallEntry::QueryPendingName() const
	{
		return IsIntercom() ? GetObject().GetScope() : GetObject().GetName().ToString();
	}

	sys::Pointer<BaseCommandData> MethodCallEntry::OnCreateData() const { return GetObject().CreateData(); }

	// MethodBaseEntry.

	MethodBaseEntry::MethodBaseEntry(Method& method) : InstanceObjectRegistryEntry<Method>(TargetType::MethodCall, method, true) {}

	bool MethodBaseEntry::CanAdd(const UnitContext& unit) const
	{
		const Method& method = GetObject();
		return unit.BelongsToInstance(method.GetInstance(), Visibility::Private, false) && visibleBaseMethod(method) != nullptr;
	}

	void MethodBaseEntry::CheckIsValidAt(ValidityContext& context) const
	{
		const RuntimeInstance* owner = GetRuntimeInstance();
		const RuntimeMethod* method = GetRuntime();
		if (!owner || !method)
			return;
		if (&context.GetInstance() != owner)
		{
			context.ReportInvalidCommand(u"Command is not visible.");
			return;
		}
		const RuntimeInstance* base = owner->GetBase();
		if (!base)
		{
			context.ReportInvalidCommand(u"Instance has no base.");
			return;
		}
		const RuntimeMethod* inBase = base->TryGetMethod(method->GetObjectName());
		if (inBase == method)
			context.ReportInvalidCommand(u"Method is the same in base.");
		else if (!inBase || inBase->GetVisibility() == Visibility::Private)
			context.ReportInvalidCommand(u"Base-instance has no matching method.");
	}

	Declaration MethodBaseEntry::GenerateDeclaration() const
	{
		const Method& method = GetObject();
		return callDeclaration(method, *QueryPendingName(), copyMethodAttributes(method));
	}

	std::optional<std::u16string> MethodBaseEntry::QueryPendingName() const { return sys::format(u"Base::{}", GetObject().GetName()); }

	sys::Pointer<BaseCommandData> MethodBaseEntry::OnCreateData() const { return plainCallData(); }

	// MethodSuperEntry.

	MethodSuperEntry::MethodSuperEntry(Method& method) : InstanceObjectRegistryEntry<Method>(TargetType::MethodSuper, method, false)
	{
		MarkCanYield(false);
	}

	bool MethodSuperEntry::CanAdd(const UnitContext& unit) const
	{
		return unit.IsSameMethod(GetObject()) && GetObject().QueryOverriddenMethod(false).HasValue();
	}

	void MethodSuperEntry::CheckIsValidAt(ValidityContext& context) const
	{
		const RuntimeMethod* method = GetRuntime();
		if (!method || !context.CheckMethod(*method))
			return;
		if (!method->GetOverriddenMethod())
			context.ReportInvalidCommand(u"There is not base-method in parent-instance.");
	}

	Declaration MethodSuperEntry::GenerateDeclaration() const { return callDeclaration(GetObject(), u"Super", copyMethodAttributes(GetObject())); }

	std::optional<std::u16string> MethodSuperEntry::QueryPendingName() const { return u"Super"; }

	sys::Pointer<BaseCommandData> MethodSuperEntry::OnCreateData() const { return plainCallData(); }

	// MethodInEntry.

	MethodInEntry::MethodInEntry(Method& method) : InstanceObjectRegistryEntry<Method>(TargetType::MethodIn, method, true) {}

	bool MethodInEntry::CanAdd(const UnitContext& unit) const { return methodBodyNodeCanAdd(unit, GetObject(), TargetType::MethodIn); }

	void MethodInEntry::CheckIsValidAt(ValidityContext& context) const
	{
		if (const RuntimeMethod* method = GetRuntime())
			context.CheckMethod(*method);
	}

	const Declaration::Outputs& impl::methodFinalizerOutputs()
	{
		static const Declaration::Outputs s_outputs = []
		{
			Declaration::Outputs outputs;
			outputs.EmplaceBack(u"in", false);
			outputs.EmplaceBack(u"finalizer", false);
			return outputs;
		}();
		return s_outputs;
	}

	// The arguments arrive as the node's returns; the caller's in-delegates leave through its delegates.
	Declaration MethodInEntry::GenerateDeclaration() const
	{
		const Method& method = GetObject();
		Declaration::Outputs outputs;
		if (method.HasFinalizer() && !method.IsConst())
			outputs = impl::methodFinalizerOutputs();
		else if (!method.IsConst())
			outputs.EmplaceBack(u"", false);
		Declaration::Returns returns;
		for (const AttributeDeclaration& attribute : method.GetAttributes())
			returns.EmplaceBack(attribute.GetName().ToString(), attribute.GetTypeId(), attribute.IsReference());
		Declaration::Delegates outDelegates;
		for (const DelegateDeclaration& delegate : method.GetInDelegates())
			outDelegates.EmplaceBack(delegate);
		return Declaration(u"In", {}, std::move(outputs), {}, std::move(returns), {}, std::move(outDelegates));
	}

	AttributeStorageType MethodInEntry::QueryReturnStorageType(AttributeStorageContext context) const
	{
		return context.returned ? impl::getReturnStorageType(context.returned->GetTypeId()) : AttributeStorageType::Default;
	}

	// MethodOutEntry.

	MethodOutEntry::MethodOutEntry(Method& method) : InstanceObjectRegistryEntry<Method>(TargetType::MethodOut, method, true) {}

	bool MethodOutEntry::CanAdd(const UnitContext& unit) const { return methodBodyNodeCanAdd(unit, GetObject(), TargetType::MethodOut); }

	void MethodOutEntry::CheckIsValidAt(ValidityContext& context) const
	{
		if (const RuntimeMethod* method = GetRuntime())
			context.CheckMethod(*method);
	}

	// The results are its inputs; any may stay unconnected.
	Declaration MethodOutEntry::GenerateDeclaration() const
	{
		const Method& method = GetObject();
		Declaration::Inputs inputs;
		if (!method.IsConst())
			inputs.EmplaceBack(u"");
		Declaration::Attributes attributes;
		for (const ReturnDeclaration& returned : method.GetReturns())
			attributes.EmplaceBack(returned.GetName().ToString(), core::BaseAttributeEntry::TypeParam(returned.GetTypeId()), false,
				returned.IsReference(), true);
		return Declaration(u"Out", std::move(inputs), {}, std::move(attributes), {});
	}
}
