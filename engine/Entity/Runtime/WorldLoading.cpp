// Reading worlds from the entity text format: two passes, so that every
// entity of a list exists before any body (children, composites) is applied.

#include "engine/Core/VariableIO.h"
#include "engine/Core/VariableParseContext.h"
#include "engine/Entity/Data/BaseComponent.h"
#include "engine/Entity/Data/BaseComposite.h"
#include "engine/Entity/Data/ComponentDeclaration.h"
#include "engine/Entity/Data/ComponentRegistry.h"
#include "engine/Entity/Data/CompositeData.h"
#include "engine/Entity/Data/CompositeDeclaration.h"
#include "engine/Entity/Data/CompositeRegistry.h"
#include "engine/Entity/Data/DataDeclaration.h"
#include "engine/Entity/Data/DataRegistry.h"
#include "engine/Entity/Log.h"
#include "engine/Entity/Prefab/EntityPrefabComponent.h"
#include "engine/Entity/Prefab/Prefab.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityManager.h"
#include "engine/Entity/Runtime/EntityState.h"
#include "engine/Entity/Runtime/EntityString.h"
#include "engine/Entity/Runtime/ParentData.h"
#include "engine/Entity/Runtime/PrefabRegistry.h"
#include "engine/Entity/Runtime/World.h"
#include "engine/Game/GameContext.h"
#include "engine/Game/Scene.h"
#include "engine/YAML/ListNode.h"
#include "engine/YAML/MapNode.h"
#include "engine/YAML/ValueNode.h"
#include "sdk/File/FileException.h"
#include "sdk/System/Format.h"

#include <memory>
#include <unordered_set>

namespace vl::ecs::impl
{
	namespace
	{
		CompositeRegistry* const* s_pCompositeRegistry = nullptr;
		CompositeCreatedHook s_onCompositeCreated;
		// Each name is its own heap block: views into it stay valid while the
		// pool grows.
		sys::Vector<std::unique_ptr<char16_t[]>, std::uint32_t> s_vEntityNamePool;

		const yaml::ListNode* worldListOf(const yaml::MapNode& map, sys::WStringView key)
		{
			const yaml::BaseNode* node = map.GetNodeSafe(key);
			return node ? node->As<yaml::ListNode>() : nullptr;
		}

		const yaml::MapNode* worldMapAt(const yaml::ListNode& list, std::uint32_t index)
		{
			return list.GetNode(index).As<yaml::MapNode>();
		}

		sys::WStringView worldText(const yaml::MapNode& map, sys::WStringView key)
		{
			const yaml::ValueNode* node = map.GetValueNode(key);
			return node ? node->GetValue() : sys::WStringView();
		}

		std::u16string sceneNote(const game::Scene* scene)
		{
			return scene ? game::makeSceneDisplayString(*scene) : std::u16string();
		}

		ParentData& worldParentOf(Entity& entity)
		{
			return entity.GetPool().GetData<ParentData>(entity);
		}

		void reportParseError(const EntityParseContext& context, const char* kind, sys::WStringView name, sys::StringView message)
		{
			const std::string text = sys::format("Encountered invalid value while parsing {} '{}': {}", kind, name, message);
			if (context.errorHandler)
			{
				context.errorHandler(context, text);
				return;
			}
			const std::string where = context.scene ? sys::format(" in scene '{}'", sceneNote(context.scene)) : std::string();
			Log::Error(nullptr, "Error while parsing entity '{}'{}:\n{}", entityToString(*context.entity), where, text);
		}

		// File values over the declaration's defaults for a new object; an
		// existing one keeps what the text does not name.
		template <class Declaration, class Object>
		void readWorldAttributes(const Declaration& declaration, Object& object, const yaml::MapNode& entry, bool keepValues,
			const core::VariableParseContext& parse)
		{
			const yaml::MapNode* attributes = entry.GetMapNode(u"Attributes");
			if (!attributes)
			{
				if (!keepValues)
					for (const auto& attribute : declaration.GetEntries())
						attribute.SetDefault(object);
				return;
			}
			for (const auto& attribute : declaration.GetEntries())
			{
				if (attributes->HasNode(attribute.GetName()))
					attribute.SetValue(object, core::VariableIO::FromNode(attribute.GetTypeId(), *attributes, attribute.GetName(), parse).ToView());
				else if (!keepValues)
					attribute.SetDefault(object);
			}
		}

