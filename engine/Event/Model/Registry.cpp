#include "engine/Event/Model/Registry.h"

#include "engine/Core/MapKeyError.h"
#include "engine/Core/Object.h"
#include "engine/Core/TypeRegistry.h"
#include "engine/Core/VariableText.h"
#include "engine/Event/Binding/ExecutionUnit.h"
#include "engine/Asset2/Asset.h"
#include "engine/Event/Log.h"
#include "engine/Event/Model/Command.h"
#include "engine/Event/Model/CommandData.h"
#include "engine/Event/Model/Instance.h"
#include "engine/Event/Model/UnitContext.h"
#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"
#include "sdk/System/HashMap.h"
#include "sdk/System/StringConversion.h"
#include "sdk/System/Vector.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <string>
#include <unordered_map>
#include <vector>

namespace vl::event
{
	namespace
	{
		// The scope tables' nodes come from one pool: a loading block files
		// dozens of node types per class, and unloading it gives them back
		// without a round through the general heap for each.
		std::pmr::memory_resource& registryNodePool();

		template <class K, class V, class Hash, class Equal = std::equal_to<K>>
		using PooledMap = std::unordered_map<K, V, Hash, Equal, std::pmr::polymorphic_allocator<std::pair<const K, V>>>;

		// The hashers of the registry's own tables are deliberately not
		// noexcept: the standard library then keeps each node's hash, and a
		// lookup no longer hashes every text it passes in a bucket.
		struct StoredTextHash
		{
			using is_transparent = void;
			std::size_t operator()(sys::WStringView text) const { return sys::hashText(text); }
		};

		struct StoredScopeHash
		{
			std::size_t operator()(const FullScope& scope) const { return FullScopeHash()(scope); }
		};

		// The interned scope names: each text stored once and never removed,
		// so the views of stored scopes stay valid for the program's life.
		// Open addressing over slots that hold a text's hash and place: a
		// lookup reads a slot and, when the hash matches, the text (a node
		// table reads a bucket, the node before, the node and the text, each
		// a cache miss in a large registry). The texts come from the pool.
		class ScopeNameSet
		{
		public:
			// A stored text, or none (end()); stays valid while the set lives.
			class Iterator
			{
			public:
				Iterator() noexcept = default;
				Iterator(const char16_t* data, std::uint32_t size) noexcept : m_pData(data), m_size(size) {}
				sys::WStringView operator*() const noexcept { return sys::WStringView(m_pData, m_size); }
				friend bool operator==(Iterator a, Iterator b) noexcept { return a.m_pData == b.m_pData; }

			private:
				const char16_t* m_pData = nullptr;
				std::uint32_t m_size = 0;
			};

			explicit ScopeNameSet(std::pmr::memory_resource& texts) noexcept : m_texts(texts) {}
			ScopeNameSet(const ScopeNameSet&) = delete;
			ScopeNameSet& operator=(const ScopeNameSet&) = delete;

			Iterator end() const noexcept { return {}; }

			Iterator find(sys::WStringView text) const noexcept
			{
				if (m_slots.empty())
					return end();
				const Slot* slot = probe(m_slots, text, hashOf(text));
				return slot->data ? Iterator(slot->data, slot->size) : end();
			}

			std::pair<Iterator, bool> emplace(sys::WStringView text)
			{
				if (const Iterator found = find(text); !(found == end()))
					return {found, false};
				// At most three quarters full, so that probes stay short.
				if ((m_count + 1) * 4 > m_slots.size() * 3)
					grow();
				const std::uint32_t size = static_cast<std::uint32_t>(text.Size());
				auto* copy = static_cast<char16_t*>(m_texts.allocate(std::max<std::size_t>(size, 1) * sizeof(char16_t), alignof(char16_t)));
				std::char_traits<char16_t>::copy(copy, text.Data(), size);
				const std::uint32_t hash = hashOf(text);
				*const_cast<Slot*>(probe(m_slots, text, hash)) = Slot{copy, size, hash};
				++m_count;
				return {Iterator(copy, size), true};
			}

		private:
			struct Slot
			{
				// Null while the slot is free.
				const char16_t* data;
				std::uint32_t size;
				std::uint32_t hash;
			};

			// The text hash's bits mixed, so that its low bits alone pick a slot well.
			static std::uint32_t hashOf(sys::WStringView text) noexcept
			{
				std::uint64_t hash = sys::hashText(text);
				hash ^= hash >> 33;
				hash *= 0xFF51AFD7ED558CCDull;
				hash ^= hash >> 33;
				return static_cast<std::uint32_t>(hash);
			}

			// The slot holding the text, or the free slot where it belongs.
			static const Slot* probe(const std::vector<Slot>& slots, sys::WStringView text, std::uint32_t hash) noexcept
			{
				const std::size_t mask = slots.size() - 1;
				for (std::size_t index = hash & mask;; index = (index + 1) & mask)
				{
					const Slot& slot = slots[index];
					if (!slot.data || (slot.hash == hash && sys::WStringView(slot.data, slot.size) == text))
						return &slot;
				}
			}

