#include "engine/Event/Integration/Serializer.h"

#include "engine/Core/BaseTypeRegistry.h"
#include "engine/Core/VariableIO.h"
#include "engine/Core/VariableParseContext.h"
#include "engine/Core/VariableText.h"
#include "engine/Event/Log.h"
#include "engine/Event/Runtime/RuntimeInstance.h"
#include "engine/Event/Runtime/RuntimeInstanceObject.h"
#include "engine/Event/Runtime/StaticSectionData.h"
#include "engine/Event/Runtime/StaticSectionObject.h"
#include "engine/YAML/MapNode.h"
#include "sdk/System/Format.h"

#include <algorithm>
#include <optional>

namespace vl::event
{
	namespace
	{
		constexpr std::uint32_t EVENTS_SAVE_VERSION = 2;
		constexpr sys::WStringView OLDEST_STATIC_SUFFIX = u"_STATIC";
		constexpr sys::WStringView SCENE_SCOPE_PREFIX = u"Scene_";

		using RecordValueList = std::vector<std::pair<sys::WStringView, core::ConstVariableView>>;

		const RuntimeSerializableData<RuntimeInstanceVariable>& serializableVariablesOf(const RuntimeInstanceObject& object) noexcept
		{
			return object.GetDefinition().GetSerializableVariables();
		}

		const RuntimeSerializableData<RuntimeStaticVariable>& serializableVariablesOf(const StaticSectionObject& section) noexcept
		{
			return section.GetDefinition().GetSerializableVariables();
		}

		// Where a record's variable lives, for messages: "{scope}.{instance}::{variable}"
		// for script objects, "{scope}.{variable}" for static sections.
		struct SerializerRecordPlace
		{
			sys::WStringView scope;
			const sys::WStringView* instance = nullptr;

			std::u16string Describe(sys::WStringView variable) const
			{
				return instance ? sys::format(u"{}.{}::{}", scope, *instance, variable) : sys::format(u"{}.{}", scope, variable);
			}
		};

		// A recorded value of another type than its variable (a save older
		// than a script's change of the type) would be read as the wrong type.
		template <class Variable>
		bool recordTypeFits(const Variable& variable, core::ConstVariableView value, const SerializerRecordPlace& place, sys::WStringView name)
		{
			if (variable.GetTypeId().IsCompatibleWith(value.GetTypeId()))
				return true;
			Log::Warning(nullptr, "Saved value of script variable '{}' has type '{}' but the variable has type '{}'; the variable keeps its value.",
				place.Describe(name), core::BaseTypeRegistry::TypeIdToString(value.GetTypeId()),
				core::BaseTypeRegistry::TypeIdToString(variable.GetTypeId()));
			return false;
		}

		// Sets every recorded value whose name the object has; other names stay and are ignored.
		template <class Object>
		void applyRecord(SerializerEntry<Object>& entry, const SerializerRecordPlace& place)
		{
			Object* object = entry.GetObject();
			if (!object)
				return;
			const auto& variables = serializableVariablesOf(*object);
			for (const auto& [name, value] : entry.GetVariables())
			{
				const auto found = variables.find(sys::WStringView(name));
				if (found == variables.end() || !recordTypeFits(*found->second, value.ToView(), place, name))
					continue;
				object->SetVariable(*found->second, value.ToView());
			}
		}

		// Records the live value of every serialisable variable that has no record yet.
		template <class Object>
		void recordMissingValues(SerializerEntry<Object>& entry, const Object& object)
		{
			for (const auto& [name, variable] : serializableVariablesOf(object))
				if (!entry.HasVariable(name))
					entry.AddValue(name, object.GetVariable(*variable).ToVariable());
		}

		// Records of variables the object no longer has, or that sit at their
		// default, go; the others take the live value. No record is added.
		template <class Object>
		void captureRecord(SerializerEntry<Object>& entry, const Object& object)
		{
			const auto& variables = serializableVariablesOf(object);
			SerializerVariableMap& records = entry.GetVariables();
			for (auto record = records.begin(); record != records.end();)
			{
				const auto found = variables.find(sys::WStringView(record->first));
				if (found == variables.end())
				{
					record = records.erase(record);
					continue;
				}
				const core::ConstVariableView live = object.GetVariable(*found->second);
				if (live.AreValuesEqual(found->second->GetVariable()))
				{
					record = records.erase(record);
					continue;
				}
				record->second = live.ToVariable();
				++record;
			}
		}

