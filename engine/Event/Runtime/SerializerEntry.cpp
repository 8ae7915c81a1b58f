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

	SerializerRecord::SerializerRecord()
	{
		prepareEntryMap(m_mVariables);
		prepareEntryMap(m_mDelegates);
	}

	SerializerRecord::SerializerRecord(SerializerVariableMap&& variables) : m_mVariables(std::move(variables)) { prepareEntryMap(m_mDelegates); }

	core::ConstVariableView SerializerRecord::GetValue(sys::WStringView name) const noexcept
	{
		const auto found = m_mVariables.find(name);
		return found == m_mVariables.end() ? core::ConstVariableView() : found->second.ToView();
	}

	void SerializerRecord::AddValue(sys::WStringView name, core::Variable value)
	{
		if (!m_mVariables.contains(name))
			m_mVariables.emplace(name.ToString(), std::move(value));
	}

	template <class Object>
	SerializerEntry<Object>::SerializerEntry(Object& object, SerializerVariableMap&& variables)
		: SerializerRecord(std::move(variables)), m_pObject(&object)
	{
	}

	template <class Object>
	SerializerEntry<Object>::SerializerEntry(const SerializerEntry& other) : SerializerRecord()
	{
		if (!other.m_pObject)
		{
			SerializerVariableMap& variables = GetVariables();
			variables.max_load_factor(other.GetVariables().max_load_factor());
			variables.reserve(other.GetVariables().size());
			variables.insert(other.GetVariables().begin(), other.GetVariables().end());
			SerializerDelegateMap& delegates = GetDelegates();
			delegates.max_load_factor(other.GetDelegates().max_load_factor());
			delegates.reserve(other.GetDelegates().size());
			delegates.insert(other.GetDelegates().begin(), other.GetDelegates().end());
			return;
		}
		for (const auto& [name, value] : Serializer::EnumChangedValues(other, true))
			GetVariables().try_emplace(std::u16string(name.Data(), name.Size()), value.ToVariable());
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