			void grow()
			{
				std::vector<Slot> slots(m_slots.empty() ? 64 : m_slots.size() * 2, Slot{nullptr, 0, 0});
				for (const Slot& slot : m_slots)
					if (slot.data)
						*const_cast<Slot*>(probe(slots, sys::WStringView(slot.data, slot.size), slot.hash)) = slot;
				m_slots = std::move(slots);
			}

			std::pmr::memory_resource& m_texts;
			std::vector<Slot> m_slots;
			std::size_t m_count = 0;
		};

		using Entries = PooledMap<std::u16string, sys::SharedPtr<RegistryEntry>, StoredTextHash, sys::TextEqual<char16_t>>;

		struct EntryTemp
		{
			EntryTemp() : m_mEntries(Entries::allocator_type(&registryNodePool())) {}

			Entries m_mEntries;
		};

		struct SpecificTypeHash
		{
			std::size_t operator()(core::SpecificType type) const noexcept { return static_cast<std::size_t>(type.Hash()); }
		};

		struct BlockRelationEntry
		{
			sys::WStringView parent;
			sys::Vector<sys::WStringView, std::uint32_t> children;
		};

		template <class V>
		using ViewMap = std::unordered_map<sys::WStringView, V, sys::TextHash<char16_t>, sys::TextEqual<char16_t>>;

		struct Tables
		{
			// First, so that it outlives every table drawing on it. Its chunks
			// keep doubling past the standard cap: the pool looks through its
			// older chunks whenever the newest is full, and with the cap a
			// large registry had hundreds of them (filing slowed down with
			// the number of entries already filed).
			std::pmr::unsynchronized_pool_resource m_nodePool{std::pmr::pool_options{std::size_t(1) << 20, 0}};
			PooledMap<FullScope, EntryTemp, StoredScopeHash> m_mEntries{&m_nodePool};
			PooledMap<FullScope, FullScope, StoredScopeHash> m_mRelation{&m_nodePool};
			// The scope the last entry was filed under (a class files its member
			// node types a few scopes at a time); cleared whenever a scope leaves
			// m_mEntries or changes its key.
			std::pair<const FullScope, EntryTemp>* m_pLastFiledScope = nullptr;
			std::unordered_map<core::TypeId, std::unordered_map<core::TypeId, const RegistryEntry*>> m_mConversion;
			// The scope names that stored scopes point into; never shrinks, so
			// an entry's stored scope stays valid after Clear. Their texts are
			// kept in the pool: texts that outlive every class, scattered
			// through the general heap, cut the room an unloaded block leaves
			// into fragments that the next load has to search.
			ScopeNameSet s_sScopeStrings{m_nodePool};
			ViewMap<BlockRelationEntry> s_mBlockRelation;
			std::unordered_map<std::uint16_t, bool> s_mCanTriggerYield;
			std::unordered_map<std::uint8_t, sys::Pointer<BaseInstanceObjectAccessor>> s_mInstanceObjectAccessors;
			std::unordered_map<const void*, sys::Vector<sys::Pointer<BaseAccessibleObjectSupplier>, std::uint64_t>> s_mAccessibleObjects;
			ViewMap<sys::Pointer<IMethodDecorator>> s_mDecorator;
			std::unordered_map<FullScope, Instance*, FullScopeHash> s_mInstances;
			std::unordered_map<core::SpecificType, Instance*, SpecificTypeHash> s_mInstancesByType;
			// The types each class holds a record of in s_mInstancesByType, so
			// that unregistering a class does not search every record.
			std::unordered_map<const Instance*, std::vector<core::SpecificType>> s_mInstanceTypes;
			std::unordered_map<const Instance*, sys::Vector<Instance*, std::uint16_t>> s_mInstanceChilds;
			// The class whose child list holds a class, so that unregistering
			// a class does not search every child list.
			std::unordered_map<const Instance*, const Instance*> s_mInstanceParent;
			std::unordered_map<std::uint64_t, Instance*> s_mInstanceAssets;

			Tables()
			{
				m_mEntries.max_load_factor(0.5f);
				m_mRelation.max_load_factor(0.5f);
			}
		};

		Tables& tables()
		{
			static Tables s_tables;
			return s_tables;
		}

		std::pmr::memory_resource& registryNodePool() { return tables().m_nodePool; }

		constexpr std::uint16_t triggerKey(std::uint8_t ownerType, std::uint8_t triggerType) noexcept
		{
			return static_cast<std::uint16_t>(ownerType << 8 | triggerType);
		}

		std::string scopeText(const FullScope& scope)
		{
			return sys::toUtf8(scope.ToString());
		}

		[[noreturn]] void throwUnresolved(const FullScope& scope, sys::WStringView name)
		{
			throw VLRuntimeError(sys::format("No node type '{}' resolves from scope '{}'.", sys::toUtf8(name), scopeText(scope)));
		}

		std::u16string typeName(std::uint8_t type)
		{
			return core::TypeRegistry<core::Object>::GetName(type).ToString();
		}

