// Writing worlds in the entity text format. Everything is a difference from a
// reference (the default entity, or declaration defaults without one); nodes
// are added on the first value that differs.

#include "engine/Asset2/Asset.h"
#include "engine/Core/Variable.h"
#include "engine/Core/VariableIO.h"
#include "engine/Entity/Data/BaseComponent.h"
#include "engine/Entity/Data/BaseComposite.h"
#include "engine/Entity/Data/ComponentDeclaration.h"
#include "engine/Entity/Data/ComponentRegistry.h"
#include "engine/Entity/Data/CompositeData.h"
#include "engine/Entity/Data/CompositeDeclaration.h"
#include "engine/Entity/Data/DataDeclaration.h"
#include "engine/Entity/Data/DataRegistry.h"
#include "engine/Entity/Prefab/EntityPrefabComponent.h"
#include "engine/Entity/Prefab/Prefab.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityState.h"
#include "engine/Entity/Runtime/ParentData.h"
#include "engine/Entity/Runtime/World.h"
#include "engine/YAML/ListNode.h"
#include "engine/YAML/MapNode.h"
#include "engine/YAML/ValueNode.h"
#include "sdk/System/Format.h"

#include <algorithm>
#include <map>

namespace vl::ecs::impl
{
	namespace
	{
		const char16_t* savingBool(bool value)
		{
			return value ? u"1" : u"0";
		}

		const char16_t* serializationText(Serialization serialization)
		{
			switch (serialization)
			{
			case Serialization::None:
				return u"None";
			case Serialization::Global:
				return u"Global";
			default:
				return u"CurrentScene";
			}
		}

		// Also written without a prefab, as a typed null reference.
		void addWorldPrefab(yaml::MapNode& node, const Prefab* prefab)
		{
			const core::Object object =
				prefab ? asset2::makeObject(*prefab) : core::Object(core::SpecificType(Prefab::GetStaticType(), core::NO_SUB_TYPE));
			core::VariableIO::ToNode(core::Variable::FromObject(object), u"Prefab", node);
		}

		const ParentData& savingParentOf(const Entity& entity)
		{
			return entity.GetPool().GetData<ParentData>(entity);
		}

		const CompositeData* savingCompositesOf(const Entity* entity)
		{
			if (!entity)
				return nullptr;
			const std::uint8_t type = DataRegistry::GetDataID(u"Composites");
			return type == BaseData::INVALID_TYPE ? nullptr : &static_cast<const CompositeData&>(entity->GetData(type));
		}

		// Writes the entries that differ into owner's "Attributes", adding
		// the object's map (through `objectMap`) and "Attributes" on the
		// first difference.
		template <class Entries, class Object, class GetMap>
		void saveAttributeDifferences(const Entries& entries, const Object& object, const Object* reference, GetMap&& objectMap)
		{
			yaml::MapNode* attributes = nullptr;
			for (const auto& entry : entries)
			{
				const bool same = reference ? entry.AreEqual(object, *reference) : entry.IsDefault(object);
				if (same)
					continue;
				if (!attributes)
				{
					yaml::MapNode& map = objectMap();
					attributes = map.GetMapNode(u"Attributes");
					if (!attributes)
						attributes = &map.AddMap(u"Attributes");
				}
				core::VariableIO::ToNode(entry.GetValue(object).ToView(), entry.GetName(), *attributes);
			}
		}

		void saveComponent(const Entity& entity, const BaseComponent& component, yaml::MapNode& components, const Entity* reference,
			const BaseComponent* referenceComponent)
		{
			const ComponentDeclaration& declaration = component.GetDeclaration();
			yaml::MapNode* node = nullptr;
			auto objectMap = [&]() -> yaml::MapNode& {
				if (!node)
					node = &components.AddMap(declaration.GetName().ToString());
				return *node;
			};
			if (!referenceComponent)
				objectMap();
			saveAttributeDifferences(declaration.GetEntries(), component, referenceComponent, objectMap);
			const std::uint8_t type = component.GetDynamicType();
			const bool active = entity.IsComponentActive(type);
			const bool referenceActive = reference && referenceComponent ? reference->IsComponentActive(type) : true;
			if (active != referenceActive)
				objectMap().AddValue(u"IsActive", savingBool(active));
		}

