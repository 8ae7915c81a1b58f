#include "engine/Core/ObjectRegistry.h"

#include "engine/Core/AccessibleObjectContainer.h"
#include "engine/Core/BaseTypeRegistry.h"
#include "engine/Core/MapKeyError.h"
#include "engine/Core/TypeRegistry.h"
#include "engine/Core/VariableView.h"
#include "sdk/System/Format.h"
#include "sdk/System/HashMap.h"
#include "sdk/System/SmallMap.h"

#include <array>
#include <vector>

namespace vl::core
{
	namespace
	{
		using SubtypeEntry = ObjectRegistry::SubtypeEntry;

		// The id table keeps the sub-type's name beside its entry, so that a
		// sub-type's name is found without searching the name table.
		struct SubtypeLookup
		{
			SubtypeEntry* m_pEntry;
			sys::WStringView m_name;
		};

		struct ObjectTables
		{
			const game::Game* m_pGame = nullptr;
			sys::SmallMap<std::uint8_t, sys::HashMap<std::u16string, SubtypeEntry>, std::uint8_t> m_mSubtypes;
			sys::SmallMap<std::uint8_t, sys::HashMap<std::uint16_t, SubtypeLookup>, std::uint8_t> m_mSubTypesLookup;
			// The next sub-type id of each kind.
			sys::SmallMap<std::uint8_t, std::uint16_t, std::uint8_t> m_mSubTypeCounters;
			sys::SmallMap<std::uint8_t, std::uint8_t, std::uint8_t> m_mOwnerRelation;
			// Keyed by owner index << 8 | target index.
			sys::HashMap<std::uint16_t, AccessibleObjectContainer> m_mOwnedAccessibleObjects;
			sys::HashMap<std::uint8_t, AccessibleObjectContainer> m_mGlobalAccessibleObjects;
			// One slot per kind index: hashing objects looks accessors up often.
			std::array<sys::Pointer<ObjectAccessorBase>, 256> m_vObjectAccessors;
			sys::HashMap<std::uint8_t, Delegate<std::u16string, Object>> m_mDisplayStringFormatter;
			sys::HashMap<std::uint8_t, void*> m_mSelfObjects;
		};

		ObjectTables& tables()
		{
			static ObjectTables s_tables;
			return s_tables;
		}

		std::uint16_t ownedKey(std::uint8_t owner, std::uint8_t target) noexcept { return static_cast<std::uint16_t>(owner << 8 | target); }

		const SubtypeLookup& findLookup(SpecificType type)
		{
			const auto* lookup = tables().m_mSubTypesLookup.Find(type.GetId());
			if (!lookup)
				impl::throwInvalidMapKey();
			const auto found = lookup->find(type.GetSubType());
			if (found == lookup->end())
				impl::throwInvalidMapKey();
			return found->second;
		}

		// The sub-type test of an accessible entry: whether the sub-type the
		// entry reports for the owner fits the wanted one, inverted on request.
		bool passesSubTypeTest(const void* owner, const AccessibleObjectContainer::Entry& entry, std::uint16_t wanted, std::uint8_t objectType)
		{
			const std::uint16_t actual = entry.m_subTypeFunction ? entry.m_subTypeFunction(owner) : NO_SUB_TYPE;
			bool match = true;
			if (wanted != NO_SUB_TYPE)
				match = actual != NO_SUB_TYPE && ObjectRegistry::IsSubBaseOf(objectType, wanted, actual);
			return match != entry.m_isInverted;
		}

		Object storedObject(const AccessibleObjectContainer::Entry& entry) { return entry.m_object.ToView().ToObject(); }

