#pragma once
// The persistent state of the game's scripts: the serialisable variables of
// every recorded script object (by scope and instance name) and of every
// static section (by scope). While an object lives its record is bound to it
// and the object holds the truth; when it goes away the record captures the
// object's changed values, so that the next object under the same name
// starts from them. Records are written into and read from the "Events" part
// of a save state. Main thread only.

#include "engine/Core/VariableView.h"
#include "engine/Event/Runtime/SerializerEntry.h"
#include "sdk/System/FunctionRef.h"
#include "sdk/System/Generator.h"
#include "sdk/System/HashMap.h"
#include "sdk/System/StringView.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vl::yaml
{
	class MapNode;
}

namespace vl::game
{
	class GameContext;
}

namespace vl::event
{
	class Serializer
	{
	public:
		// The entry of one script object and whether the object is temporary ("IsTemporary").
		struct InstanceEntry : SerializerEntry<RuntimeInstanceObject>
		{
			// Unbound and empty.
			explicit InstanceEntry(bool temporary = false) : isTemporary(temporary) {}
			InstanceEntry(RuntimeInstanceObject& object, SerializerVariableMap&& variables, bool temporary)
				: SerializerEntry(object, std::move(variables)), isTemporary(temporary)
			{
			}
			InstanceEntry(const InstanceEntry& other) : SerializerEntry(other), isTemporary(other.isTemporary) {}

			bool isTemporary = false;
		};

		using InstanceMap = std::unordered_map<std::u16string, InstanceEntry, sys::TextHash<char16_t>, sys::TextEqual<char16_t>>;

		struct Scope
		{
			std::unique_ptr<SectionSerializerEntry> pSection;
			InstanceMap mInstances;
		};

		using ScopeMap = std::unordered_map<std::u16string, Scope, sys::TextHash<char16_t>, sys::TextEqual<char16_t>>;

		// A value that could not be read: its variable's name and the reader's error text.
		using RecordErrorHandler = sys::FunctionRef<void(sys::WStringView variable, sys::StringView error)>;

		Serializer();
		Serializer(const Serializer&) = delete;
		Serializer& operator=(const Serializer&) = delete;
		// Frees every record; bound objects are not touched.
		~Serializer();

		// Binds the object to its record (applying the recorded values) or
		// records it anew; a class without serialisable variables leaves nothing.
		void AddEvent(sys::WStringView scope, sys::WStringView name, RuntimeInstanceObject& object, bool isTemporary);
		// Captures the object into its record and unbinds it; a temporary
		// record, or one whose class has nothing to save, is erased.
		void RemoveEvent(sys::WStringView scope, sys::WStringView name, const RuntimeInstanceObject& object);
		void AddStaticSection(sys::WStringView scope, StaticSectionObject& section);
		void RemoveStaticSection(sys::WStringView scope);

		// Drops everything that is not alive; live records keep their changed values.
		void Reset();
		// Takes over the other's state and keeps this serializer's live bindings.
		void CopyFrom(const Serializer& other);

		// The live value of a bound record, else the recorded one; empty when
		// the scope, the instance or the variable is missing.
		core::ConstVariableView TryGetVariable(sys::WStringView scope, sys::WStringView name, sys::WStringView variable) const;

		InstanceEntry* GetInstanceEntry(sys::WStringView scope, sys::WStringView name) noexcept;
		const InstanceEntry* GetInstanceEntry(sys::WStringView scope, sys::WStringView name) const noexcept;
		SectionSerializerEntry* GetSectionEntry(sys::WStringView scope) const noexcept;
		// The scope and the instance; null where missing.
		std::pair<Scope*, InstanceEntry*> GetInstanceEntryIterator(sys::WStringView scope, sys::WStringView name) noexcept;
		const ScopeMap& GetScopes() const noexcept { return m_mScopes; }

		// The "Events" map of a save state.
		void Save(yaml::MapNode& node) const;
		// Merges the map into the records; bound objects get the values at once.
		void Load(const yaml::MapNode& node, const game::GameContext& game);

		// Record operations.
		// "Variables" then "Delegates" into the record; values not named stay.
		// A value that cannot be read goes to the handler (without one: to
		// the log) and is not stored.
		static void LoadRecord(SerializerRecord& record, const yaml::MapNode& node, const game::GameContext& game,
			RecordErrorHandler onError = {});
		// The values given, then the record's delegates; whether anything was written.
		static bool SaveRecordValues(const SerializerRecord& record, yaml::MapNode& node,
			const std::vector<std::pair<sys::WStringView, core::ConstVariableView>>& values);
		static bool SaveRecordStored(const SerializerRecord& record, yaml::MapNode& node);
		static bool SaveRecordDelegates(const SerializerRecord& record, yaml::MapNode& node);
		static void CopyRecord(SerializerRecord& target, const SerializerRecord& source);

		// The bound object's serialisable variables, in list order, whose live
		// value differs from the variable's default; volatile ones are left
		// out when asked. Nothing for an unbound entry.
		template <class Object>
		static sys::Generator<std::pair<sys::WStringView, core::ConstVariableView>> EnumChangedValues(const SerializerEntry<Object>& entry,
			bool skipVolatile);

	private:
		ScopeMap m_mScopes;
	};

	extern template sys::Generator<std::pair<sys::WStringView, core::ConstVariableView>> Serializer::EnumChangedValues(
		const SerializerEntry<RuntimeInstanceObject>&, bool);
	extern template sys::Generator<std::pair<sys::WStringView, core::ConstVariableView>> Serializer::EnumChangedValues(
		const SerializerEntry<StaticSectionObject>&, bool);
}
