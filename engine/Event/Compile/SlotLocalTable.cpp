#include "engine/Event/Compile/SlotLocalTable.h"

#include <algorithm>
#include <cstring>

namespace vl::event
{
	// Slot local tables

	void SlotLocalTable::AddQwordSlotLocal(const CommandSlotKey& key, const SlotLocal& local, std::uint8_t flag)
	{
		m_mOwnQwordLocals.try_emplace(key, OwnQwordLocal{local.location, flag});
		m_mQwordLocals.try_emplace(key, local.location);
	}

	void SlotLocalTable::AddValueSlotLocal(const CommandSlotKey& key, const SlotLocal& local, std::uint8_t flag)
	{
		m_mOwnValueLocals.try_emplace(key, OwnValueLocal{local.type, local.location, flag});
		m_mValueLocals.try_emplace(key, local.location);
	}

	LocalLocation SlotLocalTable::FindQwordSlotLocal(const CommandSlotKey& key) const noexcept
	{
		const auto found = m_mQwordLocals.find(key);
		return found == m_mQwordLocals.end() ? LocalLocation() : found->second;
	}

	LocalLocation SlotLocalTable::FindValueSlotLocal(const CommandSlotKey& key) const noexcept
	{
		const auto found = m_mValueLocals.find(key);
		return found == m_mValueLocals.end() ? LocalLocation() : found->second;
	}

	void SlotLocalTable::AddPendingInit(const CommandSlotKey& key, const PendingInitSource& source, const LocalVariableType& type,
										const LocalLocation& location)
	{
		m_mPendingInits[key].push_back(PendingInit{type, location, source});
	}

	void SlotLocalTable::MergeInto(SlotLocalTable& parent)
	{
		for (const auto& [key, own] : m_mOwnValueLocals)
		{
			parent.m_mOwnValueLocals.try_emplace(key, own);
			parent.m_mValueLocals.try_emplace(key, own.location);
			m_mValueLocals.erase(key);
		}
		m_mOwnValueLocals.clear();
		for (const auto& [key, own] : m_mOwnQwordLocals)
		{
			parent.m_mOwnQwordLocals.try_emplace(key, own);
			parent.m_mQwordLocals.try_emplace(key, own.location);
			m_mQwordLocals.erase(key);
		}
		m_mOwnQwordLocals.clear();
		for (auto& [key, list] : m_mPendingInits)
			parent.m_mPendingInits.try_emplace(key, std::move(list));
		m_mPendingInits.clear();
	}

	void SlotLocalTable::CallHook(const HookEntry& entry, bool final, std::uint8_t argument) const
	{
		if (m_hook)
			m_hook(entry, final, argument);
	}

	bool SlotLocalTable::ResolveQword(const CommandSlotKey& key, std::uint8_t argument)
	{
		const auto own = m_mOwnQwordLocals.find(key);
		if (own == m_mOwnQwordLocals.end())
			return false;
		m_mQwordLocals.erase(key);
		CallHook(SlotLocal{LocalVariableType::MakeQword(), own->second.location}, true, argument);
		m_mOwnQwordLocals.erase(key);
		return true;
	}

	bool SlotLocalTable::ResolveValue(const CommandSlotKey& key, std::uint8_t argument)
	{
		const auto own = m_mOwnValueLocals.find(key);
		if (own == m_mOwnValueLocals.end())
			return false;
		m_mValueLocals.erase(key);
		// A copy: the hook may add entries to this table.
		const SlotLocal local{own->second.type, own->second.location};
		CallHook(local, true, argument);
		FlushPending(key, argument, true);
		m_mOwnValueLocals.erase(key);
		return true;
	}

	bool SlotLocalTable::PeekQword(const CommandSlotKey& key)
	{
		const auto own = m_mOwnQwordLocals.find(key);
		if (own == m_mOwnQwordLocals.end())
			return false;
		CallHook(SlotLocal{LocalVariableType::MakeQword(), own->second.location}, false, 1);
		return true;
	}