		template <class Object>
		void resetLiveVariables(Object& object)
		{
			for (const auto& [name, variable] : serializableVariablesOf(object))
				object.SetVariable(*variable, variable->GetVariable());
		}

		// The source's value of the name: live when it is bound, else recorded; empty when it has none.
		template <class Object>
		core::ConstVariableView recordSourceValue(const SerializerEntry<Object>& source, sys::WStringView name)
		{
			if (const Object* object = source.GetObject())
			{
				const auto& variables = serializableVariablesOf(*object);
				const auto found = variables.find(name);
				return found == variables.end() ? core::ConstVariableView() : object->GetVariable(*found->second);
			}
			return source.GetValue(name);
		}

		// Copy-into: the target takes the source's state; copy-excluded
		// (volatile) variables are left as they are.
		template <class Object>
		void copyRecordInto(SerializerEntry<Object>& target, const SerializerEntry<Object>& source, const SerializerRecordPlace& place)
		{
			if (Object* object = target.GetObject())
			{
				for (const auto& [name, variable] : serializableVariablesOf(*object))
				{
					if (variable->IsVolatile())
						continue;
					core::ConstVariableView value = recordSourceValue(source, name);
					if (!value.IsValid())
						value = variable->GetVariable();
					else if (!recordTypeFits(*variable, value, place, name))
						continue;
					object->SetVariable(*variable, value);
				}
				return;
			}
			if (const Object* other = source.GetObject())
			{
				for (const auto& [name, variable] : serializableVariablesOf(*other))
				{
					if (variable->IsVolatile())
						continue;
					if (const auto found = target.GetVariables().find(name); found != target.GetVariables().end())
						target.GetVariables().erase(found);
				}
				for (const auto& [name, value] : Serializer::EnumChangedValues(source, true))
					target.GetVariables().insert_or_assign(name.ToString(), value.ToVariable());
				return;
			}
			Serializer::CopyRecord(target, source);
		}

		// Bound records drop their object's values to the defaults; unbound ones forget their values.
		template <class Object>
		void resetRecord(SerializerEntry<Object>& entry)
		{
			if (Object* object = entry.GetObject())
				resetLiveVariables(*object);
			else
				entry.GetVariables().clear();
		}

		template <class Map>
		std::vector<typename Map::const_pointer> sortedRecordsByName(const Map& map)
		{
			std::vector<typename Map::const_pointer> sorted;
			sorted.reserve(map.size());
			for (const auto& element : map)
				sorted.push_back(&element);
			std::sort(sorted.begin(), sorted.end(), [](auto a, auto b) { return a->first < b->first; });
			return sorted;
		}

		// A bound record writes its object's changed values (copy-excluded
		// ones included), an unbound one its recorded values.
		template <class Object>
		bool saveEntry(const SerializerEntry<Object>& entry, yaml::MapNode& node)
		{
			if (!entry.GetObject())
				return Serializer::SaveRecordStored(entry, node);
			RecordValueList values;
			for (const auto& value : Serializer::EnumChangedValues(entry, false))
				values.push_back(value);
			std::sort(values.begin(), values.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
			return Serializer::SaveRecordValues(entry, node, values);
		}

		// The typed value of the map, or nothing with the reason sent to `report`:
		// the reader would throw for a missing "Type" or "Value" and hand back
		// an empty value for a type it does not know.
		std::optional<core::Variable> readTypedValue(const yaml::BaseNode& node, const core::VariableParseContext& context,
			sys::FunctionRef<void(sys::StringView)> report)
		{
			const auto* map = node.As<yaml::MapNode>();
			if (!map)
			{
				report("the value is not a map");
				return std::nullopt;
			}
			if (!map->HasNode(u"Type") || !map->HasNode(u"Value"))
			{
				report("the value lacks 'Type' or 'Value'");
				return std::nullopt;
			}
			const core::TypeId type = core::VariableIO::TypeIdFromNode(*map);
			if (!type.IsValid())
			{
				const yaml::ValueNode* name = map->GetValueNode(u"Type");
				report(sys::format("Invalid type '{}'", name ? name->GetValue() : sys::WStringView()));
				return std::nullopt;
			}
			bool failed = false;
			auto onError = [&](sys::StringView error)
			{
				failed = true;
				report(error);
			};
			core::Variable value;
			try
			{
				value = core::VariableIO::FromNodeWithType(*map, core::VariableParseContext(context.GetGameContext(), onError, context.GetOwnerContext()));
			}
			catch (const core::ValueTextError& error)
			{
				report(error.what());
				return std::nullopt;
			}
			if (failed)
				return std::nullopt;
			return value;
		}

		// "Game" and "Scene_..." keys are scope names already; older files keyed scenes by their bare UID text.
		std::u16string scopeNameOf(sys::WStringView key, bool bareSceneKeys)
		{
			if (bareSceneKeys && key != sys::WStringView(u"Game") && !key.StartsWith(SCENE_SCOPE_PREFIX))
				return sys::format(u"Scene_{}", key);
			return key.ToString();
		}

		bool readTemporaryFlag(const yaml::MapNode& map)
		{
			const yaml::ValueNode* flag = map.GetValueNode(u"IsTemporary");
			if (!flag)
				return false;
			const sys::WStringView text = flag->GetValue();
			return !text.IsEmpty() && text[0] != u'0';
		}
	}

