#pragma once
// The node types of a script macro: the macro node that users place
// ("{class}::{macro}", an image of the macro's signature) and, inside the
// macro's body, "In" (where its execution and data inputs arrive) and "Out"
// (where its outputs and results leave). The compiler expands macros in
// place, so none of them is ever compiled as a call.

#include "engine/Event/Binding/InstanceObjectEntries.h"
#include "engine/Event/Model/Method.h"

#include <optional>
#include <string>

namespace vl::event
{
	class RuntimeMacro;

	template <>
	class InstanceObjectRegistryEntry<Macro> : public BaseInstanceObjectRegistryEntry
	{
	public:
		const Macro& GetObject() const noexcept { return static_cast<const Macro&>(BaseInstanceObjectRegistryEntry::GetObject()); }
		const RuntimeMacro* GetRuntime() const noexcept;
		bool BelongsToObject(const Macro& macro) const noexcept { return &GetObject() == &macro; }

	protected:
		InstanceObjectRegistryEntry(TargetType targetType, Macro& macro, bool intrinsic) : BaseInstanceObjectRegistryEntry(targetType, macro, intrinsic) {}
	};

	class BaseMacroEntry : public InstanceObjectRegistryEntry<Macro>
	{
	public:
		const Macro& GetMacro() const noexcept { return GetObject(); }
		const ExecutionUnit& GetUnit() const noexcept { return GetObject().GetExecutionUnit(); }

		// The node's own check once the linked macro and class exist.
		void CheckIsValidAt(ValidityContext& context) const final;

	protected:
		BaseMacroEntry(Macro& macro, TargetType targetType) : InstanceObjectRegistryEntry<Macro>(targetType, macro, false) {}

		// Macros are expanded by the compiler; reaching this is a compiler fault.
		void OnCompile(CompilationContext& context) const final;
		virtual void CheckMacroValidity(ValidityContext& context, const RuntimeMacro& macro, const RuntimeInstance& instance) const = 0;
	};

	class MacroNodeEntry final : public BaseMacroEntry
	{
	public:
		explicit MacroNodeEntry(Macro& macro) : BaseMacroEntry(macro, TargetType::MacroNode) {}

		bool CanAdd(const UnitContext& unit) const override;

	private:
		Declaration GenerateDeclaration() const override;
		std::optional<std::u16string> QueryPendingName() const override;
		void CheckMacroValidity(ValidityContext& context, const RuntimeMacro& macro, const RuntimeInstance& instance) const override;
	};

	class MacroInEntry final : public BaseMacroEntry
	{
	public:
		explicit MacroInEntry(Macro& macro) : BaseMacroEntry(macro, TargetType::MacroIn) {}

		bool CanAdd(const UnitContext& unit) const override;

	private:
		Declaration GenerateDeclaration() const override;
		std::optional<std::u16string> QueryPendingName() const override { return u"In"; }
		void CheckMacroValidity(ValidityContext& context, const RuntimeMacro& macro, const RuntimeInstance& instance) const override;
	};

	class MacroOutEntry final : public BaseMacroEntry
	{
	public:
		explicit MacroOutEntry(Macro& macro) : BaseMacroEntry(macro, TargetType::MacroOut) {}

		bool CanAdd(const UnitContext& unit) const override;

	private:
		Declaration GenerateDeclaration() const override;
		std::optional<std::u16string> QueryPendingName() const override { return u"Out"; }
		void CheckMacroValidity(ValidityContext& context, const RuntimeMacro& macro, const RuntimeInstance& instance) const override;
	};
}