		// Consumes the ancestor chains from the top down, as long as the ids
		// taken in a step agree; `skipEmpty` lets finished chains drop out.
		std::optional<std::uint16_t> commonChainId(std::uint8_t index, sys::ArrayView<const std::uint16_t, std::uint32_t> subTypes, bool skipEmpty)
		{
			if (subTypes.IsEmpty())
				return std::nullopt;
			if (subTypes.Size() == 1)
				return subTypes[0];
			std::vector<std::vector<std::uint16_t>> chains;
			chains.reserve(subTypes.Size());
			for (const std::uint16_t subType : subTypes)
			{
				std::vector<std::uint16_t>& chain = chains.emplace_back();
				if (subType != NO_SUB_TYPE)
					for (const SubtypeEntry* entry = findLookup(SpecificType(index, subType)).m_pEntry; entry; entry = entry->m_pParent)
						chain.push_back(entry->m_id);
				chain.push_back(NO_SUB_TYPE);
			}
			std::optional<std::uint16_t> result;
			for (;;)
			{
				std::optional<std::uint16_t> taken;
				bool agree = true;
				for (const auto& chain : chains)
				{
					if (chain.empty())
					{
						if (skipEmpty)
							continue;
						agree = false;
						break;
					}
					if (taken && *taken != chain.back())
						agree = false;
					taken = chain.back();
				}
				if (!agree || !taken)
					return result;
				result = taken;
				for (auto& chain : chains)
					if (!chain.empty())
						chain.pop_back();
			}
		}

		void buildSubTypeResults(const std::vector<const SubtypeEntry*>& entries, const SubtypeEntry* parent, bool includeFinal,
								 sys::Vector<ObjectRegistry::SubtypeRequestResult, std::uint32_t>& results)
		{
			for (const SubtypeEntry* entry : entries)
			{
				if (entry->m_pParent != parent || (!includeFinal && entry->m_usage == ClassUsage::Final))
					continue;
				ObjectRegistry::SubtypeRequestResult& result = results.EmplaceBack();
				result.m_pEntry = entry;
				buildSubTypeResults(entries, entry, includeFinal, result.m_vChildren);
			}
		}
	}

	namespace impl
	{
		bool isSubBaseOf(std::uint8_t index, std::uint16_t base, std::uint16_t sub) { return ObjectRegistry::IsSubBaseOf(index, base, sub); }
	}

	void AccessibleObjectContainer::Add(const Object& object, sys::WStringView name, ObjectRegistry::SubTypeFunction subTypeFunction,
										bool isInverted)
	{
		m_vEntries.EmplaceBack(Entry{Variable::FromObject(object.AsSubType(NO_SUB_TYPE)), subTypeFunction, name.ToString(), isInverted});
	}

	const AccessibleObjectContainer::Entry* AccessibleObjectContainer::Find(const Object& object) const
	{
		for (const Entry& entry : m_vEntries)
			if (storedObject(entry) == object)
				return &entry;
		return nullptr;
	}

	void ObjectRegistry::RegisterTypeImplementation(std::uint8_t index, sys::WStringView name, bool supportsSubTypes, void* selfObject,
													sys::Pointer<ObjectAccessorBase> accessor)
	{
		ObjectTables& table = tables();
		if (!name.IsEmpty())
			TypeRegistry<Object>::RegisterImplementation(name, index);
		if (supportsSubTypes && !table.m_mSubtypes.Contains(index))
		{
			table.m_mSubtypes.Emplace(index, sys::HashMap<std::u16string, SubtypeEntry>{});
			table.m_mSubTypesLookup.Emplace(index, sys::HashMap<std::uint16_t, SubtypeLookup>{});
		}
		if (selfObject)
			table.m_mSelfObjects[index] = selfObject;
		// A kind keeps its first accessor; a later one is dropped here.
		if (accessor && !table.m_vObjectAccessors[index])
			table.m_vObjectAccessors[index] = std::move(accessor);
	}

	std::uint16_t ObjectRegistry::RegisterSubType(std::uint8_t index, sys::WStringView name, sys::WStringView parentName, ClassUsage usage,
												  sys::WStringView displayName)
	{
		ObjectTables& table = tables();
		auto* names = table.m_mSubtypes.Find(index);
		if (!names)
			impl::throwInvalidMapKey();
		SubtypeEntry* parent = nullptr;
		if (!parentName.IsEmpty())
		{
			const auto found = names->find(parentName);
			if (found == names->end())
				impl::throwInvalidMapKey();
			parent = &found->second;
		}
		std::uint16_t* counter = table.m_mSubTypeCounters.Find(index);
		if (!counter)
			counter = &table.m_mSubTypeCounters.Emplace(index, std::uint16_t(0));
		const std::uint16_t id = (*counter)++;

		BaseTypeRegistry::RegisterType(sys::format(u"{}.{}", TypeRegistry<Object>::GetName(index), name),
									   TypeId(VariableType::Object, index, false, id));
		const auto stored = names->try_emplace(name.ToString(), SubtypeEntry{id, usage, parent, displayName}).first;
		(*table.m_mSubTypesLookup.Find(index))[id] = SubtypeLookup{&stored->second, stored->first};
		return id;
	}