		void parseWorldData(const EntityParseContext& context, const yaml::MapNode& data)
		{
			Entity& entity = *context.entity;
			for (const DataDeclaration* declaration : DataRegistry::GetRegisteredData())
			{
				const yaml::MapNode* entry = data.GetMapNode(declaration->GetName());
				const yaml::MapNode* attributes = entry ? entry->GetMapNode(u"Attributes") : nullptr;
				if (!attributes)
					continue;
				BaseData& record = entity.GetData(declaration->GetID());
				auto onError = [&](sys::StringView message) { reportParseError(context, "data", declaration->GetName(), message); };
				const core::VariableParseContext parse(*context.game, onError,
					core::OwnerContext().ChangeAllowSelf(core::AllowedSelfState(2)));
				for (const DataDeclaration::Entry& attribute : declaration->GetEntries(entity))
					if (attributes->HasNode(attribute.GetName()))
						attribute.SetValue(record, core::VariableIO::FromNode(attribute.GetTypeId(), *attributes, attribute.GetName(), parse).ToView());
			}
		}

		void parseWorldComponents(const EntityParseContext& context, const yaml::MapNode& components)
		{
			Entity& entity = *context.entity;
			for (const yaml::MapNode::Entry& node : components.GetNodes())
			{
				const std::uint8_t type = ComponentRegistry::GetComponentId(node.first);
				if (type == 255)
				{
					Log::Error(nullptr, "Failed to add component '{0}' to entity '{1}'. Component type does not exist.", node.first,
						entity.GetName());
					continue;
				}
				const yaml::MapNode* entry = node.second->As<yaml::MapNode>();
				static const yaml::MapNode emptyEntry;
				if (!entry)
					entry = &emptyEntry;
				if (const yaml::ValueNode* deleted = entry->GetValueNode(u"IsDeleted"); deleted && readWorldBool(deleted->GetValue()))
				{
					entity.DetachComponent(type);
					continue;
				}
				BaseComponent* component = entity.GetComponent(type);
				const bool isNew = component == nullptr;
				if (isNew)
					component = &entity.AttachComponent(type);
				const ComponentDeclaration& declaration = component->GetDeclaration();
				auto onError = [&](sys::StringView message) { reportParseError(context, "attributes for component", declaration.GetName(), message); };
				const core::VariableParseContext parse(*context.game, onError, core::OwnerContext());
				readWorldAttributes(declaration, *component, *entry, !isNew, parse);
				if (const yaml::ValueNode* active = entry->GetValueNode(u"IsActive"))
					entity.SetComponentActive(type, readWorldBool(active->GetValue()));
			}
		}

