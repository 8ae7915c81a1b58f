#include "engine/Entity/Runtime/SceneExtention.h"

#include "engine/Entity/Prefab/Prefab.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/World.h"
#include "engine/YAML/ListNode.h"
#include "engine/YAML/MapNode.h"
#include "engine/YAML/ValueNode.h"
#include "sdk/File/FileException.h"
#include "sdk/System/Exception.h"

namespace vl::ecs
{
	namespace
	{
		const yaml::ListNode* sceneListOf(const yaml::MapNode& map, sys::WStringView key)
		{
			const yaml::BaseNode* node = map.GetNodeSafe(key);
			return node ? node->As<yaml::ListNode>() : nullptr;
		}
	}

	SceneExtention::SceneExtention()
	{
		m_entities.SetComponentPoolGroup();
	}

	SceneExtention::~SceneExtention()
	{
		// Records view the name copies: they go first.
		m_entities.Clear();
	}

	game::SceneExtentionDeclaration SceneExtention::GenerateDeclaration()
	{
		return game::SceneExtentionDeclaration(u"Entities", {}, false);
	}

	EntityReference& SceneExtention::AddReference(Entity& entity)
	{
		return m_references.AddEntity(entity, GetScene());
	}

	void SceneExtention::StoreComposites(const yaml::MapNode& map)
	{
		const yaml::ListNode* composites = sceneListOf(map, u"Composites");
		if (!composites)
			return;
		for (const sys::Pointer<yaml::BaseNode>& node : *composites)
			if (const yaml::MapNode* composite = node->As<yaml::MapNode>())
			{
				if (const yaml::ValueNode* uid = composite->GetValueNode(u"UID"))
					m_references.GetOrCreate(impl::readWorldInt(uid->GetValue()), GetScene());
				StoreComposites(*composite);
			}
	}

	void SceneExtention::OnPreLoad(const yaml::MapNode& map)
	{
		const yaml::MapNode* world = map.GetMapNode(u"World");
		if (!world)
			throw file::FileException("Scene world lacks the required key \"World\".");
		if (!world->HasNode(u"UID"))
			throw file::FileException("Scene world lacks the required key \"UID\".");
		const yaml::ListNode* entities = sceneListOf(*world, u"Entities");
		if (!entities)
			return;
		for (const sys::Pointer<yaml::BaseNode>& node : *entities)
			if (const yaml::MapNode* entry = node->As<yaml::MapNode>())
			{
				if (const yaml::ValueNode* uid = entry->GetValueNode(u"UID"))
					m_references.GetOrCreate(impl::readWorldInt(uid->GetValue()), GetScene());
				StoreComposites(*entry);
			}
	}

	void SceneExtention::AddName(Entity& entity)
	{
		const sys::WStringView name = entity.GetName();
		std::unique_ptr<char16_t[]> copy(new char16_t[name.Size() + 1]);
		for (std::size_t i = 0; i < name.Size(); ++i)
			copy[i] = name[i];
		copy[name.Size()] = 0;
		entity.SetNameStore(sys::WStringView(copy.get(), name.Size()));
		m_vNames.PushBack(std::move(copy));
	}

	void SceneExtention::OnLoad(const yaml::MapNode& map)
	{
		impl::loadWorld(map, m_entities, const_cast<game::Scene*>(GetScene()), [this](Entity& entity, bool) {
			AddName(entity);
			EntityReference* reference = m_references.TryGetReference(entity.GetUID());
			if (!reference)
			{
				reference = m_references.GetOrCreate(entity.GetUID(), GetScene()).Get();
				if (const Prefab* prefab = entity.GetPrefab())
					reference->StoreSubType(prefab->GetSubType(), false);
			}
			entity.StoreReference(*reference);
		});
	}

	// The built form of scene worlds does not exist yet: refused rather
	// than read or written as an empty world.
	void SceneExtention::OnLoadBinary(file::InFileStream&)
	{
		throw file::FileException("The built form of scene worlds cannot be read yet.");
	}

	void SceneExtention::OnUnload()
	{
		m_entities.Clear();
		m_vNames.Clear();
	}

	void SceneExtention::OnSave(yaml::MapNode& map) const
	{
		impl::saveWorld(map, m_entities);
	}

	void SceneExtention::OnSaveBinary(file::OutFileStream&) const
	{
		throw VLRuntimeError("The built form of scene worlds cannot be written yet.");
	}
}