	void ObjectRegistry::UnregisterSubType(std::uint8_t index, sys::WStringView name)
	{
		ObjectTables& table = tables();
		auto* names = table.m_mSubtypes.Find(index);
		if (!names)
			return;
		const auto found = names->find(name);
		if (found == names->end())
			return;
		SubtypeEntry* entry = &found->second;
		BaseTypeRegistry::UnregisterType(TypeId(VariableType::Object, index, false, entry->m_id));
		std::erase_if(*table.m_mSubTypesLookup.Find(index), [entry](const auto& lookup) { return lookup.second.m_pEntry == entry; });
		// Children keep a valid ancestry: they move up to the removed entry's parent.
		for (auto& [childName, child] : *names)
			if (child.m_pParent == entry)
				child.m_pParent = entry->m_pParent;
		names->erase(found);
	}

	void ObjectRegistry::SetSubTypeUsage(std::uint8_t index, sys::WStringView name, ClassUsage usage)
	{
		auto* names = tables().m_mSubtypes.Find(index);
		if (!names)
			return;
		const auto found = names->find(name);
		if (found != names->end())
			found->second.m_usage = usage;
	}

	void ObjectRegistry::RegisterOwnerRelation(std::uint8_t ownerType, std::uint8_t childType)
	{
		auto& relations = tables().m_mOwnerRelation;
		if (!relations.Contains(ownerType))
			relations.Emplace(ownerType, childType);
	}

	void ObjectRegistry::RegisterAccessibleObject(std::uint8_t ownerType, const Object& object, sys::WStringView name,
												  SubTypeFunction subTypeFunction, bool isInverted)
	{
		tables().m_mOwnedAccessibleObjects[ownedKey(ownerType, object.GetType())].Add(object, name, subTypeFunction, isInverted);
	}

	void ObjectRegistry::RegisterGlobalAccessibleObject(const Object& object, sys::WStringView name, SubTypeFunction subTypeFunction, bool isInverted)
	{
		tables().m_mGlobalAccessibleObjects[object.GetType()].Add(object, name, subTypeFunction, isInverted);
	}

	void ObjectRegistry::RegisterDisplayStringFormatter(std::uint8_t index, Delegate<std::u16string, Object> formatter)
	{
		tables().m_mDisplayStringFormatter.insert_or_assign(index, formatter);
	}

	void* ObjectRegistry::GetSelfObject(std::uint8_t index) noexcept
	{
		const auto& selfObjects = tables().m_mSelfObjects;
		const auto found = selfObjects.find(index);
		return found != selfObjects.end() ? found->second : nullptr;
	}

	Object ObjectRegistry::CreateSelfObject(SpecificType type) noexcept { return Object(GetSelfObject(type.GetId()), type); }

	ObjectAccessorBase* ObjectRegistry::GetObjectAccessor(std::uint8_t index) noexcept { return tables().m_vObjectAccessors[index].Get(); }

	std::uint8_t ObjectRegistry::GetOwnerType(std::uint8_t child) noexcept
	{
		for (const auto& [owner, ownedChild] : tables().m_mOwnerRelation)
			if (ownedChild == child)
				return owner;
		return NO_SPECIFIC_TYPE;
	}

	std::uint8_t ObjectRegistry::GetChildType(std::uint8_t owner) noexcept
	{
		const std::uint8_t* child = tables().m_mOwnerRelation.Find(owner);
		return child ? *child : NO_SPECIFIC_TYPE;
	}

	bool ObjectRegistry::SupportsSubType(VariableType type, std::uint8_t index) noexcept
	{
		return type == VariableType::Object && tables().m_mSubtypes.Contains(index);
	}

	std::uint16_t ObjectRegistry::GetSubTypeId(std::uint8_t index, sys::WStringView name) noexcept
	{
		const auto* names = tables().m_mSubtypes.Find(index);
		if (!names)
			return NO_SUB_TYPE;
		const auto found = names->find(name);
		return found != names->end() ? found->second.m_id : NO_SUB_TYPE;
	}