		void parseWorldComposites(const EntityParseContext& context, const yaml::MapNode& entry)
		{
			Entity& entity = *context.entity;
			const std::uint8_t dataType = DataRegistry::GetDataID(u"Composites");
			if (dataType == BaseData::INVALID_TYPE)
				return;
			CompositeData& composites = static_cast<CompositeData&>(entity.GetData(dataType));
			std::uint8_t order = 0;
			if (const yaml::ListNode* attached = worldListOf(entry, u"Attached"))
				for (std::uint32_t i = 0; i < attached->Size(); ++i)
				{
					const yaml::MapNode* element = worldMapAt(*attached, i);
					if (!element || !element->HasNode(u"Type") || !element->HasNode(u"UID"))
					{
						Log::Error(nullptr, "Behaviour composite {} of entity '{}' lacks its \"{}\"; the entry is skipped.", i,
							entity.GetName(), element && element->HasNode(u"Type") ? "UID" : "Type");
						continue;
					}
					const sys::WStringView typeName = worldText(*element, u"Type");
					const std::uint32_t uid = readWorldUInt(worldText(*element, u"UID"));
					BaseComposite* composite = composites.GetComposite(uid);
					bool keepValues = true;
					if (composite)
						composites.SetCompositeOrder(uid, order);
					else
					{
						sys::SharedPtr<BaseComposite> created;
						if (s_pCompositeRegistry && *s_pCompositeRegistry)
							created = (*s_pCompositeRegistry)->CreateComposite(typeName);
						if (!created)
						{
							Log::Error(nullptr, "Failed to add composite '{0}' to entity '{1}'. Composite type does not exist.", typeName,
								entity.GetName());
							continue;
						}
						created->SetUID(uid);
						if (s_onCompositeCreated.function)
							s_onCompositeCreated.function(s_onCompositeCreated.user, entity.GetUID(), *created);
						composite = &composites.AddCompositeAt(std::move(created), order);
						keepValues = false;
					}
					const CompositeDeclaration& declaration = composite->GetDeclaration();
					auto onError = [&](sys::StringView message) { reportParseError(context, "attributes for composite", declaration.GetName(), message); };
					const core::VariableParseContext parse(*context.game, onError,
						core::OwnerContext().ChangeAllowSelf(core::AllowedSelfState(2)));
					readWorldAttributes(declaration, *composite, *element, keepValues, parse);
					++order;
					if (const yaml::ValueNode* enabled = element->GetValueNode(u"IsEnabled"))
						composite->SetEnabled(readWorldBool(enabled->GetValue()));
				}
			if (const yaml::ListNode* deleted = worldListOf(entry, u"Deleted"))
				for (const sys::Pointer<yaml::BaseNode>& node : *deleted)
					if (const yaml::ValueNode* value = node->As<yaml::ValueNode>())
						composites.RemoveComposite(readWorldUInt(value->GetValue()));
		}

		// Each composite entity of the root is found by its hierarchy path
		// (root::C::D for D under C), the path the writer nests it under.
		void applyCompositeEntries(const EntityParseContext& context, const CompositeNodeMap& nodes, EntityState& state,
			bool saveForm, const std::u16string& path)
		{
			ParentData& record = worldParentOf(*context.entity);
			if (!record.HasComposites())
				return;
			std::unordered_map<int, std::u16string> paths;
			paths.emplace(context.entity->GetUID(), path);
			for (const auto& [handle, parent] : record.GetAllCompositeWithParent())
			{
				Entity* composite = handle.Get();
				if (!composite)
					continue;
				const auto parentPath = paths.find(parent.GetUID());
				const std::u16string& prefix = parentPath == paths.end() ? path : parentPath->second;
				std::u16string key = prefix + u"::" + composite->GetName().ToString();
				const auto node = nodes.find(key);
				paths.emplace(composite->GetUID(), std::move(key));
				if (node == nodes.end())
					continue;
				const EntityParseContext inner = context.ReplaceEntity(*composite);
				if (!saveForm || !node->second->HasNode(u"RefOnly"))
					parseEntity(inner, *node->second);
				const yaml::ListNode* children = worldListOf(*node->second, u"Children");
				if (children)
				{
					ParentData& compositeRecord = worldParentOf(*composite);
					for (const sys::Pointer<yaml::BaseNode>& child : *children)
						if (const yaml::ValueNode* value = child->As<yaml::ValueNode>())
							if (EntityHandle childHandle = state.GetEntityHandle(readWorldInt(value->GetValue())); childHandle.IsValid())
								if (!compositeRecord.AddChild(childHandle))
									Log::Error(nullptr, "Cannot make entity {} a child of entity {}: it would make a cycle; the child is skipped.",
										childHandle.GetUID(), composite->GetUID());
				}
			}
		}

		struct LoadingRecord
		{
			CompositeNodeMap nodes;
			const yaml::MapNode* entry = nullptr;
			int uid = 0;
		};

