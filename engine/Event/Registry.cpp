#include "engine/Event/Registry.h"

#include "sdk/System/HashMap.h"

#include <string>
#include <unordered_map>
#include <unordered_set>

namespace vl::event
{
	namespace
	{
		using Entries = sys::HashMap<std::u16string, sys::SharedPtr<RegistryEntry>>;

		struct Tables
		{
			std::unordered_map<FullScope, Entries, FullScopeHash> m_mEntries;
			// The scope names that stored scopes point into; never shrinks, so
			// an entry's stored scope stays valid after Clear.
			std::unordered_set<std::u16string> s_sScopeStrings;
		};

		Tables& tables()
		{
			static Tables s_tables;
			return s_tables;
		}

		// The scope with its name pointing into the registry's own storage;
		// the block view is the caller's, which keeps it alive.
		FullScope makeStoredScope(const FullScope& scope)
		{
			auto& strings = tables().s_sScopeStrings;
			auto stored = strings.find(std::u16string(scope.scope.Std()));
			if (stored == strings.end())
				stored = strings.emplace(scope.scope.Std()).first;
			return FullScope{scope.block, *stored};
		}
	}

	std::u16string FullScope::ToString() const
	{
		std::u16string text(block.Std());
		text += u"::";
		text += scope.Std();
		return text;
	}

	void Registry::Register(const FullScope& scope, sys::SharedPtr<RegistryEntry>&& entry, sys::WStringView filter)
	{
		sys::SharedPtr<RegistryEntry> taken = std::move(entry);
		auto& scopes = tables().m_mEntries;
		auto found = scopes.find(scope);
		if (found == scopes.end())
			found = scopes.try_emplace(makeStoredScope(scope)).first;
		taken->SetFilter(filter.ToString());
		taken->OnRegistered(found->first);
		Entries& entries = found->second;
		if (entries.find(taken->GetName()) == entries.end())
			entries.try_emplace(taken->GetName().ToString(), std::move(taken));
	}

	const RegistryEntry* Registry::GetEntry(const FullScope& scope, sys::WStringView name) noexcept
	{
		const auto& scopes = tables().m_mEntries;
		const auto found = scopes.find(scope);
		if (found == scopes.end())
			return nullptr;
		const auto entry = found->second.find(name);
		return entry == found->second.end() ? nullptr : entry->second.Get();
	}

	void Registry::ForEachEntry(const FullScope& scope, sys::FunctionRef<void(const RegistryEntry&)> visitor)
	{
		const auto& scopes = tables().m_mEntries;
		const auto found = scopes.find(scope);
		if (found == scopes.end())
			return;
		for (const auto& [name, entry] : found->second)
			visitor(*entry);
	}

	void Registry::Clear() noexcept
	{
		tables().m_mEntries.clear();
	}

	void registerEntry(const FullScope& scope, sys::SharedPtr<RegistryEntry>&& entry, sys::WStringView filter)
	{
		Registry::Register(scope, std::move(entry), filter);
	}
}
