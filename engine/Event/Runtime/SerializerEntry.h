#pragma once
// The saved values of one script object or one static section, by variable
// name. While the object or section lives, the entry is bound to it and the
// live object is the source of the values; an entry whose object is gone, or
// that was read from a saved state, is unbound and holds the values itself.
// Keys stored in the maps own their names; lookups take views.

#include "engine/Core/Variable.h"
#include "engine/Event/Runtime/RuntimeVariable.h"
#include "sdk/System/HashMap.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace vl::event
{
	class RuntimeInstanceObject;
	class StaticSectionObject;

	using SerializerVariableMap = std::unordered_map<std::u16string, core::Variable, sys::TextHash<char16_t>, sys::TextEqual<char16_t>>;

	// One saved delegate entry: its value and its name.
	struct SerializerDelegateValue
	{
		core::Variable value;
		std::u16string name;
	};
	using SerializerDelegateMap =
		std::unordered_map<std::u16string, std::vector<SerializerDelegateValue>, sys::TextHash<char16_t>, sys::TextEqual<char16_t>>;

	// The saved values of variables and the saved entries of delegates, by
	// name: what an entry holds whether or not it is bound.
	class SerializerRecord
	{
	public:
		// Empty, both maps prepared.
		SerializerRecord();
		SerializerRecord(const SerializerRecord&) = default;
		// Copies both maps with their load factors.
		SerializerRecord& operator=(const SerializerRecord&) = default;
		virtual ~SerializerRecord() = default;

		SerializerVariableMap& GetVariables() noexcept { return m_mVariables; }
		const SerializerVariableMap& GetVariables() const noexcept { return m_mVariables; }
		SerializerDelegateMap& GetDelegates() noexcept { return m_mDelegates; }
		const SerializerDelegateMap& GetDelegates() const noexcept { return m_mDelegates; }

		bool HasAnything() const noexcept { return !m_mVariables.empty() || !m_mDelegates.empty(); }
		bool HasVariable(sys::WStringView name) const noexcept { return m_mVariables.contains(name); }
		// An empty view when the name has no value.
		core::ConstVariableView GetValue(sys::WStringView name) const noexcept;
		// Only a name without a value gets one; a present value stays.
		void AddValue(sys::WStringView name, core::Variable value);

	protected:
		explicit SerializerRecord(SerializerVariableMap&& variables);

	private:
		SerializerVariableMap m_mVariables;
		SerializerDelegateMap m_mDelegates;
	};

	// `Object` is RuntimeInstanceObject or StaticSectionObject.
	template <class Object>
	class SerializerEntry : public SerializerRecord
	{
	public:
		// Unbound and empty.
		SerializerEntry() = default;
		// Bound to the object, with its collected values.
		SerializerEntry(Object& object, SerializerVariableMap&& variables);
		// Always unbound. An unbound source is copied whole; of a bound one
		// only the non-volatile values that differ from their defaults are
		// taken, and no delegates.
		SerializerEntry(const SerializerEntry& other);
		SerializerEntry& operator=(const SerializerEntry&) = delete;

		// Null for an unbound entry.
		Object* GetObject() const noexcept { return m_pObject; }
		void Bind(Object* object) noexcept { m_pObject = object; }

	private:
		Object* m_pObject = nullptr;
	};

	extern template class SerializerEntry<RuntimeInstanceObject>;
	extern template class SerializerEntry<StaticSectionObject>;

	// Every serialisable variable's live value, defaults and volatile ones included.
	SerializerVariableMap collectSerializableValues(const RuntimeSerializableData<RuntimeInstanceVariable>& variables, RuntimeInstanceObject& object);
	SerializerVariableMap collectSerializableValues(const RuntimeSerializableData<RuntimeStaticVariable>& variables,
		const StaticSectionObject& section);

	using SectionSerializerEntry = SerializerEntry<StaticSectionObject>;
	std::unique_ptr<SectionSerializerEntry> makeEmptySectionEntry();
	std::unique_ptr<SectionSerializerEntry> makeSectionEntry(StaticSectionObject& section, SerializerVariableMap&& variables);
	std::unique_ptr<SectionSerializerEntry> copySectionEntry(const SectionSerializerEntry& entry);
}