	Serializer::Serializer() = default;
	Serializer::~Serializer() = default;

	template <class Object>
	sys::Generator<std::pair<sys::WStringView, core::ConstVariableView>> Serializer::EnumChangedValues(const SerializerEntry<Object>& entry,
		bool skipVolatile)
	{
		const Object* object = entry.GetObject();
		if (!object)
			co_return;
		for (const auto& [name, variable] : serializableVariablesOf(*object))
		{
			if (skipVolatile && variable->IsVolatile())
				continue;
			const core::ConstVariableView live = object->GetVariable(*variable);
			if (live.AreValuesEqual(variable->GetVariable()))
				continue;
			co_yield std::pair<sys::WStringView, core::ConstVariableView>(name, live);
		}
	}

	template sys::Generator<std::pair<sys::WStringView, core::ConstVariableView>> Serializer::EnumChangedValues(
		const SerializerEntry<RuntimeInstanceObject>&, bool);
	template sys::Generator<std::pair<sys::WStringView, core::ConstVariableView>> Serializer::EnumChangedValues(
		const SerializerEntry<StaticSectionObject>&, bool);

	// Live objects.

	void Serializer::AddEvent(sys::WStringView scope, sys::WStringView name, RuntimeInstanceObject& object, bool isTemporary)
	{
		if (InstanceEntry* entry = GetInstanceEntry(scope, name))
		{
			entry->Bind(&object);
			applyRecord(*entry, SerializerRecordPlace{scope, &name});
			recordMissingValues(*entry, object);
			return;
		}
		SerializerVariableMap values = collectSerializableValues(serializableVariablesOf(object), object);
		if (values.empty())
			return;
		Scope& stored = m_mScopes[scope.ToString()];
		stored.mInstances.try_emplace(name.ToString(), object, std::move(values), isTemporary);
	}

	void Serializer::RemoveEvent(sys::WStringView scope, sys::WStringView name, const RuntimeInstanceObject& object)
	{
		const auto [stored, entry] = GetInstanceEntryIterator(scope, name);
		// A record that a later object under the name has taken over stays with it.
		if (!entry || (entry->GetObject() && entry->GetObject() != &object))
			return;
		if (serializableVariablesOf(object).empty() || entry->isTemporary)
		{
			stored->mInstances.erase(stored->mInstances.find(name));
			return;
		}
		captureRecord(*entry, object);
		entry->Bind(nullptr);
	}

	void Serializer::AddStaticSection(sys::WStringView scope, StaticSectionObject& section)
	{
		if (SectionSerializerEntry* entry = GetSectionEntry(scope))
		{
			entry->Bind(&section);
			applyRecord(*entry, SerializerRecordPlace{scope});
			recordMissingValues(*entry, section);
			return;
		}
		SerializerVariableMap values = collectSerializableValues(serializableVariablesOf(section), section);
		if (values.empty())
			return;
		m_mScopes[scope.ToString()].pSection = makeSectionEntry(section, std::move(values));
	}

	void Serializer::RemoveStaticSection(sys::WStringView scope)
	{
		SectionSerializerEntry* entry = GetSectionEntry(scope);
		if (!entry || !entry->GetObject())
			return;
		captureRecord(*entry, *entry->GetObject());
		entry->Bind(nullptr);
	}

	void Serializer::Reset()
	{
		for (auto scope = m_mScopes.begin(); scope != m_mScopes.end();)
		{
			InstanceMap& instances = scope->second.mInstances;
			for (auto instance = instances.begin(); instance != instances.end();)
			{
				InstanceEntry& entry = instance->second;
				bool keep = false;
				if (!entry.isTemporary && entry.GetObject())
				{
					captureRecord(entry, *entry.GetObject());
					keep = entry.HasAnything();
				}
				instance = keep ? std::next(instance) : instances.erase(instance);
			}
			std::unique_ptr<SectionSerializerEntry>& section = scope->second.pSection;
			if (section && section->GetObject())
				captureRecord(*section, *section->GetObject());
			else
				section = nullptr;
			scope = section || !instances.empty() ? std::next(scope) : m_mScopes.erase(scope);
		}
	}