	sys::WStringView ObjectRegistry::GetSubTypeName(SpecificType type)
	{
		const auto* lookup = tables().m_mSubTypesLookup.Find(type.GetId());
		if (!lookup)
			return {};
		const auto found = lookup->find(type.GetSubType());
		return found != lookup->end() ? found->second.m_name : sys::WStringView();
	}

	sys::WStringView ObjectRegistry::GetSubTypeDisplayName(SpecificType type) { return FindSubTypeEntry(type).m_displayName; }

	bool ObjectRegistry::IsSubTypeFinal(SpecificType type) { return FindSubTypeEntry(type).m_usage == ClassUsage::Final; }

	const ObjectRegistry::SubtypeEntry& ObjectRegistry::FindSubTypeEntry(SpecificType type) { return *findLookup(type).m_pEntry; }

	bool ObjectRegistry::IsSubBaseOf(std::uint8_t index, std::uint16_t base, std::uint16_t sub)
	{
		for (const SubtypeEntry* entry = findLookup(SpecificType(index, sub)).m_pEntry; entry; entry = entry->m_pParent)
			if (entry->m_id == base)
				return true;
		return false;
	}

	std::optional<std::uint16_t> ObjectRegistry::GetCommonAncestor(std::uint8_t index, sys::ArrayView<const std::uint16_t, std::uint32_t> subTypes)
	{
		return commonChainId(index, subTypes, false);
	}

	std::optional<std::uint16_t> ObjectRegistry::GetCommonDenominator(std::uint8_t index, sys::ArrayView<const std::uint16_t, std::uint32_t> subTypes)
	{
		return commonChainId(index, subTypes, true);
	}

	sys::Vector<ObjectRegistry::SubtypeRequestResult, std::uint32_t> ObjectRegistry::QueryFullSubTypeState(std::uint8_t index, bool includeFinal)
	{
		sys::Vector<SubtypeRequestResult, std::uint32_t> results;
		const auto* names = tables().m_mSubtypes.Find(index);
		if (!names || names->empty())
			return results;
		std::vector<const SubtypeEntry*> entries;
		entries.reserve(names->size());
		bool hasTopLevel = false;
		for (const auto& [name, entry] : *names)
		{
			entries.push_back(&entry);
			hasTopLevel = hasTopLevel || !entry.m_pParent;
		}
		if (!hasTopLevel)
			impl::throwInvalidMapKey();
		buildSubTypeResults(entries, nullptr, includeFinal, results);
		return results;
	}

	void ObjectRegistry::SetGame(const game::Game& game)
	{
		ObjectTables& table = tables();
		table.m_pGame = &game;
		for (const auto& accessor : table.m_vObjectAccessors)
			if (accessor)
				accessor->OnChangeGame(game);
	}

	const game::Game* ObjectRegistry::GetGame() noexcept { return tables().m_pGame; }

	std::optional<std::u16string> ObjectRegistry::TryGetDisplayString(const Object& object)
	{
		if (!object.IsValidType())
			return std::nullopt;
		if (const ObjectAccessorBase* accessor = GetObjectAccessor(object.GetType()))
			return accessor->DisplayStringFromObject(object);
		const auto& formatters = tables().m_mDisplayStringFormatter;
		if (const auto found = formatters.find(object.GetType()); found != formatters.end())
			return found->second(object);
		return std::nullopt;
	}

	sys::Generator<ObjectRegistry::AccessibleObject> ObjectRegistry::EnumAccessibleObjects(Object owner, SpecificType target, bool includeInverted)
	{
		if (!owner.IsValidType())
			co_return;
		const AccessibleObjectContainer* container = LookupAccessibleObjects(owner.GetType(), target.GetId());
		if (!container)
			co_return;
		for (const AccessibleObjectContainer::Entry& entry : container->GetEntries())
		{
			if (entry.m_isInverted && !includeInverted)
				continue;
			const Object object = storedObject(entry);
			if (!passesSubTypeTest(owner.GetObjectPtr(), entry, target.GetSubType(), object.GetType()))
				continue;
			co_yield AccessibleObject(object.AsSubType(target.GetSubType()), entry.m_name);
		}
	}

