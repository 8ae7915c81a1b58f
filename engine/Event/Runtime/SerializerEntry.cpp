#include "engine/Event/Runtime/SerializerEntry.h"

#include "engine/Event/Integration/Serializer.h"
#include "engine/Event/Runtime/RuntimeInstance.h"
#include "engine/Event/Runtime/RuntimeInstanceObject.h"
#include "engine/Event/Runtime/StaticSectionData.h"
#include "engine/Event/Runtime/StaticSectionObject.h"

#include <cmath>

namespace vl::event
{
	namespace
	{
		constexpr std::size_t EntryInitialBuckets = 8;

		template <class Map>
		void prepareEntryMap(Map& map)
		{
			map.max_load_factor(1.0f);
			map.rehash(EntryInitialBuckets);
		}

		// Sized once for every variable before any is inserted.
		template <class Variables, class ReadValue>
		SerializerVariableMap collectEntryValues(const Variables& variables, ReadValue&& readValue)
		{
			SerializerVariableMap values;
			prepareEntryMap(values);
			values.reserve(static_cast<std::size_t>(std::lround(static_cast<double>(values.size() + variables.size()) / values.max_load_factor())));
			for (const auto& [name, variable] : variables)
				values.try_emplace(std::u16string(name.Data(), name.Size()), readValue(*variable).ToVariable());
			return values;
		}
	}

	template <class Object>
	SerializerEntry<Object>::SerializerEntry()
	{
		prepareEntryMap(m_mVariables);
		prepareEntryMap(m_mDelegates);
	}

	template <class Object>
	SerializerEntry<Object>::SerializerEntry(Object& object, SerializerVariableMap&& variables)
		: m_mVariables(std::move(variables)), m_pObject(&object)
	{
		prepareEntryMap(m_mDelegates);
	}

	template <class Object>
	SerializerEntry<Object>::SerializerEntry(const SerializerEntry& other) : SerializerEntry()
	{
		if (!other.m_pObject)
		{
			m_mVariables.max_load_factor(other.m_mVariables.max_load_factor());
			m_mVariables.reserve(other.m_mVariables.size());
			m_mVariables.insert(other.m_mVariables.begin(), other.m_mVariables.end());
			m_mDelegates.max_load_factor(other.m_mDelegates.max_load_factor());
			m_mDelegates.reserve(other.m_mDelegates.size());
			m_mDelegates.insert(other.m_mDelegates.begin(), other.m_mDelegates.end());
			return;
		}
		for (const auto& [name, value] : Serializer::EnumChangedValues(other, true))
			m_mVariables.try_emplace(std::u16string(name.Data(), name.Size()), value.ToVariable());
	}

	template class SerializerEntry<RuntimeInstanceObject>;
	template class SerializerEntry<StaticSectionObject>;

	SerializerVariableMap collectSerializableValues(const RuntimeSerializableData<RuntimeInstanceVariable>& variables, RuntimeInstanceObject& object)
	{
		return collectEntryValues(variables, [&object](const RuntimeInstanceVariable& variable) { return object.GetVariable(variable); });
	}

	SerializerVariableMap collectSerializableValues(const RuntimeSerializableData<RuntimeStaticVariable>& variables,
		const StaticSectionObject& section)
	{
		return collectEntryValues(variables, [&section](const RuntimeStaticVariable& variable) { return section.GetVariable(variable); });
	}

	std::unique_ptr<SectionSerializerEntry> makeEmptySectionEntry() { return std::make_unique<SectionSerializerEntry>(); }

	std::unique_ptr<SectionSerializerEntry> makeSectionEntry(StaticSectionObject& section, SerializerVariableMap&& variables)
	{
		return std::make_unique<SectionSerializerEntry>(section, std::move(variables));
	}

	std::unique_ptr<SectionSerializerEntry> copySectionEntry(const SectionSerializerEntry& entry)
	{
		return std::make_unique<SectionSerializerEntry>(entry);
	}
}