		// A parent whose own parents lead back here would make every lookup
		// along the chain run for ever (two classes each other's base).
		bool refusesParentScope(const FullScope& scope, const FullScope& parent)
		{
			if (scope == parent || Registry::IsParentScopeOf(parent, scope))
			{
				Log::Error(nullptr, "Trying to set parent-scope '{}\\{}' to itself. Likely due to duplicate name of instances. Rename one of those.",
					sys::toUtf8(scope.block), sys::toUtf8(scope.scope));
				return true;
			}
			return false;
		}
	}

	std::u16string FullScope::ToString() const
	{
		std::u16string text(block.Std());
		text += u"::";
		text += scope.Std();
		return text;
	}

	FullScope Registry::MakeStoredScope(const FullScope& scope)
	{
		// The block is interned too: a class scope's block views its asset's
		// path, which a move of the asset replaces.
		auto& strings = tables().s_sScopeStrings;
		auto stored = strings.find(scope.scope);
		if (stored == strings.end())
			stored = strings.emplace(scope.scope.Std()).first;
		auto block = strings.find(scope.block);
		if (block == strings.end())
			block = strings.emplace(scope.block.Std()).first;
		return FullScope{*block, *stored};
	}

	FullScope Registry::RegisterScope(const FullScope& scope)
	{
		auto& scopes = tables().m_mEntries;
		const auto found = scopes.find(scope);
		if (found != scopes.end())
			return found->first;
		return scopes.try_emplace(MakeStoredScope(scope)).first->first;
	}

	FullScope Registry::RegisterScope(const FullScope& scope, const FullScope& parent)
	{
		const FullScope stored = RegisterScope(scope);
		// As SetParentScope, without interning the scope a second time.
		if (refusesParentScope(stored, parent))
			return stored;
		auto& relations = tables().m_mRelation;
		if (!relations.contains(stored))
			relations.try_emplace(stored, MakeStoredScope(parent));
		return stored;
	}

	void Registry::UnregisterScope(const FullScope& scope, bool removeRelation)
	{
		tables().m_pLastFiledScope = nullptr;
		tables().m_mEntries.erase(scope);
		if (removeRelation)
			tables().m_mRelation.erase(scope);
	}

	bool Registry::IsScopeRegistered(const FullScope& scope) noexcept
	{
		return tables().m_mEntries.contains(scope);
	}

	void Registry::SetParentScope(const FullScope& scope, const FullScope& parent)
	{
		if (refusesParentScope(scope, parent))
			return;
		auto& relations = tables().m_mRelation;
		if (relations.contains(scope))
			return;
		relations.try_emplace(MakeStoredScope(scope), MakeStoredScope(parent));
	}

	FullScope Registry::GetParentScope(const FullScope& scope) noexcept
	{
		const auto& relations = tables().m_mRelation;
		const auto found = relations.find(scope);
		return found == relations.end() ? FullScope{} : found->second;
	}

	bool Registry::IsParentScopeOf(const FullScope& scope, const FullScope& candidate) noexcept
	{
		const auto& relations = tables().m_mRelation;
		FullScope current = scope;
		for (;;)
		{
			const auto found = relations.find(current);
			if (found == relations.end())
				return false;
			if (found->second == candidate)
				return true;
			current = found->second;
		}
	}

	void Registry::RefreshScope(const FullScope& scope)
	{
		Entries& entries = core::impl::findOrThrow(tables().m_mEntries, scope).m_mEntries;
		std::vector<std::u16string> changed;
		for (const auto& [name, entry] : entries)
			if (sys::WStringView(name) != entry->GetName())
				changed.push_back(name);
		for (const std::u16string& name : changed)
		{
			auto node = entries.extract(name);
			node.key() = node.mapped()->GetName().ToString();
			// A node whose new name is taken is dropped with its reference.
			entries.insert(std::move(node));
		}
	}

	void Registry::RefreshScope(const FullScope& oldScope, const FullScope& newScope)
	{
		RefreshScope(oldScope);
		const FullScope stored = MakeStoredScope(newScope);
		RekeyScope(oldScope, stored);
		ForEachEntry(stored, [&](const RegistryEntry& entry) { const_cast<RegistryEntry&>(entry).OnRegistered(stored); });
	}

	void Registry::RekeyScope(const FullScope& oldScope, const FullScope& newScope)
	{
		Tables& registry = tables();
		registry.m_pLastFiledScope = nullptr;
		auto entries = registry.m_mEntries.extract(oldScope);
		auto relation = registry.m_mRelation.extract(oldScope);
		if (!entries.empty())
			entries.key() = newScope;
		if (!relation.empty())
		{
			relation.key() = newScope;
			registry.m_mRelation.insert(std::move(relation));
		}
		if (entries.empty())
			return;
		// A taken key leaves the node in the insert result, which drops it and its entries.
		if (!registry.m_mEntries.insert(std::move(entries)).inserted)
			Log::Error(nullptr, "Scope '{}' cannot be renamed to '{}', which is filed already: the entries filed there stay and those of the renamed scope are dropped.",
				scopeText(oldScope), scopeText(newScope));
	}

	void Registry::ReannounceScope(const FullScope& scope)
	{
		const FullScope stored = MakeStoredScope(scope);
		Tables& registry = tables();
		auto found = registry.m_mEntries.find(stored);
		if (found == registry.m_mEntries.end())
			found = registry.m_mEntries.try_emplace(stored).first;
		for (const auto& [name, entry] : found->second.m_mEntries)
			entry->OnRegistered(stored);
		RefreshScope(stored);
	}