	void Serializer::CopyFrom(const Serializer& other)
	{
		ScopeMap old = std::move(m_mScopes);
		m_mScopes.clear();
		const SectionSerializerEntry noSection;
		for (const auto& [name, otherScope] : other.m_mScopes)
		{
			const auto oldScope = old.find(name);
			if (oldScope == old.end())
			{
				Scope& copy = m_mScopes[name];
				if (otherScope.pSection)
					copy.pSection = copySectionEntry(*otherScope.pSection);
				for (const auto& [instanceName, entry] : otherScope.mInstances)
					copy.mInstances.try_emplace(instanceName, entry);
				continue;
			}
			Scope& merged = m_mScopes[name] = std::move(oldScope->second);
			old.erase(oldScope);
			if (merged.pSection)
				copyRecordInto(*merged.pSection, otherScope.pSection ? *otherScope.pSection : noSection, SerializerRecordPlace{name});
			for (const auto& [instanceName, entry] : otherScope.mInstances)
			{
				const auto own = merged.mInstances.find(instanceName);
				if (own == merged.mInstances.end())
					merged.mInstances.try_emplace(instanceName, entry);
				else
				{
					const sys::WStringView instanceView = instanceName;
					copyRecordInto(own->second, entry, SerializerRecordPlace{name, &instanceView});
				}
			}
			for (auto own = merged.mInstances.begin(); own != merged.mInstances.end();)
			{
				if (otherScope.mInstances.contains(own->first))
				{
					++own;
					continue;
				}
				if (RuntimeInstanceObject* object = own->second.GetObject())
				{
					resetLiveVariables(*object);
					++own;
				}
				else
					own = merged.mInstances.erase(own);
			}
		}
		for (auto& [name, scope] : old)
		{
			if (scope.pSection)
				resetRecord(*scope.pSection);
			for (auto& [instanceName, entry] : scope.mInstances)
				resetRecord(entry);
			m_mScopes.emplace(name, std::move(scope));
		}
	}

	// Lookups.

	core::ConstVariableView Serializer::TryGetVariable(sys::WStringView scope, sys::WStringView name, sys::WStringView variable) const
	{
		const InstanceEntry* entry = GetInstanceEntry(scope, name);
		return entry ? recordSourceValue(*entry, variable) : core::ConstVariableView();
	}

	Serializer::InstanceEntry* Serializer::GetInstanceEntry(sys::WStringView scope, sys::WStringView name) noexcept
	{
		return GetInstanceEntryIterator(scope, name).second;
	}

	const Serializer::InstanceEntry* Serializer::GetInstanceEntry(sys::WStringView scope, sys::WStringView name) const noexcept
	{
		return const_cast<Serializer*>(this)->GetInstanceEntry(scope, name);
	}

	SectionSerializerEntry* Serializer::GetSectionEntry(sys::WStringView scope) const noexcept
	{
		const auto found = m_mScopes.find(scope);
		return found == m_mScopes.end() ? nullptr : found->second.pSection.get();
	}

	std::pair<Serializer::Scope*, Serializer::InstanceEntry*> Serializer::GetInstanceEntryIterator(sys::WStringView scope,
		sys::WStringView name) noexcept
	{
		const auto foundScope = m_mScopes.find(scope);
		if (foundScope == m_mScopes.end())
			return {nullptr, nullptr};
		const auto foundInstance = foundScope->second.mInstances.find(name);
		return {&foundScope->second, foundInstance == foundScope->second.mInstances.end() ? nullptr : &foundInstance->second};
	}

	// The save-state form.

