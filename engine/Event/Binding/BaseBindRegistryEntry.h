#pragma once
// The base of every natively bound script node: a registry entry with a fixed
// declaration, made from a declaration text, marked as a native binding.
// Target type 4 makes a pure node, any other a node with execution pins.

#include "engine/Core/Variable.h"
#include "engine/Core/VariableView.h"
#include "engine/Event/Model/RegistryEntry.h"
#include "engine/Event/SourceDefinition.h"
#include "sdk/System/ArrayView.h"

#include <cstdint>

namespace vl::event
{
	class BaseBindRegistryEntry : public RegistryEntry
	{
	public:
		// No execution pins: evaluated where its returns are used.
		bool IsConst() const noexcept { return GetTargetType() == TargetType::Const; }
		const SourceDefinition& GetSourceDefinition() const noexcept { return m_sourceDefinition; }

		// Bound functions may be placed in every unit, static ones included;
		// only const units refuse those that are not const.
		bool CanAdd(const UnitContext& unit) const override;
		void CheckIsValidAt(ValidityContext& context) const override;

	protected:
		BaseBindRegistryEntry(TargetType targetType, std::uint8_t watchedAttributeSlot, bool watchingData, SourceDefinition&& source,
			Declaration&& declaration) noexcept
			: RegistryEntry(targetType, std::move(declaration), watchedAttributeSlot, watchingData), m_sourceDefinition(std::move(source))
		{
		}
		// An empty declaration, filled when the entry's object is registered.
		BaseBindRegistryEntry(TargetType targetType, std::uint8_t watchedAttributeSlot, bool watchingData, SourceDefinition&& source) noexcept
			: BaseBindRegistryEntry(targetType, watchedAttributeSlot, watchingData, std::move(source), Declaration())
		{
		}

		// The declaration is fixed: this copy is only asked for when a caller regenerates explicitly.
		Declaration GenerateDeclaration() const override;
		void OnCompile(CompilationContext& context) const override;

	private:
		SourceDefinition m_sourceDefinition;
	};
}