	void Registry::RegisterBlock(sys::WStringView block, sys::WStringView parent)
	{
		auto& blocks = tables().s_mBlockRelation;
		if (!parent.IsEmpty())
		{
			if (parent == block || IsParentBlockOf(block, parent))
			{
				Log::Error(nullptr, "Trying to set parent-block '{}' of block '{}', which lies below it. The block keeps its parent.",
					sys::toUtf8(parent), sys::toUtf8(block));
				return;
			}
			auto& children = core::impl::findOrThrow(blocks, parent).children;
			if (!children.Contains(block))
				children.EmplaceBack(block);
		}
		blocks.try_emplace(block, BlockRelationEntry{parent, {}});
	}

	void Registry::UnregisterBlock(sys::WStringView block)
	{
		auto& blocks = tables().s_mBlockRelation;
		const auto found = blocks.find(block);
		if (found == blocks.end())
			core::impl::throwInvalidMapKey();
		const sys::WStringView parent = found->second.parent;
		// The root is its own parent and sits in no child list.
		if (block != parent)
		{
			// A parent that left the tree first took its child list with it.
			const auto parentEntry = blocks.find(parent);
			if (parentEntry != blocks.end())
				if (const sys::WStringView* child = parentEntry->second.children.Find(block))
					parentEntry->second.children.Erase(child);
		}
		blocks.erase(found);
	}

	bool Registry::IsBlockRegistered(sys::WStringView block) noexcept
	{
		return tables().s_mBlockRelation.contains(block);
	}

	sys::ArrayView<const sys::WStringView, std::uint32_t> Registry::GetChildBlocks(sys::WStringView block)
	{
		const auto& children = core::impl::findOrThrow(tables().s_mBlockRelation, block).children;
		return {children.Data(), children.Size()};
	}

	bool Registry::IsParentBlockOf(sys::WStringView parent, sys::WStringView block)
	{
		const auto& blocks = tables().s_mBlockRelation;
		sys::WStringView current = block;
		for (;;)
		{
			const auto found = blocks.find(current);
			if (found == blocks.end())
				return false;
			if (found->second.parent == parent)
				return true;
			if (found->second.parent.IsEmpty())
				return false;
			current = found->second.parent;
		}
	}

	bool Registry::IsScopeVisibleFromBlock(const FullScope& scope, sys::WStringView block)
	{
		const auto& blocks = tables().s_mBlockRelation;
		sys::WStringView current = block;
		for (;;)
		{
			if (scope.block == current)
				return true;
			if (current.IsEmpty())
				return false;
			current = core::impl::findOrThrow(blocks, current).parent;
		}
	}

	sys::Generator<sys::WStringView> Registry::EnumAllChildBlocks(sys::WStringView block)
	{
		co_yield block;
		const auto children = GetChildBlocks(block);
		for (const sys::WStringView child : children)
			for (const sys::WStringView descendant : EnumAllChildBlocks(child))
				co_yield descendant;
	}

	sys::Generator<sys::WStringView> Registry::EnumAllVisibleBlocks(sys::WStringView block)
	{
		sys::WStringView current = block;
		for (;;)
		{
			co_yield current;
			if (current.IsEmpty())
				co_return;
			current = core::impl::findOrThrow(tables().s_mBlockRelation, current).parent;
		}
	}

	void Registry::Register(const FullScope& scope, sys::SharedPtr<RegistryEntry>&& entry, sys::WStringView filter)
	{
		sys::SharedPtr<RegistryEntry> taken = std::move(entry);
		Tables& registry = tables();
		auto* filed = registry.m_pLastFiledScope;
		if (!filed || !(filed->first == scope))
		{
			auto& scopes = registry.m_mEntries;
			auto found = scopes.find(scope);
			if (found == scopes.end())
				found = scopes.try_emplace(MakeStoredScope(scope)).first;
			filed = &*found;
			registry.m_pLastFiledScope = filed;
		}
		taken->SetFilter(filter.ToString());
		taken->OnRegistered(filed->first);
		// A name filed before keeps its entry; try_emplace leaves both arguments alone then.
		filed->second.m_mEntries.try_emplace(taken->MakeFilingName(), std::move(taken));
	}

	void Registry::Unregister(const FullScope& scope, sys::WStringView name)
	{
		Entries& entries = core::impl::findOrThrow(tables().m_mEntries, scope).m_mEntries;
		const auto found = entries.find(name);
		if (found == entries.end())
			core::impl::throwInvalidMapKey();
		found->second->Removed();
		entries.erase(found);
	}

	const RegistryEntry* Registry::GetParentEntry(const FullScope& scope, sys::WStringView name)
	{
		const auto& relations = tables().m_mRelation;
		const auto parent = relations.find(scope);
		if (parent == relations.end() || parent->second.scope.IsEmpty())
			return nullptr;
		return GetEntry(parent->second, name);
	}