		void saveComposite(const BaseComposite& composite, yaml::ListNode& attached, const BaseComposite* referenceComposite)
		{
			const CompositeDeclaration& declaration = composite.GetDeclaration();
			yaml::MapNode* node = nullptr;
			auto objectMap = [&]() -> yaml::MapNode& {
				if (!node)
				{
					node = &attached.AddMap();
					node->AddValue(u"Type", declaration.GetName());
					node->AddValue(u"UID", sys::format(u"{}", composite.GetUID()));
				}
				return *node;
			};
			if (!referenceComposite)
				objectMap();
			saveAttributeDifferences(declaration.GetEntries(), composite, referenceComposite, objectMap);
			const bool enabled = composite.IsSelfEnabled();
			const bool referenceEnabled = referenceComposite ? referenceComposite->IsSelfEnabled() : true;
			if (enabled != referenceEnabled)
				objectMap().AddValue(u"IsEnabled", savingBool(enabled));
		}

		// Only the entries both resolve are compared; the entity's extra
		// entries are always written.
		void saveData(const Entity& entity, const BaseData& data, const DataDeclaration& declaration, yaml::MapNode& dataMap,
			const Entity* reference, const BaseData* referenceData)
		{
			yaml::MapNode* node = nullptr;
			auto objectMap = [&]() -> yaml::MapNode& {
				if (!node)
					node = &dataMap.AddMap(declaration.GetName().ToString());
				return *node;
			};
			const DataDeclaration::EntryView entries = declaration.GetEntries(entity);
			if (!reference || !referenceData)
			{
				saveAttributeDifferences(entries, data, static_cast<const BaseData*>(nullptr), objectMap);
				return;
			}
			const DataDeclaration::EntryView referenceEntries = declaration.GetEntries(*reference);
			const std::uint8_t shared = std::min(entries.Size(), referenceEntries.Size());
			saveAttributeDifferences(DataDeclaration::EntryView(entries.Data(), shared), data, referenceData, objectMap);
			if (entries.Size() <= shared)
				return;
			yaml::MapNode& map = objectMap();
			yaml::MapNode* attributes = map.GetMapNode(u"Attributes");
			if (!attributes)
				attributes = &map.AddMap(u"Attributes");
			for (std::uint8_t i = shared; i < entries.Size(); ++i)
				core::VariableIO::ToNode(entries[i].GetValue(data).ToView(), entries[i].GetName(), *attributes);
		}

		bool childrenDiffer(const ParentData& a, const ParentData& b)
		{
			const ParentData::HandleView left = a.GetChildren();
			const ParentData::HandleView right = b.GetChildren();
			if (left.Size() != right.Size())
				return true;
			for (std::uint32_t i = 0; i < left.Size(); ++i)
				if (left[i].GetUID() != right[i].GetUID())
					return true;
			return false;
		}
	}

	yaml::MapNode& addEntityNode(yaml::ListNode& entities, const Entity& entity)
	{
		yaml::MapNode& node = entities.AddMap();
		node.AddValue(u"UID", sys::format(u"{}", entity.GetUID()));
		node.AddValue(u"Name", entity.GetName());
		return node;
	}

	void saveChildren(yaml::MapNode& node, sys::ArrayView<const EntityHandle, std::uint32_t> children, bool saveForm)
	{
		yaml::ListNode& list = node.AddList(u"Children");
		list.SetFlow(true);
		for (const EntityHandle& child : children)
		{
			if (saveForm)
				if (const Entity* entity = child.Get(); entity && !entity->CanSerialize())
					continue;
			list.AddNode(sys::makePointer<yaml::ValueNode>(sys::format(u"{}", child.GetUID())));
		}
	}

