#include "engine/Event/Binding/ExecutionUnit.h"

#include "engine/Event/Model/Instance.h"

namespace vl::event
{
	ExecutionUnit::ExecutionUnit(const ExecutionUnit& other) : BaseNodeUnit(other), m_pInstance(other.m_pInstance)
	{
		for (const auto& [uid, command] : other.m_mNodes)
			m_mNodes.try_emplace(uid, command->Clone());
	}

	ExecutionUnit& ExecutionUnit::operator=(const ExecutionUnit& other)
	{
		if (this == &other)
			return *this;
		Nodes copies;
		for (const auto& [uid, command] : other.m_mNodes)
			copies.try_emplace(uid, command->Clone());
		BaseNodeUnit::operator=(other);
		m_mNodes = std::move(copies);
		return *this;
	}

	ExecutionUnit::~ExecutionUnit() = default;

	Command* ExecutionUnit::FindNode(std::uint32_t uid) const noexcept
	{
		const auto found = m_mNodes.find(uid);
		return found == m_mNodes.end() ? nullptr : found->second.Get();
	}

	Command& ExecutionUnit::AddNode(sys::Pointer<Command>&& command)
	{
		const std::uint32_t uid = command->GetUID();
		auto [slot, added] = m_mNodes.try_emplace(uid, std::move(command));
		if (added)
			OnAddNode(*slot->second);
		return *slot->second;
	}

	void ExecutionUnit::RemoveNode(std::uint32_t uid)
	{
		const auto found = m_mNodes.find(uid);
		if (found == m_mNodes.end())
			return;
		OnRemoveNode(*found->second);
		m_mNodes.erase(found);
	}

	void ExecutionUnit::OnAddNode(Command& command)
	{
		if (!m_pInstance)
			return;
		if (this == &m_pInstance->GetMainExecutionUnit() || this == &m_pInstance->GetStaticExecutionUnit())
			m_pInstance->OnAddMainCommand(command, this == &m_pInstance->GetStaticExecutionUnit());
	}

	void ExecutionUnit::OnRemoveNode(Command& command)
	{
		if (!m_pInstance)
			return;
		if (this == &m_pInstance->GetMainExecutionUnit() || this == &m_pInstance->GetStaticExecutionUnit())
			m_pInstance->OnRemoveMainCommand(command, this == &m_pInstance->GetStaticExecutionUnit());
	}
}