	const RegistryEntry* Registry::GetEntry(const FullScope& scope, sys::WStringView name)
	{
		const Tables& registry = tables();
		FullScope current = scope;
		for (;;)
		{
			const auto found = registry.m_mEntries.find(current);
			if (found != registry.m_mEntries.end())
			{
				const Entries& entries = found->second.m_mEntries;
				const auto entry = entries.find(name);
				if (entry != entries.end())
					return entry->second.Get();
				// Along the parent scopes: member scope, class scope, base class scopes.
				const auto parent = registry.m_mRelation.find(current);
				if (parent == registry.m_mRelation.end() || parent->second.scope.IsEmpty())
					return nullptr;
				current = parent->second;
				continue;
			}
			// A scope name this block does not have is looked for in the enclosing block.
			if (current.block.IsEmpty())
				return nullptr;
			current.block = core::impl::findOrThrow(registry.s_mBlockRelation, current.block).parent;
		}
	}

	const Declaration& Registry::GetDeclaration(const FullScope& scope, sys::WStringView name)
	{
		const RegistryEntry* entry = GetEntry(scope, name);
		if (!entry)
			throwUnresolved(scope, name);
		return entry->GetDeclaration();
	}

	const Declaration* Registry::GetDeclarationSafe(const FullScope& scope, sys::WStringView name)
	{
		const RegistryEntry* entry = GetEntry(scope, name);
		return entry ? &entry->GetDeclaration() : nullptr;
	}

	sys::Generator<const RegistryEntry*> Registry::GetRegistered()
	{
		for (const auto& [scope, entries] : tables().m_mEntries)
			for (const auto& [name, entry] : entries.m_mEntries)
				if (entry->CanShow())
					co_yield entry.Get();
	}

	void Registry::ForEachEntry(const FullScope& scope, sys::FunctionRef<void(const RegistryEntry&)> visitor)
	{
		const auto& scopes = tables().m_mEntries;
		const auto found = scopes.find(scope);
		if (found == scopes.end())
			return;
		for (const auto& [name, entry] : found->second.m_mEntries)
			visitor(*entry);
	}

	sys::Pointer<Command> Registry::CreateCommand(const FullScope& scope, sys::WStringView name)
	{
		sys::Pointer<Command> command = TryCreateCommandAlways(scope, name);
		if (!command)
			throwUnresolved(scope, name);
		return command;
	}

	sys::Pointer<Command> Registry::TryCreateCommandAlways(const FullScope& scope, sys::WStringView name)
	{
		const RegistryEntry* entry = GetEntry(scope, name);
		if (!entry)
			return nullptr;
		return sys::Pointer<Command>(new Command(*entry, entry->CreateData()));
	}

	Command& Registry::CreateDefaultCommand(const FullScope& scope, sys::WStringView name, ExecutionUnit& unit, math::Vector2<int> position)
	{
		sys::Pointer<Command> command = CreateCommand(scope, name);
		command->SetupDefault();
		command->SetUID(unit.GenerateNextUID());
		command->SetPosition(position);
		return unit.AddNode(std::move(command));
	}

	void Registry::OnRuntimeDataCreated()
	{
		onRuntimeDataCreated.Emit();
		for (const auto& [scope, entries] : tables().m_mEntries)
			for (const auto& [name, entry] : entries.m_mEntries)
				entry->RuntimeDataCreated();
	}

	void Registry::Clear() noexcept
	{
		Tables& registry = tables();
		registry.m_pLastFiledScope = nullptr;
		registry.m_mEntries.clear();
		registry.m_mRelation.clear();
		registry.m_mConversion.clear();
		registry.s_mInstanceObjectAccessors.clear();
	}

	void Registry::SetAsConversion(const RegistryEntry& entry, core::TypeId from, core::TypeId to)
	{
		tables().m_mConversion[from].insert_or_assign(to, &entry);
	}

	const RegistryEntry* Registry::TryGetConversionCommand(core::TypeId from, core::TypeId to) noexcept
	{
		const auto& conversions = tables().m_mConversion;
		for (const core::TypeId source : {from, core::TypeId().As(from.IsArray())})
		{
			const auto targets = conversions.find(source);
			if (targets == conversions.end())
				continue;
			const auto entry = targets->second.find(to);
			if (entry != targets->second.end())
				return entry->second;
		}
		return nullptr;
	}

	bool Registry::HasConversion(core::TypeId from, core::TypeId to) noexcept
	{
		return TryGetConversionCommand(from, to) != nullptr;
	}

	void Registry::RegisterTriggerCanYield(std::uint8_t ownerType, std::uint8_t triggerType, bool canYield)
	{
		tables().s_mCanTriggerYield.try_emplace(triggerKey(ownerType, triggerType), canYield);
	}

	bool Registry::CanTriggerYield(std::uint8_t ownerType, std::uint8_t triggerType)
	{
		return core::impl::findOrThrow(tables().s_mCanTriggerYield, triggerKey(ownerType, triggerType));
	}

	void Registry::RegisterEventOwner(std::uint8_t ownerType, sys::Pointer<BaseInstanceObjectAccessor>&& accessor)
	{
		auto& accessors = tables().s_mInstanceObjectAccessors;
		if (!accessors.contains(ownerType))
			accessors.try_emplace(ownerType, std::move(accessor));
	}