	sys::Generator<ObjectRegistry::AccessibleObject> ObjectRegistry::EnumGlobalAccessibleObjects(SpecificType target)
	{
		const AccessibleObjectContainer* container = LookupAccessibleGlobalObjects(target.GetId());
		if (!container)
			co_return;
		for (const AccessibleObjectContainer::Entry& entry : container->GetEntries())
		{
			const Object object = storedObject(entry);
			if (!passesSubTypeTest(tables().m_pGame, entry, target.GetSubType(), object.GetType()))
				continue;
			co_yield AccessibleObject(object.AsSubType(target.GetSubType()), entry.m_name);
		}
	}

	std::optional<ObjectRegistry::AccessibleObject> ObjectRegistry::TryGetFirstAccessibleObject(const Object& owner, SpecificType target)
	{
		for (const AccessibleObject& found : EnumAccessibleObjects(owner, target, false))
			return found;
		return std::nullopt;
	}

	bool ObjectRegistry::CanHaveAccessibleObject(const Object& owner, const Object& object, std::uint16_t subType)
	{
		if (IsGlobalAccessibleObject(object))
			return true;
		if (!owner.IsValidType() || !object.IsValidType())
			return false;
		const AccessibleObjectContainer* container = LookupAccessibleObjects(owner.GetType(), object.GetType());
		const AccessibleObjectContainer::Entry* entry = container ? container->Find(object) : nullptr;
		return entry && passesSubTypeTest(owner.GetObjectPtr(), *entry, subType, object.GetType());
	}

	bool ObjectRegistry::IsGlobalAccessibleObject(const Object& object)
	{
		if (!object.IsValidType())
			return false;
		const AccessibleObjectContainer* container = LookupAccessibleGlobalObjects(object.GetType());
		return container && container->Find(object);
	}

	std::optional<std::uint64_t> ObjectRegistry::TryHashKey(std::uint8_t index, const void* object)
	{
		const ObjectAccessorBase* accessor = GetObjectAccessor(index);
		if (!accessor)
			return std::nullopt;
		switch (accessor->GetKeyType())
		{
		case VariableType::Float:
			if (const auto* proxy = dynamic_cast<const ObjectAccessorProxy<float>*>(accessor))
			{
				float key = proxy->GetKeyPtr(object);
				if (key == 0.0f)
					key = 0.0f;
				return hashBytes(&key, sizeof(float));
			}
			break;
		case VariableType::Int:
			if (const auto* proxy = dynamic_cast<const ObjectAccessorProxy<std::int32_t>*>(accessor))
			{
				const std::int32_t key = proxy->GetKeyPtr(object);
				return hashBytes(&key, sizeof(std::int32_t));
			}
			break;
		case VariableType::String:
			if (const auto* proxy = dynamic_cast<const ObjectAccessorProxy<std::u16string>*>(accessor))
			{
				const std::u16string key = proxy->GetKeyPtr(object);
				return hashBytes(key.data(), key.size() * sizeof(char16_t));
			}
			break;
		default:
			break;
		}
		return std::nullopt;
	}

	const AccessibleObjectContainer* ObjectRegistry::LookupAccessibleObjects(std::uint8_t owner, std::uint8_t target) noexcept
	{
		const auto& containers = tables().m_mOwnedAccessibleObjects;
		// Owner relations form chains; the bound keeps a mistaken cycle from looping.
		for (int step = 0; step < 256; ++step)
		{
			if (const auto found = containers.find(ownedKey(owner, target)); found != containers.end())
				return &found->second;
			const std::uint8_t child = GetChildType(owner);
			if (child == owner)
				return nullptr;
			owner = child;
		}
		return nullptr;
	}

	const AccessibleObjectContainer* ObjectRegistry::LookupAccessibleGlobalObjects(std::uint8_t target) noexcept
	{
		const auto& containers = tables().m_mGlobalAccessibleObjects;
		const auto found = containers.find(target);
		return found != containers.end() ? &found->second : nullptr;
	}

	bool isUserPredefinedObject(const Object& object)
	{
		if (!object.IsValidType())
			return false;
		const ObjectAccessorBase* accessor = ObjectRegistry::GetObjectAccessor(object.GetType());
		return accessor && accessor->IsPredefinedObject(object);
	}

	bool isAnyPredefinedObject(const Object& object) { return isPredefinedObject(object) || isUserPredefinedObject(object); }
}
