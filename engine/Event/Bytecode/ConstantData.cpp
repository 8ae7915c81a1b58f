#include "engine/Event/Bytecode/ConstantData.h"

#include <stdexcept>

namespace vl::event
{
	CDataDestroyActionList::~CDataDestroyActionList()
	{
		for (const Action& action : m_vActions)
			action.entry->Destroy(action.address);
	}

	std::uint32_t CDataCreationStream::Add(const BaseCDataEntry& entry)
	{
		const auto [found, added] = m_mOffsets.emplace(&entry, m_size);
		if (added)
		{
			m_vEntries.PushBack(&entry);
			// Every entry starts 8-byte aligned, so that pointers in it can be read directly.
			m_size += (entry.GetSize() + 7u) & ~7u;
		}
		return found->second;
	}

	std::uint32_t CDataCreationStream::GetOffset(const BaseCDataEntry& entry) const
	{
		const auto found = m_mOffsets.find(&entry);
		if (found == m_mOffsets.end())
			throw std::out_of_range("invalid unordered_map<K, T> key");
		return found->second;
	}

	std::unique_ptr<CDataDestroyActionList> CDataCreationStream::WriteEntries(const CDataEvaluationContext& context) const
	{
		std::unique_ptr<CDataDestroyActionList> actions;
		for (const BaseCDataEntry* entry : m_vEntries)
		{
			char* address = context.GetEntryArea() + m_mOffsets.at(entry);
			entry->Write(context, address);
			if (entry->HasDestroyAction())
			{
				if (!actions)
					actions = std::make_unique<CDataDestroyActionList>();
				actions->Add(*entry, address);
			}
		}
		return actions;
	}
}