	const BaseInstanceObjectAccessor* Registry::GetInstanceObjectAccessor(std::uint8_t ownerType) noexcept
	{
		const auto& accessors = tables().s_mInstanceObjectAccessors;
		const auto found = accessors.find(ownerType);
		return found == accessors.end() ? nullptr : found->second.Get();
	}

	bool Registry::HasObjectAccessor(std::uint8_t ownerType) noexcept
	{
		return GetInstanceObjectAccessor(ownerType) != nullptr;
	}

	bool Registry::IsInheritable(std::uint8_t ownerType) noexcept
	{
		const BaseInstanceObjectAccessor* accessor = GetInstanceObjectAccessor(ownerType);
		return accessor && accessor->IsInheritable();
	}

	void Registry::RegisterAccessibleObjectSupplier(const void* object, sys::Pointer<BaseAccessibleObjectSupplier>&& supplier)
	{
		tables().s_mAccessibleObjects[object].EmplaceBack(std::move(supplier));
	}

	sys::Expected<std::reference_wrapper<const BaseAccessibleObjectSupplier>, std::u16string> Registry::TryGetAccessibleObjectSupplier(
		const core::Object& object, std::uint8_t context)
	{
		const auto& suppliers = tables().s_mAccessibleObjects;
		const std::u16string type = object.IsValidType() ? typeName(object.GetType()) : std::u16string();
		const auto found = suppliers.find(object.GetObjectPtr());
		if (found == suppliers.end())
			return sys::makeUnexpected(
				sys::format(u"No supplier exists for object '{}' of type '{}'.", core::objectToDisplayString(object), type));
		for (const auto& supplier : found->second)
			if (supplier->IsAccessible(context))
				return std::cref(*supplier);
		const std::u16string contextName = context == 255 ? std::u16string(u"STATIC") : typeName(context);
		return sys::makeUnexpected(sys::format(u"No supplier for object '{}' of type '{}' is accessible in context '{}'.",
			core::objectToDisplayString(object), type, contextName));
	}

	void Registry::RegisterDecorator(sys::WStringView name, sys::Pointer<IMethodDecorator>&& decorator)
	{
		auto& decorators = tables().s_mDecorator;
		if (!decorators.contains(name))
			decorators.try_emplace(name, std::move(decorator));
	}

	const IMethodDecorator& Registry::GetDecorator(sys::WStringView name)
	{
		return *core::impl::findOrThrow(tables().s_mDecorator, name);
	}

	const IMethodDecorator* Registry::TryGetDecorator(sys::WStringView name) noexcept
	{
		const auto& decorators = tables().s_mDecorator;
		const auto found = decorators.find(name);
		return found == decorators.end() ? nullptr : found->second.Get();
	}

	void Registry::ForEachDecorator(sys::FunctionRef<void(sys::WStringView, const IMethodDecorator&)> visitor)
	{
		for (const auto& [name, decorator] : tables().s_mDecorator)
			visitor(name, *decorator);
	}

	void registerEntry(const FullScope& scope, sys::SharedPtr<RegistryEntry>&& entry, sys::WStringView filter)
	{
		Registry::Register(scope, std::move(entry), filter);
	}
}

namespace vl::event
{
	namespace
	{
		// Whether the class holds the scope record of its full scope.
		bool ownsClassScope(const Instance& instance, const FullScope& scope)
		{
			const auto& instances = tables().s_mInstances;
			const auto found = instances.find(scope);
			return found != instances.end() && found->second == &instance;
		}

		void eraseChild(const Instance& instance)
		{
			Tables& registry = tables();
			const auto parent = registry.s_mInstanceParent.find(&instance);
			if (parent == registry.s_mInstanceParent.end())
				return;
			const auto children = registry.s_mInstanceChilds.find(parent->second);
			registry.s_mInstanceParent.erase(parent);
			if (children == registry.s_mInstanceChilds.end())
				return;
			if (Instance* const* child = children->second.Find(&instance))
				children->second.Erase(child);
		}

		// A type already held by another class stays with that class.
		void fileInstanceType(Instance& instance)
		{
			const core::SpecificType type = instance.GetOwnerType();
			if (!type.HasSubType())
				return;
			Tables& registry = tables();
			if (registry.s_mInstancesByType.try_emplace(type, &instance).second)
				registry.s_mInstanceTypes[&instance].push_back(type);
		}

		void addChild(sys::Vector<Instance*, std::uint16_t>& children, const Instance& parent, Instance& instance)
		{
			children.EmplaceBack(&instance);
			tables().s_mInstanceParent.insert_or_assign(&instance, &parent);
		}

		template <class Map>
		void rekey(Map& map, const FullScope& from, const FullScope& to)
		{
			auto node = map.extract(from);
			if (node.empty())
				return;
			node.key() = to;
			map.insert(std::move(node));
		}

		std::string assetText(const Instance& instance)
		{
			return sys::format("{} (UID: {})", sys::toUtf8(instance.GetAsset().GetPath()), sys::toUtf8(instance.GetAsset().GetUIDString()));
		}
	}

