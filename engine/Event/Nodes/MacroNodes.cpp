#include "engine/Event/Nodes/MacroNodes.h"

#include "engine/Event/Binding/ValidityContext.h"
#include "engine/Event/Model/Command.h"
#include "engine/Event/Model/Instance.h"
#include "engine/Event/Model/UnitContext.h"
#include "engine/Event/Runtime/RuntimeMacro.h"
#include "sdk/System/Exception.h"

namespace vl::event
{
	namespace
	{
		// One "In" and one "Out" per macro body, and only there.
		bool macroBodyNodeCanAdd(const UnitContext& unit, const Macro& macro, TargetType type) noexcept
		{
			if (!unit.IsSameBaseMethod(macro))
				return false;
			for (const auto& [uid, command] : unit.GetUnit().GetNodes())
				if (command->GetEntry().GetTargetType() == type)
					return false;
			return true;
		}
	}

	const RuntimeMacro* InstanceObjectRegistryEntry<Macro>::GetRuntime() const noexcept
	{
		return static_cast<const RuntimeMacro*>(BaseInstanceObjectRegistryEntry::GetRuntime());
	}

	void BaseMacroEntry::CheckIsValidAt(ValidityContext& context) const
	{
		// Without linked data there is nothing to check against yet.
		const RuntimeMacro* macro = GetRuntime();
		const RuntimeInstance* instance = GetRuntimeInstance();
		if (macro && instance)
			CheckMacroValidity(context, *macro, *instance);
	}

	void BaseMacroEntry::OnCompile(CompilationContext&) const
	{
		throw VLException("Macro nodes are expanded in place and never compiled as calls.");
	}

	// MacroNodeEntry.

	bool MacroNodeEntry::CanAdd(const UnitContext& unit) const
	{
		const Macro& macro = GetMacro();
		// A macro expanding inside its own body would never end.
		return !unit.IsSameBaseMethod(macro) && unit.CanAdd(macro.IsConst(), macro.IsStatic(), macro.GetInstance(), macro.GetVisibility(), true);
	}

	// A faithful image of the macro's signature.
	Declaration MacroNodeEntry::GenerateDeclaration() const
	{
		const Macro& macro = GetMacro();
		Declaration::Inputs inputs;
		for (const InputDeclaration& input : macro.GetInputs())
			inputs.EmplaceBack(input);
		Declaration::Outputs outputs;
		for (const OutputDeclaration& output : macro.GetOutputs())
			outputs.EmplaceBack(output);
		Declaration::Attributes attributes;
		for (const AttributeDeclaration& attribute : macro.GetAttributes())
			attributes.EmplaceBack(attribute);
		Declaration::Returns returns;
		for (const ReturnDeclaration& returned : macro.GetReturns())
			returns.EmplaceBack(returned);
		Declaration::Delegates delegates;
		for (const DelegateDeclaration& delegate : macro.GetInDelegates())
			delegates.EmplaceBack(delegate);
		return Declaration(macro.GetScope(), std::move(inputs), std::move(outputs), std::move(attributes), std::move(returns), std::move(delegates));
	}

	std::optional<std::u16string> MacroNodeEntry::QueryPendingName() const { return GetMacro().GetScope(); }

	void MacroNodeEntry::CheckMacroValidity(ValidityContext& context, const RuntimeMacro& macro, const RuntimeInstance& instance) const
	{
		context.CheckInstanceAccess(GetMacro().IsConst(), macro.IsStatic(), instance, macro.GetVisibility(), true);
	}

	// MacroInEntry: the mirror of the signature's input side.

	bool MacroInEntry::CanAdd(const UnitContext& unit) const { return macroBodyNodeCanAdd(unit, GetMacro(), TargetType::MacroIn); }

	Declaration MacroInEntry::GenerateDeclaration() const
	{
		const Macro& macro = GetMacro();
		Declaration::Outputs outputs;
		for (const InputDeclaration& input : macro.GetInputs())
			outputs.EmplaceBack(input.GetName().ToString(), false);
		Declaration::Returns returns;
		for (const AttributeDeclaration& attribute : macro.GetAttributes())
			returns.EmplaceBack(attribute.GetName().ToString(), attribute.GetTypeId(), attribute.IsReference());
		Declaration::Delegates outDelegates;
		for (const DelegateDeclaration& delegate : macro.GetInDelegates())
			outDelegates.EmplaceBack(delegate);
		return Declaration(u"In", {}, std::move(outputs), {}, std::move(returns), {}, std::move(outDelegates));
	}

	void MacroInEntry::CheckMacroValidity(ValidityContext& context, const RuntimeMacro& macro, const RuntimeInstance&) const
	{
		context.CheckMacro(macro);
	}

	// MacroOutEntry: the mirror of the output side; its results may stay unconnected.

	bool MacroOutEntry::CanAdd(const UnitContext& unit) const { return macroBodyNodeCanAdd(unit, GetMacro(), TargetType::MacroOut); }

	Declaration MacroOutEntry::GenerateDeclaration() const
	{
		const Macro& macro = GetMacro();
		Declaration::Inputs inputs;
		for (const OutputDeclaration& output : macro.GetOutputs())
			inputs.EmplaceBack(output.GetName().ToString());
		Declaration::Attributes attributes;
		for (const ReturnDeclaration& returned : macro.GetReturns())
			attributes.EmplaceBack(returned.GetName().ToString(), core::BaseAttributeEntry::TypeParam(returned.GetTypeId()), false,
				returned.IsReference(), true);
		return Declaration(u"Out", std::move(inputs), {}, std::move(attributes), {});
	}

	void MacroOutEntry::CheckMacroValidity(ValidityContext& context, const RuntimeMacro& macro, const RuntimeInstance&) const
	{
		context.CheckMacro(macro);
	}
}
