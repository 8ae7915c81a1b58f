#include "engine/Event/Bytecode/EvaluationContext.h"

#include "engine/Core/Object.h"
#include "engine/Core/ObjectRegistry.h"
#include "engine/Event/Binding/ExecutionUnit.h"
#include "engine/Event/Model/Command.h"
#include "engine/Event/Model/Declaration.h"
#include "engine/Event/Model/UnitContext.h"

namespace vl::event
{
	namespace
	{
		core::SpecificType evaluationOwnerType(const UnitContext& unit) noexcept
		{
			return unit.IsValid() ? unit.GetOwnerType() : core::SpecificType(core::NO_SPECIFIC_TYPE, core::NO_SUB_TYPE);
		}

		const Command* evaluationSourceOf(const ExecutionUnit& unit, const Command& command, std::uint8_t slot, std::uint8_t& returnSlot) noexcept
		{
			if (slot >= command.GetAttributes().Size() || !command.IsAttributeConnected(slot))
				return nullptr;
			const core::InputTarget target = command.GetAttributes()[slot];
			const Command* source = unit.FindNode(target.m_node);
			if (!source || target.m_pin >= source->GetCachedDeclaration().GetNumReturns())
				return nullptr;
			returnSlot = target.m_pin;
			return source;
		}
	}

	EvaluationContext::EvaluationContext(const Command& command, const UnitContext& unit, const core::BaseContext& context) noexcept
		: m_pCommand(&command), m_pUnit(unit.IsValid() ? &unit.GetUnit() : nullptr), m_pMethod(unit.IsValid() ? unit.GetMethodSafe() : nullptr),
		  m_ownerType(evaluationOwnerType(unit)), m_pContext(&context)
	{
	}

	EvaluationContext::EvaluationContext(const Declaration& declaration, const UnitContext& unit, const core::BaseContext& context) noexcept
		: m_pDeclaration(&declaration), m_pUnit(unit.IsValid() ? &unit.GetUnit() : nullptr),
		  m_pMethod(unit.IsValid() ? unit.GetMethodSafe() : nullptr), m_ownerType(evaluationOwnerType(unit)), m_pContext(&context)
	{
	}

	EvaluationContext::EvaluationContext(const core::BaseContext& context, const Command* command) noexcept
		: m_pCommand(command), m_pContext(&context)
	{
	}

	const Declaration* EvaluationContext::TryGetDeclaration() const
	{
		if (m_pDeclaration)
			return m_pDeclaration;
		return m_pCommand ? &m_pCommand->GetDeclaration() : nullptr;
	}

	bool EvaluationContext::HasAttribute(std::uint8_t slot) const
	{
		if (m_attributeHook.answer && m_attributeHook.answer(m_attributeHook.user, slot))
			return true;
		if (m_pCommand)
			return slot < m_pCommand->GetAttributeValues().Size();
		const Declaration* declaration = TryGetDeclaration();
		return declaration && slot < declaration->GetAttributes().Size();
	}

	core::ConstVariableView EvaluationContext::GetAttribute(std::uint8_t slot) const
	{
		if (m_pCommand && slot < m_pCommand->GetAttributeValues().Size())
			return m_pCommand->GetAttributeValues()[slot];
		const Declaration* declaration = TryGetDeclaration();
		if (declaration && slot < declaration->GetAttributes().Size())
			return declaration->GetAttributes()[slot].GetDefault();
		return {};
	}

	// A source whose return is its wildcard and whose wildcard is unset passes
	// on what feeds its first attribute. A chain of such sources that comes
	// back on itself ends after as many steps as the unit has nodes.
	std::optional<core::TypeId> EvaluationContext::QueryConnectedType(std::uint8_t slot) const
	{
		if (!m_pUnit)
			return std::nullopt;
		const Command* command = m_pCommand;
		std::uint8_t attribute = slot;
		for (std::size_t steps = m_pUnit->GetNodes().size() + 1; steps > 0; --steps)
		{
			std::uint8_t returnSlot = 0;
			const Command* source = evaluationSourceOf(*m_pUnit, *command, attribute, returnSlot);
			if (!source)
				return std::nullopt;
			const core::TypeId type = source->ResolveWildcardType(source->GetCachedDeclaration().GetReturns()[returnSlot].GetTypeId());
			if (type.IsValid())
				return type;
			command = source;
			attribute = 0;
		}
		return std::nullopt;
	}

	core::TypeId EvaluationContext::NarrowSelfToOwner(core::TypeId type) const
	{
		if (m_ownerType.GetId() == core::NO_SPECIFIC_TYPE)
			return type;
		if (type.GetId() == m_ownerType.GetId() || core::ObjectRegistry::IsOwnerOf(m_ownerType.GetId(), type.GetId()))
			return type.AsSubType(m_ownerType.GetSubType());
		return type;
	}

	EvaluationContext::AttributeAnswer EvaluationContext::QueryAttributeValue(std::uint8_t slot) const
	{
		if (m_attributeHook.answer)
			if (std::optional<AttributeAnswer> answer = m_attributeHook.answer(m_attributeHook.user, slot))
				return *answer;
		if (m_pCommand)
		{
			if (slot >= m_pCommand->GetAttributes().Size())
			{
				const Declaration* declaration = TryGetDeclaration();
				if (declaration && slot < declaration->GetAttributes().Size())
					return declaration->GetAttributes()[slot].GetTypeId();
				return core::TypeId();
			}
			if (m_pCommand->IsAttributeConnected(slot))
				if (const std::optional<core::TypeId> type = QueryConnectedType(slot))
					return *type;
		}
		const core::ConstVariableView value = GetAttribute(slot);
		if (value.GetType() != core::VariableType::Object || value.IsArray() || !value.GetData())
			return value;
		if (!value.ToObject().IsSelf())
			return value;
		return NarrowSelfToOwner(value.GetTypeId());
	}
}