	void Registry::UnregisterEntry(const RegistryEntry& entry)
	{
		auto& scopes = tables().m_mEntries;
		const auto found = scopes.find(entry.GetFullScope());
		if (found == scopes.end())
			return;
		Entries& entries = found->second.m_mEntries;
		for (auto filed = entries.begin(); filed != entries.end(); ++filed)
			if (filed->second.Get() == &entry)
			{
				filed->second->Removed();
				entries.erase(filed);
				return;
			}
	}

	sys::Generator<const RegistryEntry*> Registry::GetRegisteredCanAdd(const UnitContext& unit)
	{
		const sys::WStringView block = unit.GetInstance().GetScopeBlock();
		for (const auto& [scope, entries] : tables().m_mEntries)
		{
			if (!IsScopeVisibleFromBlock(scope, block))
				continue;
			for (const auto& [name, entry] : entries.m_mEntries)
				if (entry->CanShow() && entry->CanAdd(unit))
					co_yield entry.Get();
		}
	}

	sys::Expected<sys::Pointer<Command>, Registry::CommandFailReason> Registry::TryCreateCommand(const FullScope& scope,
		sys::WStringView name, const UnitContext& unit)
	{
		const RegistryEntry* entry = GetEntry(scope, name);
		if (!entry)
			return sys::makeUnexpected(CommandFailReason::NotFound);
		if (!entry->CanAdd(unit))
			return sys::makeUnexpected(CommandFailReason::CannotAdd);
		return sys::Pointer<Command>(new Command(*entry, entry->CreateData()));
	}

	void Registry::RegisterInstance(Instance& instance)
	{
		Tables& registry = tables();
		const FullScope scope = MakeStoredScope(instance.GetFullScope());
		Instance* base = instance.GetBase();
		// A base must be registered before the classes derived from it.
		auto* baseChildren = base ? &core::impl::findOrThrow(registry.s_mInstanceChilds, base) : nullptr;
		const auto holder = registry.s_mInstances.find(scope);
		const bool ownsScope = holder == registry.s_mInstances.end();
		if (!ownsScope)
			Log::Error(nullptr, "Script class '{}' of asset {} has the scope '{}' of the live script class of asset {}. Rename one of those.",
				sys::toUtf8(instance.GetName()), assetText(instance), scopeText(scope), assetText(*holder->second));
		if (baseChildren)
			addChild(*baseChildren, *base, instance);
		if (ownsScope)
		{
			if (base)
				RegisterScope(scope, MakeStoredScope(base->GetFullScope()));
			else
				RegisterScope(scope);
			registry.s_mInstances.emplace(scope, &instance);
		}
		registry.s_mInstanceChilds.try_emplace(&instance);
		fileInstanceType(instance);
		registry.s_mInstanceAssets.try_emplace(instance.GetAssetUID(), &instance);
		onInstanceRegistered.Emit(instance);
	}

	void Registry::UnregisterInstance(const Instance& instance)
	{
		Tables& registry = tables();
		const FullScope scope = instance.GetFullScope();
		eraseChild(instance);
		const auto asset = registry.s_mInstanceAssets.find(instance.GetAssetUID());
		if (asset != registry.s_mInstanceAssets.end() && asset->second == &instance)
			registry.s_mInstanceAssets.erase(asset);
		registry.s_mInstanceChilds.erase(&instance);
		if (ownsClassScope(instance, scope))
		{
			UnregisterScope(scope, true);
			registry.s_mInstances.erase(scope);
		}
		// Every type the class was filed under (a retyped class keeps its old record).
		if (const auto types = registry.s_mInstanceTypes.find(&instance); types != registry.s_mInstanceTypes.end())
		{
			for (const core::SpecificType type : types->second)
				if (const auto record = registry.s_mInstancesByType.find(type);
					record != registry.s_mInstancesByType.end() && record->second == &instance)
					registry.s_mInstancesByType.erase(record);
			registry.s_mInstanceTypes.erase(types);
		}
		onInstanceUnregistered.Emit(instance);
	}

	void Registry::UpdateInstanceBase(Instance& instance)
	{
		Tables& registry = tables();
		Instance* base = instance.GetBase();
		auto* baseChildren = base ? &core::impl::findOrThrow(registry.s_mInstanceChilds, base) : nullptr;
		eraseChild(instance);
		const FullScope scope = instance.GetFullScope();
		const bool ownsScope = ownsClassScope(instance, scope);
		if (ownsScope)
			registry.m_mRelation.erase(scope);
		if (!baseChildren)
			return;
		addChild(*baseChildren, *base, instance);
		if (ownsScope)
			SetParentScope(MakeStoredScope(scope), MakeStoredScope(base->GetFullScope()));
	}

	template <class Members>
	void Registry::RescopeMembers(const FullScope& classScope, const Members& members)
	{
		for (const auto& [name, member] : members)
		{
			const FullScopeResult oldScope = member->GetFullScope();
			const FullScope newScope =
				MakeStoredScope(FullScope{oldScope.GetBlock(), sys::format(u"{}::{}", classScope.scope, member->GetName())});
			RekeyScope(oldScope.GetValue(), newScope);
			tables().m_mRelation.insert_or_assign(newScope, classScope);
		}
	}