	void saveEntityBody(const Entity& entity, yaml::MapNode& node, const Entity* reference)
	{
		if (!reference || reference->GetSerialization() != entity.GetSerialization())
			node.AddValue(u"Serialization", serializationText(entity.GetSerialization()));
		if (!reference || reference->IsActiveSelf() != entity.IsActiveSelf())
			node.AddValue(u"IsActive", savingBool(entity.IsActiveSelf()));

		yaml::MapNode& data = node.AddMap(u"Data");
		std::map<std::u16string, std::uint8_t> dataTypes;
		for (std::uint8_t type = 0; type < DataRegistry::GetNumData(); ++type)
			dataTypes.emplace(DataRegistry::GetName(type).ToString(), type);
		for (const auto& [name, type] : dataTypes)
			saveData(entity, entity.GetData(type), DataRegistry::GetDeclaration(type), data, reference,
				reference ? &reference->GetData(type) : nullptr);

		yaml::MapNode& components = node.AddMap(u"Components");
		std::map<std::u16string, std::uint8_t> componentTypes;
		for (const BaseComponent& component : entity.GetComponents())
			componentTypes.emplace(component.GetDeclaration().GetName().ToString(), component.GetDynamicType());
		if (reference)
			for (const BaseComponent& component : reference->GetComponents())
				componentTypes.emplace(component.GetDeclaration().GetName().ToString(), component.GetDynamicType());
		for (const auto& [name, type] : componentTypes)
		{
			const BaseComponent* component = entity.GetComponent(type);
			if (!component)
			{
				components.AddMap(name).AddValue(u"IsDeleted", u"1");
				continue;
			}
			saveComponent(entity, *component, components, reference, reference ? reference->GetComponent(type) : nullptr);
		}

		const CompositeData* composites = savingCompositesOf(&entity);
		const CompositeData* referenceComposites = savingCompositesOf(reference);
		yaml::MapNode* compositeEntry = data.GetMapNode(u"Composites");
		auto entryOf = [&]() -> yaml::MapNode& {
			if (!compositeEntry)
				compositeEntry = &data.AddMap(u"Composites");
			return *compositeEntry;
		};
		if (composites && !composites->GetComposites().IsEmpty())
		{
			yaml::MapNode& entry = entryOf();
			yaml::ListNode& attached = entry.AddList(u"Attached");
			for (const auto& [uid, composite] : composites->GetComposites())
				saveComposite(*composite, attached, referenceComposites ? referenceComposites->GetComposite(uid) : nullptr);
			if (attached.IsEmpty())
				entry.RemoveNode(attached);
		}
		if (referenceComposites)
		{
			yaml::ListNode* deleted = nullptr;
			for (const auto& [uid, composite] : referenceComposites->GetComposites())
				if (!composites || !composites->HasComposite(uid))
				{
					if (!deleted)
						deleted = &entryOf().AddList(u"Deleted");
					deleted->AddNode(sys::makePointer<yaml::ValueNode>(sys::format(u"{}", uid)));
				}
		}
		if (compositeEntry && compositeEntry->IsEmpty())
			data.RemoveNode(*compositeEntry);
	}

	void saveCompositeEntities(yaml::MapNode& ownerNode, EntityHandle owner,
		sys::ArrayView<const std::pair<EntityHandle, EntityHandle>, std::uint32_t> pairs,
		const std::unordered_map<std::u16string, EntityHandle>& references, bool withUID, bool saveForm)
	{
		std::unordered_map<int, yaml::MapNode*> written;
		written.emplace(owner.GetUID(), &ownerNode);
		for (const auto& [handle, parent] : pairs)
		{
			const Entity* composite = handle.Get();
			if (!composite)
				continue;
			yaml::MapNode& parentNode = *written.at(parent.GetUID());
			yaml::ListNode* list = nullptr;
			if (yaml::BaseNode* existing = parentNode.GetNodeSafe(u"Composites"))
				list = existing->As<yaml::ListNode>();
			if (!list)
				list = &parentNode.AddList(u"Composites");
			yaml::MapNode& node = list->AddMap();
			node.AddValue(u"Name", composite->GetName());
			if (saveForm && !composite->CanSerialize())
			{
				node.AddValue(u"UID", sys::format(u"{}", composite->GetUID()));
				node.AddValue(u"RefOnly", u"1");
				continue;
			}
			if (withUID)
				node.AddValue(u"UID", sys::format(u"{}", composite->GetUID()));
			const bool prefabWritten = withUID && !saveForm;
			if (prefabWritten)
				addWorldPrefab(node, composite->GetPrefab());
			const ParentData& record = savingParentOf(*composite);
			if (!record.GetChildren().IsEmpty())
				saveChildren(node, record.GetChildren(), saveForm);
			const auto reference = references.find(composite->GetName().ToString());
			if (reference == references.end() && !prefabWritten)
				addWorldPrefab(node, composite->GetPrefab());
			const Entity* referenceEntity =
				reference == references.end() ? impl::getEntityFromPrefab(composite->GetPrefab()) : reference->second.Get();
			saveEntityBody(*composite, node, referenceEntity);
			written.emplace(composite->GetUID(), &node);
		}
	}