		// A temporary entity named like its prefab views the asset's name,
		// one named "Temp" a constant; other names go to the pool.
		sys::WStringView resolveSaveStateEntityName(sys::WStringView name, const Prefab* prefab)
		{
			if (prefab && prefab->GetName() == name)
				return prefab->GetName();
			if (!prefab && name == sys::WStringView(u"Temp"))
				return u"Temp";
			return storeEntityName(name);
		}

		std::uint32_t requiredWorldUInt(const yaml::MapNode& world, sys::WStringView key, const char* what)
		{
			const yaml::ValueNode* node = world.GetValueNode(key);
			if (!node)
				throw file::FileException(sys::format("{} lacks the required key \"{}\".", what, key));
			return readWorldUInt(node->GetValue());
		}

		// Entries without "UID", or whose UID an earlier entry took, are
		// skipped with an error; returns the entry's UID otherwise.
		std::optional<int> entryUid(const yaml::MapNode* entry, std::uint32_t index, std::unordered_set<int>& seen)
		{
			const yaml::ValueNode* uid = entry ? entry->GetValueNode(u"UID") : nullptr;
			if (!uid)
			{
				Log::Error(nullptr, "World entity entry {} lacks its \"UID\"; the entry is skipped.", index);
				return std::nullopt;
			}
			const int value = readWorldInt(uid->GetValue());
			if (!seen.insert(value).second)
			{
				Log::Error(nullptr, "World entity entry {} repeats UID {}; the entry is skipped.", index, value);
				return std::nullopt;
			}
			return value;
		}

		// An entity entry without "Name" is skipped with an error.
		bool entryHasName(const yaml::MapNode& entry, std::uint32_t index, int uid)
		{
			if (entry.HasNode(u"Name"))
				return true;
			Log::Error(nullptr, "World entity entry {} (UID {}) lacks its \"Name\"; the entry is skipped.", index, uid);
			return false;
		}
	}