	void Registry::UpdateInstanceName(const Instance& instance, sys::WStringView newName)
	{
		Tables& registry = tables();
		const FullScope oldScope = instance.GetFullScope();
		// A class that shares its scope with a live class files nothing under it.
		if (!ownsClassScope(instance, oldScope))
			return;
		const FullScope newScope = MakeStoredScope(instance.MakeFullScope(newName));
		rekey(registry.s_mInstances, oldScope, newScope);
		RekeyScope(oldScope, newScope);
		RescopeMembers(newScope, instance.GetMethods());
		RescopeMembers(newScope, instance.GetMacros());
		for (Instance* child : EnumDirectChildInstances(instance))
			registry.m_mRelation.insert_or_assign(MakeStoredScope(child->GetFullScope()), newScope);
	}

	void Registry::PostUpdateInstanceName(const Instance& instance)
	{
		for (InstanceObject* member : instance.EnumInstanceObjects())
			member->NotifyDirty();
		ReannounceScope(instance.GetFullScope());
		for (const auto& [name, method] : instance.GetMethods())
			ReannounceScope(method->GetFullScope());
		for (const auto& [name, macro] : instance.GetMacros())
			ReannounceScope(macro->GetFullScope());
	}

	void Registry::UpdateInstanceType(Instance& instance) { fileInstanceType(instance); }

	Instance* Registry::GetInstance(const FullScope& scope) noexcept
	{
		const auto& instances = tables().s_mInstances;
		const auto found = instances.find(scope);
		return found == instances.end() ? nullptr : found->second;
	}

	bool Registry::IsInstanceRegistered(const FullScope& scope) noexcept { return tables().s_mInstances.contains(scope); }

	const std::unordered_map<FullScope, Instance*, FullScopeHash>& Registry::GetKnownInstances() noexcept { return tables().s_mInstances; }

	const Instance& Registry::GetInstanceByAssetUID(std::uint64_t uid) { return *core::impl::findOrThrow(tables().s_mInstanceAssets, uid); }

	const Instance* Registry::TryGetInstanceByAssetUID(std::uint64_t uid) noexcept
	{
		const auto& assets = tables().s_mInstanceAssets;
		const auto found = assets.find(uid);
		return found == assets.end() ? nullptr : found->second;
	}

	Instance& Registry::GetInstanceByType(core::SpecificType type) { return *core::impl::findOrThrow(tables().s_mInstancesByType, type); }

	sys::Generator<Instance*> Registry::EnumDirectChildInstances(const Instance& instance)
	{
		const auto& children = core::impl::findOrThrow(tables().s_mInstanceChilds, &instance);
		for (Instance* child : children)
			co_yield child;
	}

	sys::Generator<Instance*> Registry::EnumChildInstances(const Instance& instance)
	{
		for (Instance* child : EnumDirectChildInstances(instance))
		{
			co_yield child;
			for (Instance* descendant : EnumChildInstances(*child))
				co_yield descendant;
		}
	}

	sys::Generator<Instance*> Registry::EnumInstancesOfBlock(sys::WStringView block)
	{
		for (const auto& [scope, instance] : tables().s_mInstances)
			if (instance->GetBlockName() == block)
				co_yield instance;
	}

	sys::Generator<Instance*> Registry::EnumInstancesVisibleFromBlock(sys::WStringView block)
	{
		if (block.IsEmpty())
			co_return;
		for (Instance* instance : EnumInstancesOfBlock(block))
			co_yield instance;
		for (Instance* instance : EnumInstancesVisibleFromBlock(core::impl::findOrThrow(tables().s_mBlockRelation, block).parent))
			co_yield instance;
	}

	sys::Generator<Instance*> Registry::EnumInstancesVisibleFromBlockDerived(sys::WStringView block)
	{
		if (block.IsEmpty())
			co_return;
		for (Instance* instance : EnumInstancesOfBlock(block))
			co_yield instance;
		for (const sys::WStringView child : GetChildBlocks(block))
			for (Instance* instance : EnumInstancesVisibleFromBlock(child))
				co_yield instance;
	}

	sys::Generator<Instance*> Registry::EnumConfigurableInstances()
	{
		for (Instance* instance : EnumInstancesOfBlock(u"Game"))
			for (const sys::Pointer<Variable>& variable : instance->GetVariables())
				if (variable->IsConfigurable())
				{
					co_yield instance;
					break;
				}
	}

	std::u16string calculateScope(sys::WStringView name, const UnitContext& unit)
	{
		if (name == u"Global")
			return u"Global";
		if (name == u"Self")
			return unit.GetScope();
		return name.ToString();
	}

	sys::WStringView makeScopeReference(const Command& command, const UnitContext& unit)
	{
		const FullScope& scope = command.GetEntry().GetFullScope();
		if (scope.scope == u"Global")
			return u"Global";
		const FullScopeResult unitScope = unit.GetFullScope();
		if (scope == unitScope.GetValue() || (unit.IsMain() && Registry::IsParentScopeOf(unitScope.GetValue(), scope)))
			return u"Self";
		return scope.scope;
	}
}
