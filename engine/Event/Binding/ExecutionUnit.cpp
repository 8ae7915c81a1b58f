#include "engine/Event/Binding/ExecutionUnit.h"

#include "engine/Event/Log.h"
#include "engine/Event/Model/Instance.h"
#include "engine/Event/Model/RegistryEntry.h"
#include "sdk/System/StringConversion.h"

namespace vl::event
{
	ExecutionUnit::ExecutionUnit(const ExecutionUnit& other) : BaseNodeUnit(other)
	{
		for (const auto& [uid, command] : other.m_mNodes)
			m_mNodes.try_emplace(uid, command->Clone());
	}

	ExecutionUnit& ExecutionUnit::operator=(const ExecutionUnit& other)
	{
		if (this == &other)
			return *this;
		// Cloned before anything changes, so that a failing clone leaves the unit as it was.
		Nodes copies;
		for (const auto& [uid, command] : other.m_mNodes)
			copies.try_emplace(uid, command->Clone());
		BaseNodeUnit::operator=(other);
		m_mNodes.clear();
		for (auto& [uid, command] : copies)
		{
			auto [slot, added] = m_mNodes.try_emplace(uid, std::move(command));
			if (added)
				OnAddNode(*slot->second);
		}
		m_pInstance = nullptr;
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

	core::InputTarget ExecutionUnit::GetRealReturnTarget(core::InputTarget target) const
	{
		const Command* fed = FindNode(target.m_node);
		if (!fed)
			return target;
		return core::InputTarget(target.m_node, fed->GetSourceReturnSlot(target.m_pin));
	}

	void ExecutionUnit::ResolveWildcards()
	{
		std::unordered_set<const Command*> visited;
		visited.reserve(m_mNodes.size());
		for (const auto& [uid, command] : m_mNodes)
			ResolveWildcards(*command, visited);
	}

	void ExecutionUnit::ResolveWildcards(Command& command, std::unordered_set<const Command*>& visited)
	{
		// A node resolved once keeps its result for the rest of the run; one
		// reached again while it is being resolved lies on a cycle of feeders.
		if (!visited.insert(&command).second)
			return;
		const std::uint8_t slot = command.GetEntry().GetFirstWildcardSlot();
		if (slot == RegistryEntry::NO_WILDCARD_SLOT || slot >= command.GetAttributes().Size())
			return;
		const core::InputTarget target = command.GetReturnTarget(slot);
		if (target.m_node == core::NO_NODE)
			return;
		Command* feeder = FindNode(target.m_node);
		if (!feeder)
		{
			Log::Error(nullptr, "Failed to resolve wildcards for command '{}' with UID {}. Target command {} was not found.",
				sys::toUtf8(command.GetName()), command.GetUID(), target.m_node);
			return;
		}
		const ReturnDeclaration* returned = feeder->GetCachedDeclaration().GetReturnSafe(target.m_pin);
		if (!returned)
			return;
		core::TypeId type = feeder->ResolveWildcardType(returned->GetTypeId());
		if (!type.IsValid())
		{
			ResolveWildcards(*feeder, visited);
			type = feeder->ResolveWildcardType(returned->GetTypeId());
		}
		command.SetWildcardType(type);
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