	int readWorldInt(sys::WStringView text) noexcept
	{
		std::size_t i = 0;
		const bool negative = !text.IsEmpty() && text[0] == u'-';
		if (negative)
			i = 1;
		std::uint32_t value = 0;
		for (; i < text.Size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
			value = value * 10 + std::uint32_t(text[i] - u'0');
		return static_cast<int>(negative ? 0u - value : value);
	}

	std::uint32_t readWorldUInt(sys::WStringView text) noexcept
	{
		return static_cast<std::uint32_t>(readWorldInt(text));
	}

	bool readWorldBool(sys::WStringView text) noexcept
	{
		return !text.IsEmpty() && text[0] != u'0';
	}

	sys::WStringView storeEntityName(sys::WStringView name)
	{
		if (name == sys::WStringView(u"Temp"))
			return u"Temp";
		std::unique_ptr<char16_t[]> copy(new char16_t[name.Size() + 1]);
		for (std::size_t i = 0; i < name.Size(); ++i)
			copy[i] = name[i];
		copy[name.Size()] = 0;
		const sys::WStringView view(copy.get(), name.Size());
		s_vEntityNamePool.PushBack(std::move(copy));
		return view;
	}

	void collectCompositeEntityNodes(const yaml::MapNode& node, const std::u16string& prefix, CompositeUidMap* uids,
		CompositeNodeMap& nodes)
	{
		const yaml::ListNode* list = worldListOf(node, u"Composites");
		if (!list)
			return;
		for (std::uint32_t i = 0; i < list->Size(); ++i)
		{
			const yaml::MapNode* element = worldMapAt(*list, i);
			if (!element || !element->HasNode(u"Name"))
			{
				Log::Error(nullptr, "Composite entry {} under '{}' lacks its \"Name\"; the entry is skipped.", i, prefix);
				continue;
			}
			std::u16string key = prefix + u"::" + worldText(*element, u"Name").ToString();
			nodes.try_emplace(key, element);
			if (uids && element->HasNode(u"UID"))
				uids->try_emplace(key, readWorldInt(worldText(*element, u"UID")));
			collectCompositeEntityNodes(*element, key, uids, nodes);
		}
	}

	Prefab* readWorldPrefab(const yaml::MapNode& entry, const core::VariableParseContext& parse)
	{
		if (!entry.HasNode(u"Prefab"))
			return nullptr;
		const core::Variable value =
			core::VariableIO::FromNode(core::TypeId(core::VariableType::Object, Prefab::GetStaticType()), entry, u"Prefab", parse);
		if (value.GetType() != core::VariableType::Object)
			return nullptr;
		return static_cast<Prefab*>(static_cast<asset2::BaseAsset*>(value.ToView().ToObject().GetObjectPtr()));
	}

	Entity& createEntityInState(EntityState& state, Prefab* prefab, sys::FunctionRef<Entity&()> create,
		sys::FunctionRef<Entity&(const Entity&, int, sys::FunctionRef<void(Entity&)>)> insert,
		sys::FunctionRef<void(const Entity&, sys::WStringView)> error, const CompositeUidMap& uids, bool flag)
	{
		state.ReserveAdd(countSpawnedEntities(prefab));
		return createEntityWithPrefab(state, prefab, create, insert, error, uids, flag);
	}

	void setCompositeRegistry(CompositeRegistry* const* registry) noexcept
	{
		s_pCompositeRegistry = registry;
	}

	CompositeRegistry* const* getCompositeRegistry() noexcept
	{
		return s_pCompositeRegistry;
	}

	void setCompositeCreatedHook(CompositeCreatedHook hook) noexcept
	{
		s_onCompositeCreated = hook;
	}

	const game::GameContext& getEmptyGameContext() noexcept
	{
		return game::GameContext::GetEmpty();
	}

	void parseEntity(const EntityParseContext& context, const yaml::MapNode& body)
	{
		Entity& entity = *context.entity;
		if (const yaml::ValueNode* serialization = body.GetValueNode(u"Serialization"))
		{
			const sys::WStringView text = serialization->GetValue();
			if (text == sys::WStringView(u"None"))
				entity.SetSerialization(Serialization::None);
			else if (text == sys::WStringView(u"CurrentScene"))
				entity.SetSerialization(Serialization::CurrentScene);
			else if (text == sys::WStringView(u"Global"))
				entity.SetSerialization(Serialization::Global);
			else
			{
				// The core value form also takes a value's number.
				const bool digits = !text.IsEmpty() && text[0] >= u'0' && text[0] <= u'9';
				const int value = digits ? readWorldInt(text) : -1;
				if (value >= 0 && value <= static_cast<int>(Serialization::Global))
					entity.SetSerialization(static_cast<Serialization>(value));
				else
					Log::Error(nullptr, "Unknown serialization '{}' of entity '{}'; it is left as it is.", text, entity.GetName());
			}
		}
		if (const yaml::ValueNode* active = body.GetValueNode(u"IsActive"))
			ParentData::UpdateEntityActive(entity, readWorldBool(active->GetValue()), context.activation);
		const yaml::MapNode* data = body.GetMapNode(u"Data");
		if (data)
			parseWorldData(context, *data);
		if (const yaml::MapNode* components = body.GetMapNode(u"Components"))
			parseWorldComponents(context, *components);
		if (data)
			if (const yaml::MapNode* composites = data->GetMapNode(u"Composites"))
				parseWorldComposites(context, *composites);
	}

	void applyEntityTreeAt(const EntityParseContext& context, const yaml::MapNode& entry, const CompositeNodeMap& nodes,
		EntityState& state, bool saveForm, sys::WStringView path)
	{
		Entity& entity = *context.entity;
		if (!saveForm || !entry.HasNode(u"RefOnly"))
			parseEntity(context, entry);
		if (const yaml::ListNode* children = worldListOf(entry, u"Children"))
		{
			worldParentOf(entity).ReserveChildren(children->Size());
			for (const sys::Pointer<yaml::BaseNode>& child : *children)
			{
				const yaml::ValueNode* value = child->As<yaml::ValueNode>();
				if (!value)
					continue;
				const EntityHandle handle = state.GetEntityHandle(readWorldInt(value->GetValue()));
				if (handle.IsValid() && !worldParentOf(*context.entity).AddChild(handle))
					Log::Error(nullptr, "Cannot make entity {} a child of entity {}: it would make a cycle; the child is skipped.",
						handle.GetUID(), entity.GetUID());
			}
		}
		applyCompositeEntries(context, nodes, state, saveForm, path.ToString());
	}

	void applyEntityTree(const EntityParseContext& context, const yaml::MapNode& entry, const CompositeNodeMap& nodes,
		EntityState& state, bool saveForm)
	{
		applyEntityTreeAt(context, entry, nodes, state, saveForm, context.entity->GetName());
	}

	void loadWorld(const yaml::MapNode& root, EntityState& state, game::Scene* scene, sys::FunctionRef<void(Entity&, bool)> onCreated)
	{
		const yaml::MapNode* world = root.GetMapNode(u"World");
		if (!world)
			throw file::FileException(sys::format("Scene world{} lacks the required key \"World\".",
				scene ? sys::format(" of scene '{}'", sceneNote(scene)) : std::string()));
		const std::uint32_t uid = requiredWorldUInt(*world, u"UID", "Scene world");
		state.SetUID(uid);
		const yaml::ListNode* entities = worldListOf(*world, u"Entities");
		if (!entities)
			return;

		sys::Vector<LoadingRecord, std::uint32_t> records;
		records.Reserve(entities->Size());
		std::unordered_set<int> seen;
		for (std::uint32_t i = 0; i < entities->Size(); ++i)
		{
			const yaml::MapNode* entry = worldMapAt(*entities, i);
			const std::optional<int> entityUid = entryUid(entry, i, seen);
			if (!entityUid)
				continue;
			if (!entryHasName(*entry, i, *entityUid))
				continue;
			// A view into the document: the created callback stores the name
			// where it must outlive the document.
			const sys::WStringView name = worldText(*entry, u"Name");
			Prefab* prefab = readWorldPrefab(*entry, core::VariableParseContext());
			if (prefab && !prefab->IsLoaded())
			{
				Log::Warning(nullptr, "Prefab '{}' is missing for entity '{}' while loading world for scene '{}'.", prefab->GetUIDString(),
					*entityUid, sceneNote(scene));
				prefab = nullptr;
			}
			LoadingRecord& record = records.EmplaceBack();
			record.entry = entry;
			record.uid = *entityUid;
			CompositeUidMap uids;
			collectCompositeEntityNodes(*entry, name.ToString(), &uids, record.nodes);
			Entity& entity = createEntityInState(
				state, prefab, [&]() -> Entity& { return state.AppendEntityDirect(name, *entityUid); },
				[&state](const Entity& source, int uid, sys::FunctionRef<void(Entity&)> done) -> Entity&
				{
					const EntityHandle handle = state.GetHandle(state.InsertEntityDirect(source, uid));
					done(*handle.Get());
					return *handle.Get();
				},
				[scene](const Entity&, sys::WStringView message)
				{
					Log::Warning(nullptr, "While loading world for scene '{}': {}", sceneNote(scene), message);
					if (scene)
						scene->SetDirty(true);
				},
				uids, false);
			if (onCreated)
			{
				onCreated(entity, false);
				for (const EntityHandle& composite : worldParentOf(entity).GetAllComposites())
					if (Entity* compositeEntity = composite.Get())
						onCreated(*compositeEntity, true);
			}
		}

		for (const LoadingRecord& record : records)
		{
			Entity* entity = state.GetEntityByUID(record.uid);
			if (!entity)
				continue;
			EntityParseContext context;
			context.entity = entity;
			context.game = &getEmptyGameContext();
			context.scene = scene;
			applyEntityTree(context, *record.entry, record.nodes, state, false);
		}
	}

	sys::Vector<Entity*, std::uint32_t> loadSaveStateWorld(const yaml::MapNode& node, EntityManager& manager, const game::GameContext& game,
		game::Scene* scene)
	{
		const yaml::MapNode* world = node.GetMapNode(u"World");
		if (!world)
			throw file::FileException("Save-state world lacks the required key \"World\".");
		const std::uint32_t tempUid = requiredWorldUInt(*world, u"TempUID", "Save-state world");
		manager.SetTempUID(tempUid);
		sys::Vector<Entity*, std::uint32_t> changed;
		const yaml::ListNode* entities = worldListOf(*world, u"Entities");
		if (!entities)
			return changed;
		EntityState& state = manager.GetState();

		sys::Vector<LoadingRecord, std::uint32_t> records;
		records.Reserve(entities->Size());
		std::unordered_set<int> seen;
		for (std::uint32_t i = 0; i < entities->Size(); ++i)
		{
			const yaml::MapNode* entry = worldMapAt(*entities, i);
			const std::optional<int> entityUid = entryUid(entry, i, seen);
			if (!entityUid)
				continue;
			Entity* entity = nullptr;
			if (isTemporary(*entityUid))
			{
				if (!entryHasName(*entry, i, *entityUid))
					continue;
				if (manager.GetEntityByUID(*entityUid))
				{
					Log::Error(nullptr, "World entity entry {} repeats UID {}; the entry is skipped.", i, *entityUid);
					continue;
				}
				Prefab* prefab = readWorldPrefab(*entry, core::VariableParseContext(game, core::OwnerContext()));
				if (prefab)
					if (const Entity* prefabEntity = getEntityFromPrefab(prefab); prefabEntity && !prefabEntity->CanSerialize())
						continue;
				const sys::WStringView name = resolveSaveStateEntityName(worldText(*entry, u"Name"), prefab);
				CompositeUidMap uids;
				CompositeNodeMap unused;
				collectCompositeEntityNodes(*entry, name.ToString(), &uids, unused);
				entity = &manager.CreateEntityDirect(name, *entityUid, prefab, uids, false, true);
			}
			else
			{
				entity = manager.GetEntityByUID(*entityUid);
				if (!entity)
				{
					Log::Warning(nullptr, "No entity with UID '{}' exists in world anymore. It might have been deleted in the meanwhile.",
						*entityUid);
					continue;
				}
				if (!entity->CanSerialize())
					continue;
				if (const yaml::ValueNode* deleted = entry->GetValueNode(u"IsDeleted"); deleted && readWorldBool(deleted->GetValue()))
				{
					manager.RemoveEntityDirect(*entity, false);
					continue;
				}
			}
			LoadingRecord& record = records.EmplaceBack();
			record.entry = entry;
			record.uid = *entityUid;
			collectCompositeEntityNodes(*entry, entity->GetName().ToString(), nullptr, record.nodes);
		}

		auto report = [&changed](Entity& entity) { changed.PushBack(&entity); };
		for (const LoadingRecord& record : records)
		{
			Entity* entity = state.GetEntityByUID(record.uid);
			if (!entity)
				continue;
			EntityParseContext context;
			context.entity = entity;
			context.game = &game;
			context.scene = scene;
			context.activation = report;
			applyEntityTree(context, *record.entry, record.nodes, state, true);
			if (const yaml::ValueNode* parentNode = record.entry->GetValueNode(u"Parent"))
			{
				const int parentUid = readWorldInt(parentNode->GetValue());
				Entity* parent = state.GetEntityByUID(parentUid);
				if (!parent)
				{
					Log::Warning(nullptr, "Entity {} names parent {}, which is no live entity; the parent is left as it is.", record.uid,
						parentUid);
					continue;
				}
				if (!worldParentOf(*parent).AddChild(state.GetHandle(*entity)))
					Log::Error(nullptr, "Cannot make entity {} a child of entity {}: it would make a cycle; the child is skipped.",
						record.uid, parentUid);
			}
		}
		return changed;
	}
}
