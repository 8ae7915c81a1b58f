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

namespace vl::game
{
	class GameContext;
}

namespace vl::event
{
	class YieldReturn;

	// What a bound function gets from the running script besides its inputs:
	// the execution's game context (through which member bindings find their
	// game system), the remaining delta time and the script's yield slot,
	// where a call that makes the script wait leaves its operation (null
	// where the caller cannot wait).
	struct BindCallState
	{
		const game::GameContext& context;
		float deltaTime = 0.0f;
		YieldReturn* yieldSlot = nullptr;
	};

	class BaseBindRegistryEntry : public RegistryEntry
	{
	public:
		// No execution pins: evaluated where its returns are used.
		bool IsConst() const noexcept { return GetTargetType() == TargetType::Const; }
		const SourceDefinition& GetSourceDefinition() const noexcept { return m_sourceDefinition; }

		// Calls the bound function with the node's input values, one view per
		// attribute in declaration order; missing trailing inputs take their
		// declared defaults. The result is the function's return value (an
		// empty variable for none). A value of the wrong type, or a member
		// binding without a running game, throws vl::VLRuntimeError. This is
		// the direct call path until compiled scripts call the bindings
		// through their wrappers.
		virtual core::Variable Invoke(const BindCallState& state, sys::ArrayView<const core::ConstVariableView, std::uint8_t> inputs) const = 0;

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

		// The input at the index, or the declared default when none was given.
		core::ConstVariableView GetInput(sys::ArrayView<const core::ConstVariableView, std::uint8_t> inputs, std::uint8_t index) const;

		// The declaration is fixed: this copy is only asked for when a caller regenerates explicitly.
		Declaration GenerateDeclaration() const override;
		void OnCompile(CompilationContext& context) const override;

	private:
		SourceDefinition m_sourceDefinition;
	};
}