	bool SlotLocalTable::PeekValue(const CommandSlotKey& key)
	{
		const auto own = m_mOwnValueLocals.find(key);
		if (own == m_mOwnValueLocals.end())
			return false;
		const SlotLocal local{own->second.type, own->second.location};
		CallHook(local, false, 1);
		FlushPending(key, 1, false);
		return true;
	}

	void SlotLocalTable::FlushPending(const CommandSlotKey& key, std::uint8_t argument, bool final)
	{
		const auto found = m_mPendingInits.find(key);
		if (found == m_mPendingInits.end())
			return;
		if (!final)
		{
			for (const PendingInit& pending : found->second)
				CallHook(pending, false, argument);
			return;
		}
		// Taken out first, so that the hook never sees a list it changes.
		const std::vector<PendingInit> list = std::move(found->second);
		m_mPendingInits.erase(found);
		for (const PendingInit& pending : list)
			CallHook(pending, true, argument);
	}

	// Path summaries

	bool PathSummary::Merge(PathState state, bool counted, bool parallel) noexcept
	{
		if (m_exited)
			return false;
		m_flags |= state.GetFlags();
		const bool left = state.HasLeftFrame();
		const bool plain = state.GetFlags() == 0;
		if (counted)
		{
			if (parallel && !plain && left)
				m_parallelExited = 1;
			++m_branchCount;
			if (!left)
				m_allBranchesExited = 0;
			return true;
		}
		const bool result = !AllBranchesExited();
		if (parallel && !plain)
		{
			if (left)
				m_parallelExited = 1;
			return result;
		}
		if (left)
			m_exited = 1;
		return result && (parallel || !m_parallelExited);
	}

	// Slot-state lists

	SlotStateList::SlotStateList(sys::ArrayView<const std::uint8_t, std::uint8_t> slots, sys::ArrayView<const Entry, std::uint8_t> byReference)
	{
		m_vEntries.Reserve(slots.Size());
		for (const std::uint8_t slot : slots)
		{
			const Entry* pair = std::find_if(byReference.begin(), byReference.end(), [slot](const Entry& entry) { return entry.first == slot; });
			const std::uint8_t state = pair == byReference.end() ? UNUSED : (pair->second != 0 ? USED_BY_REF : USED);
			m_vEntries.PushBack(Entry{slot, state});
		}
	}

	const SlotStateList::Entry* SlotStateList::Find(std::uint8_t slot) const noexcept
	{
		for (const Entry& entry : m_vEntries)
			if (entry.first == slot)
				return &entry;
		return nullptr;
	}

	SlotStateList::Entry* SlotStateList::Find(std::uint8_t slot) noexcept
	{
		return const_cast<Entry*>(static_cast<const SlotStateList*>(this)->Find(slot));
	}

	void SlotStateList::SetState(std::uint8_t slot, std::uint8_t state)
	{
		Entry* entry = Find(slot);
		if (!entry)
		{
			m_vEntries.PushBack(Entry{slot, state});
			return;
		}
		if (state == USED_BY_REF)
			entry->second = USED_BY_REF;
		else if (state != UNUSED && entry->second != USED_BY_REF)
			entry->second = USED;
	}

	void SlotStateList::SetRefState(std::uint8_t slot, std::uint8_t state)
	{
		Entry* entry = Find(slot);
		if (!entry)
		{
			if (state != UNUSED)
				m_vEntries.PushBack(Entry{slot, static_cast<std::uint8_t>(state == USED_BY_REF ? 1 : 0)});
			return;
		}
		if (state == USED_BY_REF)
			entry->second = USED;
	}

	bool SlotStateList::AnyUsed() const noexcept
	{
		return std::any_of(m_vEntries.begin(), m_vEntries.end(), [](const Entry& entry) { return entry.second != UNUSED; });
	}

	bool SlotStateList::AnyUsedByRef() const noexcept
	{
		return std::any_of(m_vEntries.begin(), m_vEntries.end(), [](const Entry& entry) { return entry.second == USED_BY_REF; });
	}
}