	void Serializer::Save(yaml::MapNode& node) const
	{
		node.AddInt(u"Version", EVENTS_SAVE_VERSION);
		yaml::MapNode& scopes = node.AddMap(u"Scopes");
		for (const auto* scope : sortedRecordsByName(m_mScopes))
		{
			yaml::MapNode& scopeNode = scopes.AddMap(scope->first);
			if (!scope->second.mInstances.empty())
			{
				yaml::MapNode& instances = scopeNode.AddMap(u"Instances");
				for (const auto* instance : sortedRecordsByName(scope->second.mInstances))
				{
					yaml::MapNode& instanceNode = instances.AddMap(instance->first);
					instanceNode.AddInt(u"IsTemporary", instance->second.isTemporary ? 1 : 0);
					if (!saveEntry(instance->second, instanceNode))
						instances.RemoveNode(instanceNode);
				}
				if (instances.IsEmpty())
					scopeNode.RemoveNode(instances);
			}
			if (const SectionSerializerEntry* section = scope->second.pSection.get())
			{
				yaml::MapNode& sectionNode = scopeNode.AddMap(u"StaticSection");
				if (!saveEntry(*section, sectionNode))
					scopeNode.RemoveNode(sectionNode);
			}
			if (scopeNode.IsEmpty())
				scopes.RemoveNode(scopeNode);
		}
	}

	void Serializer::Load(const yaml::MapNode& node, const game::GameContext& game)
	{
		const yaml::ValueNode* versionNode = node.GetValueNode(u"Version");
		const bool oldest = !versionNode;
		const bool bareSceneKeys = oldest || versionNode->GetValue().ToInteger<std::int32_t>() == 1;
		const yaml::MapNode* scopes = node.GetMapNode(u"Scopes");
		if (!scopes)
			return;
		for (const auto& scopeEntry : *scopes)
		{
			// Named, not bound: the error handlers below capture them.
			const sys::WStringView key = scopeEntry.first;
			const sys::Pointer<yaml::BaseNode>& child = scopeEntry.second;
			const auto* scopeMap = child ? child->As<yaml::MapNode>() : nullptr;
			if (!scopeMap)
				continue;
			if (oldest && key.EndsWith(OLDEST_STATIC_SUFFIX) && key.Size() > 6)
			{
				const std::u16string scopeName = key.SubView(0, key.Size() - OLDEST_STATIC_SUFFIX.Size()).ToString();
				Scope& scope = m_mScopes[scopeName];
				if (!scope.pSection)
					scope.pSection = makeEmptySectionEntry();
				if (const yaml::MapNode* classes = scopeMap->GetMapNode(u"Events"))
				{
					const core::VariableParseContext context(game, core::OwnerContext());
					for (const auto& [className, classNode] : *classes)
					{
						const auto* classMap = classNode ? classNode->As<yaml::MapNode>() : nullptr;
						const yaml::MapNode* variables = classMap ? classMap->GetMapNode(u"Variables") : nullptr;
						if (!variables)
							continue;
						for (const auto& [variableName, valueNode] : *variables)
						{
							if (!valueNode)
								continue;
							std::optional<core::Variable> value = readTypedValue(*valueNode, context, [](sys::StringView) {});
							if (value)
								scope.pSection->GetVariables().insert_or_assign(sys::format(u"{}::{}", className, variableName),
									std::move(*value));
						}
					}
				}
				applyRecord(*scope.pSection, SerializerRecordPlace{scopeName});
				continue;
			}
			const yaml::MapNode* instances = scopeMap->GetMapNode(oldest ? u"Events" : u"Instances");
			if (oldest && (!instances || instances->IsEmpty()))
				continue;
			const std::u16string scopeName = scopeNameOf(key, bareSceneKeys);
			if (instances)
			{
				for (const auto& instanceEntry : *instances)
				{
					const sys::WStringView instanceName = instanceEntry.first;
					const sys::Pointer<yaml::BaseNode>& instanceNode = instanceEntry.second;
					const auto* instanceMap = instanceNode ? instanceNode->As<yaml::MapNode>() : nullptr;
					if (!instanceMap)
						continue;
					InstanceEntry& entry = m_mScopes[scopeName].mInstances.try_emplace(instanceName.ToString()).first->second;
					entry.isTemporary = readTemporaryFlag(*instanceMap);
					auto onError = [&](sys::WStringView variable, sys::StringView error)
					{
						Log::Error(nullptr, "Failed to deserialize value for variable '{}.{}::{}': {}", key, instanceName, variable, error);
					};
					LoadRecord(entry, *instanceMap, game, onError);
					applyRecord(entry, SerializerRecordPlace{scopeName, &instanceName});
				}
			}
			if (oldest)
				continue;
			if (const yaml::MapNode* sectionMap = scopeMap->GetMapNode(u"StaticSection"))
			{
				Scope& scope = m_mScopes[scopeName];
				if (!scope.pSection)
					scope.pSection = makeEmptySectionEntry();
				auto onError = [&](sys::WStringView variable, sys::StringView error)
				{
					Log::Error(nullptr, "Failed to deserialize value for static-section variable '{}.{}': {}", key, variable, error);
				};
				LoadRecord(*scope.pSection, *sectionMap, game, onError);
				applyRecord(*scope.pSection, SerializerRecordPlace{scopeName});
			}
		}
	}