	void saveEntity(yaml::ListNode& entities, const Entity& entity, bool saveForm)
	{
		const ParentData& record = savingParentOf(entity);
		if (record.IsComposite())
			return;
		yaml::MapNode& node = addEntityNode(entities, entity);
		addWorldPrefab(node, entity.GetPrefab());
		// With a prefab, the body is a difference from the prefab's entity
		// and each composite entity from the prefab's one of the same name.
		const EntityPrefabComponent* prefabComponent = impl::getEntityPrefabComponent(entity.GetPrefab());
		const Entity* reference = prefabComponent ? prefabComponent->GetEntity() : nullptr;
		if (!record.GetChildren().IsEmpty())
			saveChildren(node, record.GetChildren(), saveForm);
		saveEntityBody(entity, node, reference);
		sys::Vector<std::pair<EntityHandle, EntityHandle>, std::uint32_t> pairs;
		for (const auto& pair : record.GetAllCompositeWithParent())
			pairs.PushBack(pair);
		if (!pairs.IsEmpty())
			saveCompositeEntities(node, record.GetSelfHandle(), pairs,
				prefabComponent ? prefabComponent->GetParents() : std::unordered_map<std::u16string, EntityHandle>(), true, saveForm);
	}

	void saveWorld(yaml::MapNode& root, const EntityState& state)
	{
		yaml::MapNode& world = root.AddMap(u"World");
		world.AddValue(u"UID", sys::format(u"{}", state.GetUID()));
		yaml::ListNode& entities = world.AddList(u"Entities");
		for (const Entity& entity : state.GetEntities())
			saveEntity(entities, entity, false);
	}

	void saveSaveStateWorld(yaml::MapNode& node, const EntityState& running, const EntityState& defaults)
	{
		yaml::MapNode& world = node.AddMap(u"World");
		world.AddValue(u"TempUID", sys::format(u"{}", running.GetTempUID()));
		yaml::ListNode& entities = world.AddList(u"Entities");
		for (const Entity& original : defaults.GetEntities())
		{
			if (!original.CanSerialize() || savingParentOf(original).IsComposite())
				continue;
			yaml::MapNode& entry = entities.AddMap();
			entry.AddValue(u"UID", sys::format(u"{}", original.GetUID()));
			const Entity* entity = running.GetEntityByUID(original.GetUID());
			if (!entity)
			{
				entry.AddValue(u"IsDeleted", u"1");
				continue;
			}
			entry.AddValue(u"Name", original.GetName());
			const ParentData& record = savingParentOf(*entity);
			const bool childrenChanged = childrenDiffer(record, savingParentOf(original));
			if (childrenChanged)
				saveChildren(entry, record.GetChildren(), true);
			saveEntityBody(*entity, entry, &original);

			sys::Vector<std::pair<EntityHandle, EntityHandle>, std::uint32_t> pairs;
			for (const EntityHandle& composite : record.GetComposites())
				pairs.EmplaceBack(composite, record.GetSelfHandle());
			std::unordered_map<std::u16string, EntityHandle> references;
			for (const EntityHandle& composite : savingParentOf(original).GetComposites())
				if (const Entity* compositeEntity = composite.Get())
					references.emplace(compositeEntity->GetName().ToString(), composite);
			if (!pairs.IsEmpty())
				saveCompositeEntities(entry, record.GetSelfHandle(), pairs, references, true, true);

			const yaml::MapNode* data = entry.GetMapNode(u"Data");
			const yaml::MapNode* components = entry.GetMapNode(u"Components");
			if (!childrenChanged && !entry.HasNode(u"Serialization") && !entry.HasNode(u"IsActive") && !entry.HasNode(u"Composites") &&
				data && data->IsEmpty() && components && components->IsEmpty())
				entities.PopBack();
		}
		for (const Entity& entity : running.GetEntities())
			if (entity.IsTemporary() && entity.CanSerialize() && !entity.IsPooled())
				saveEntity(entities, entity, true);
	}
}
