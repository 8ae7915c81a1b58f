#include "engine/Event/Compile/BaseCompilationContext.h"

#include "engine/Core/VariableView.h"
#include "engine/Event/Binding/RuntimeCommand.h"
#include "engine/Event/Binding/RuntimeDeclaration.h"
#include "engine/Event/Model/CommandData.h"
#include "engine/Event/Model/RegistryEntry.h"
#include "engine/Event/Runtime/RuntimeInstance.h"

namespace vl::event
{
	BaseCompilationContext::BaseCompilationContext(const RuntimeCommand& command, const RuntimeExecutionUnit& unit, const RuntimeInstance& instance,
		const RuntimeMethod* method, const BaseCommandData* methodData) noexcept
		: m_pCommand(&command), m_pInstance(&instance), m_pMethod(method), m_pMethodData(methodData), m_isStatic(unit.IsStatic() ? 1 : 0)
	{
	}

	const StaticSectionID* BaseCompilationContext::GetSectionIfStatic() const noexcept
	{
		return m_isStatic ? m_pInstance->GetSectionID() : nullptr;
	}

	core::SpecificType BaseCompilationContext::GetOwnerType() const noexcept { return m_pInstance->GetOwnerType(); }

	TargetLocation BaseCompilationContext::GetPromotedVariableLocation(std::uint8_t index) const
	{
		return m_pInstance->GetPromotedVariableLocation(index, IsStatic());
	}

	TargetLocation BaseCompilationContext::GetPromotedDelegateLocation(std::uint8_t index) const
	{
		return m_pInstance->GetPromotedDelegateLocation(index, IsStatic());
	}

	const BaseCommandData* BaseCompilationContext::GetRawCommandData() const noexcept { return m_pCommand->GetData(); }

	const BaseCommandData& BaseCompilationContext::GetOverriddenCommandData(const BaseCommandData& data) const
	{
		if (m_pMethodData && &m_pMethodData->GetDeclaration() == &data.GetDeclaration())
			return *m_pMethodData;
		return data;
	}

	const BaseCommandData* BaseCompilationContext::GetCommandData() const
	{
		const BaseCommandData* raw = GetRawCommandData();
		return raw ? &GetOverriddenCommandData(*raw) : nullptr;
	}

	const RegistryEntry& BaseCompilationContext::GetEntry() const noexcept { return *m_pCommand->GetEntry(); }
	std::uint32_t BaseCompilationContext::GetID() const noexcept { return m_pCommand->GetID(); }
	std::uint32_t BaseCompilationContext::GetSourceUID() const noexcept { return m_pCommand->GetSourceUID(); }
	const RuntimeDeclaration& BaseCompilationContext::GetDeclaration(bool full) const noexcept { return m_pCommand->GetDeclaration(full); }
	std::uint8_t BaseCompilationContext::GetNumAttributes() const noexcept { return m_pCommand->GetNumAttributeValues(); }
	std::uint8_t BaseCompilationContext::GetNumReturns(bool full) const noexcept { return GetDeclaration(full).GetNumReturns(); }

	const RuntimeReturnDeclaration& BaseCompilationContext::GetReturnDeclaration(std::uint8_t slot) const
	{
		return GetDeclaration(false).GetReturn(slot);
	}

	core::TypeId BaseCompilationContext::GetWildcardType() const noexcept { return m_pCommand->GetWildcardType(); }
	bool BaseCompilationContext::IsConst() const noexcept { return m_pCommand->IsConst(); }
	bool BaseCompilationContext::IsIntrinsic() const noexcept { return m_pCommand->IsIntrinsic(); }
	bool BaseCompilationContext::IsScopedCommand() const noexcept { return m_pCommand->IsScoped(); }
	bool BaseCompilationContext::IsWildcardReference() const noexcept { return m_pCommand->IsWildcardReference(); }

	bool BaseCompilationContext::IsAttributeConnected(std::uint8_t slot) const noexcept
	{
		return m_pCommand->GetReturnTarget(slot).command != nullptr;
	}

	bool BaseCompilationContext::IsCallCommand() const noexcept
	{
		// Target type 7 calls even when the command is constant.
		return !m_pCommand->IsConst() || m_pCommand->GetTargetType() == 7;
	}

	LocalVariableType BaseCompilationContext::GetLocalAttributeType(std::uint8_t slot) const
	{
		const core::TypeId type = GetDeclaration(false).GetAttribute(slot).type;
		return LocalVariableType(type, IsAttributeAccessedAsRef(slot) ? LocalVariableKind::Reference : LocalVariableKind::Value);
	}

	bool BaseCompilationContext::IsAttributeAccessedAsRef(std::uint8_t slot) const
	{
		if (GetDeclaration(false).GetAttribute(slot).isReference)
			return true;
		switch (GetEntry().GetAttributeAccessType(*m_pCommand, slot))
		{
		case AttributeStorageType::Default:
			break;
		case AttributeStorageType::Reference:
			return true;
		default:
			return false;
		}
		const core::TypeId type = GetDeclaration(true).GetAttribute(slot).type;
		return type.IsValid() && impl::useAttributeAsRef(type);
	}

	std::uint16_t BaseCompilationContext::QueryConnectedAttributeSubType(std::uint8_t slot) const
	{
		const RuntimeReturnTarget source = m_pCommand->GetReturnTarget(slot);
		if (source.command)
			return source.command->GetDeclaration(false).GetReturn(source.slot).subIndex;
		const core::Object object = m_pCommand->GetAttributeValue(slot, false).ToObject();
		if (object.IsSelf())
			return m_pInstance->GetOwnerType().GetSubType();
		return object.GetDynamicSubType();
	}

	bool BaseCompilationContext::QueryStoreReturnAsReference(std::uint8_t slot) const
	{
		switch (GetEntry().GetReturnStorageType(*m_pCommand, slot))
		{
		case AttributeStorageType::Default:
			return GetReturnDeclaration(slot).isReference != 0;
		case AttributeStorageType::Reference:
			return true;
		default:
			return false;
		}
	}

	std::uint8_t BaseOutputCompilationContext::GetNumOutputs() const noexcept { return GetCommand().GetNumOutputTargets(); }

	RuntimeInputTarget BaseOutputCompilationContext::GetOutputTarget(std::uint8_t slot) const { return GetCommand().GetOutputTarget(slot); }

	bool BaseOutputCompilationContext::IsOutputConnected(std::uint8_t slot) const { return GetOutputTarget(slot).command != nullptr; }

	bool BaseOutputCompilationContext::IsAnyOutputConnected() const
	{
		for (std::uint8_t slot = 0; slot < GetNumOutputs(); ++slot)
			if (IsOutputConnected(slot))
				return true;
		return false;
	}

	BytecodeTypeGenerator BaseGeneratorCompilationContext::WildcardGenerator() const noexcept
	{
		return TypeGenerator(m_pCommand->GetWildcardType());
	}
}