	// Records.

	void Serializer::LoadRecord(SerializerRecord& record, const yaml::MapNode& node, const game::GameContext& game, RecordErrorHandler onError)
	{
		if (const yaml::MapNode* variables = node.GetMapNode(u"Variables"))
		{
			const core::VariableParseContext context(game, core::OwnerContext());
			for (const auto& variableEntry : *variables)
			{
				const sys::WStringView name = variableEntry.first;
				const sys::Pointer<yaml::BaseNode>& valueNode = variableEntry.second;
				auto report = [&](sys::StringView error)
				{
					if (onError)
						onError(name, error);
					else
						Log::Error(nullptr, "Failed to deserialize value for variable '{}': {}", name, error);
				};
				if (!valueNode)
				{
					report("the value is missing");
					continue;
				}
				std::optional<core::Variable> value = readTypedValue(*valueNode, context, report);
				if (!value)
					continue;
				// Assigned whole: a value of another type than the one stored
				// must not be copied into the stored value's storage.
				record.GetVariables().insert_or_assign(name.ToString(), std::move(*value));
			}
		}
		const yaml::MapNode* delegates = node.GetMapNode(u"Delegates");
		if (!delegates)
			return;
		const core::VariableParseContext context(game, core::OwnerContext());
		for (const auto& delegateEntry : *delegates)
		{
			const sys::WStringView delegateName = delegateEntry.first;
			const sys::Pointer<yaml::BaseNode>& delegateNode = delegateEntry.second;
			std::vector<SerializerDelegateValue>& entries = record.GetDelegates()[delegateName.ToString()];
			entries.clear();
			const auto* delegateMap = delegateNode ? delegateNode->As<yaml::MapNode>() : nullptr;
			const yaml::MapNode* entryMap = delegateMap ? delegateMap->GetMapNode(u"Entries") : nullptr;
			if (!entryMap)
				continue;
			entries.reserve(entryMap->Size());
			for (const auto& valueEntry : *entryMap)
			{
				const sys::WStringView entryName = valueEntry.first;
				const sys::Pointer<yaml::BaseNode>& valueNode = valueEntry.second;
				if (!valueNode)
					continue;
				auto report = [&](sys::StringView error)
				{
					Log::Error(nullptr, "Failed to deserialize entry '{}' of delegate '{}': {}", entryName, delegateName, error);
				};
				if (std::optional<core::Variable> value = readTypedValue(*valueNode, context, report))
					entries.push_back({std::move(*value), entryName.ToString()});
			}
		}
	}

	bool Serializer::SaveRecordValues(const SerializerRecord& record, yaml::MapNode& node, const RecordValueList& values)
	{
		yaml::MapNode& variables = node.AddMap(u"Variables");
		for (const auto& [name, value] : values)
			core::VariableIO::ToNodeWithType(value, variables.AddMap(name.ToString()));
		const bool wroteDelegates = SaveRecordDelegates(record, node);
		return wroteDelegates || !values.empty();
	}

	bool Serializer::SaveRecordStored(const SerializerRecord& record, yaml::MapNode& node)
	{
		yaml::MapNode& variables = node.AddMap(u"Variables");
		for (const auto* variable : sortedRecordsByName(record.GetVariables()))
			core::VariableIO::ToNodeWithType(variable->second.ToView(), variables.AddMap(variable->first));
		const bool wroteDelegates = SaveRecordDelegates(record, node);
		return wroteDelegates || !variables.IsEmpty();
	}

	bool Serializer::SaveRecordDelegates(const SerializerRecord& record, yaml::MapNode& node)
	{
		yaml::MapNode& delegates = node.AddMap(u"Delegates");
		for (const auto* delegate : sortedRecordsByName(record.GetDelegates()))
		{
			yaml::MapNode& entries = delegates.AddMap(delegate->first).AddMap(u"Entries");
			for (const SerializerDelegateValue& entry : delegate->second)
				core::VariableIO::ToNodeWithType(entry.value.ToView(), entries.AddMap(entry.name));
		}
		return !delegates.IsEmpty();
	}

	void Serializer::CopyRecord(SerializerRecord& target, const SerializerRecord& source)
	{
		if (&target != &source)
			target = source;
	}
}
