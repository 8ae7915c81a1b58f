#pragma once
// What a node type sees while it evaluates one node's shape: the node (none
// when the node type is asked on its own) and the engine context.
//
// This form answers the questions of the graph model; the constant
// evaluation of the byte-code compiler extends it.

#include "engine/Core/VariableView.h"

#include <cstdint>
#include <optional>

namespace vl::core
{
	struct BaseContext;
}

namespace vl::event
{
	class Command;

	class EvaluationContext
	{
	public:
		explicit EvaluationContext(const core::BaseContext& context, const Command* command = nullptr) noexcept
			: m_context(context), m_pCommand(command)
		{
		}

		// Answers attribute queries before the node does (a node being
		// recreated from data that holds what the node cannot tell yet); no
		// answer for a slot leaves it to the node.
		struct AttributeHook
		{
			const void* user = nullptr;
			std::optional<core::ConstVariableView> (*answer)(const void* user, std::uint8_t slot) = nullptr;
		};

		const Command* TryGetCommand() const noexcept { return m_pCommand; }
		const core::BaseContext& GetContext() const noexcept { return m_context; }
		// The node's stored value of the attribute (unexpanded slots); only the
		// attribute's type (an empty view of it) when there is no node.
		core::ConstVariableView QueryAttributeValue(std::uint8_t slot) const;
		void SetAttributeHook(AttributeHook hook) noexcept { m_attributeHook = hook; }

	private:
		const core::BaseContext& m_context;
		const Command* m_pCommand;
		AttributeHook m_attributeHook;
	};
}
