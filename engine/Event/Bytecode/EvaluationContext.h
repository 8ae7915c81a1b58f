#pragma once
// What a node type sees of one node outside of code generation (while its
// pins are generated, while a graph is stored): the node, or only its
// declaration when the node type is asked on its own, the unit it sits in
// and the engine context. It answers attribute values, defaults and the
// types that flow in through connections, and emits nothing. It borrows
// everything and is copied by value.

#include "engine/Core/TypeId.h"
#include "engine/Core/VariableView.h"

#include <cstdint>
#include <optional>
#include <variant>

namespace vl::core
{
	struct BaseContext;
}

namespace vl::event
{
	class Command;
	class Declaration;
	class ExecutionUnit;
	class Method;
	class UnitContext;

	class EvaluationContext
	{
	public:
		// A known constant value, or only the type that flows into the attribute.
		using AttributeAnswer = std::variant<core::ConstVariableView, core::TypeId>;

		// Answers attribute queries before the node does (a caller that knows
		// what the node cannot tell yet); no answer for a slot leaves it to the node.
		struct AttributeHook
		{
			const void* user = nullptr;
			std::optional<AttributeAnswer> (*answer)(const void* user, std::uint8_t slot) = nullptr;
		};

		EvaluationContext(const Command& command, const UnitContext& unit, const core::BaseContext& context) noexcept;
		EvaluationContext(const Declaration& declaration, const UnitContext& unit, const core::BaseContext& context) noexcept;
		// Outside any unit (a graph being read): connections are not followed
		// and there is no owner type. Without a command nothing is declared either.
		explicit EvaluationContext(const core::BaseContext& context, const Command* command = nullptr) noexcept;

		const Command& GetCommand() const noexcept { return *m_pCommand; }
		const Command* TryGetCommand() const noexcept { return m_pCommand; }
		bool HasCommand() const noexcept { return m_pCommand != nullptr; }
		// The command's own declaration (asked when first needed: the node
		// type may be generating it); null only for the unit-less form without a command.
		const Declaration* TryGetDeclaration() const;
		const Declaration& GetDeclaration() const { return *TryGetDeclaration(); }
		const ExecutionUnit* GetUnit() const noexcept { return m_pUnit; }
		const Method* GetMethod() const noexcept { return m_pMethod; }
		core::SpecificType GetOwnerType() const noexcept { return m_ownerType; }
		const core::BaseContext& GetContext() const noexcept { return *m_pContext; }

		void SetAttributeHook(AttributeHook hook) noexcept { m_attributeHook = hook; }

		bool HasAttribute(std::uint8_t slot) const;
		// The node's stored value (unexpanded slots), else the declared
		// default; an empty view when neither exists. The hook is not asked.
		core::ConstVariableView GetAttribute(std::uint8_t slot) const;
		// The attribute's value when it is known, else only its type: the
		// type of a connected source (followed through sources that pass
		// their wildcard on), and for the self object its type narrowed to
		// the unit's owner.
		AttributeAnswer QueryAttributeValue(std::uint8_t slot) const;

	private:
		std::optional<core::TypeId> QueryConnectedType(std::uint8_t slot) const;
		core::TypeId NarrowSelfToOwner(core::TypeId type) const;

		AttributeHook m_attributeHook;
		const Command* m_pCommand = nullptr;
		// Set only when built from a declaration.
		const Declaration* m_pDeclaration = nullptr;
		const ExecutionUnit* m_pUnit = nullptr;
		const Method* m_pMethod = nullptr;
		core::SpecificType m_ownerType{core::NO_SPECIFIC_TYPE, core::NO_SUB_TYPE};
		const core::BaseContext* m_pContext;
	};
}
