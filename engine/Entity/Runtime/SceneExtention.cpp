#include "engine/Entity/Runtime/SceneExtention.h"

#include "engine/Asset2/Context.h"
#include "engine/Asset2/IO.h"
#include "engine/Core/Delegate.h"
#include "engine/Core/VariableParseContext.h"
#include "engine/Entity/Log.h"
#include "engine/Entity/Prefab/Prefab.h"
#include "engine/Entity/Prefab/WorldBinary.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityReference.h"
#include "engine/Entity/Runtime/EntityString.h"
#include "engine/Entity/Runtime/PrefabRegistry.h"
#include "engine/Entity/Runtime/World.h"
#include "engine/YAML/ListNode.h"
#include "engine/YAML/MapNode.h"
#include "engine/YAML/ValueNode.h"
#include "sdk/File/FileException.h"
#include "sdk/File/FileStream.h"
#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"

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

	SceneExtention::SceneExtention(const core::BaseContext& context) : SceneExtention()
	{
		m_pAssetIO = context.asset2 ? context.asset2->io : nullptr;
	}

	SceneExtention::~SceneExtention()
	{
		if (m_connected)
			m_pAssetIO->onBlockPreLoaded.Unbind(core::bind<&SceneExtention::OnAssetBlockPreLoaded>(this));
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

	void SceneExtention::StoreApplySubtype(EntityReference& reference, Prefab* prefab)
	{
		if (prefab)
			m_mApplySubtypes.try_emplace(&reference, prefab);
	}

	void SceneExtention::StoreApplySubtype(EntityReference& reference, const yaml::MapNode& map)
	{
		StoreApplySubtype(reference, impl::readWorldPrefab(map, core::VariableParseContext()));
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
					StoreApplySubtype(*m_references.GetOrCreate(impl::readWorldInt(uid->GetValue()), GetScene()), *composite);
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
					StoreApplySubtype(*m_references.GetOrCreate(impl::readWorldInt(uid->GetValue()), GetScene()), *entry);
				StoreComposites(*entry);
			}
	}

	void SceneExtention::OnPreLoadBinary(file::InFileStream& stream)
	{
		const std::uint32_t count = stream.ReadUInt();
		// Every entry holds at least its UID.
		if (count > (stream.GetSize() - stream.GetPosition()) / sizeof(std::int32_t))
			throw file::FileException(sys::format("Built scene states {} entities, more than its data can hold.", count));
		if (m_references.Size() < count)
			m_references.Reserve(count);
		if (m_vNames.Capacity() < count)
			m_vNames.Reserve(count);
		for (std::uint32_t i = 0; i < count; ++i)
		{
			const int uid = stream.ReadInt();
			Prefab* prefab = impl::readPrefabBinary(stream);
			StoreApplySubtype(*m_references.GetOrCreate(uid, GetScene()), prefab);
		}
	}

	void SceneExtention::OnBeginLoad()
	{
		if (m_connected || !m_pAssetIO)
			return;
		m_pAssetIO->onBlockPreLoaded.Bind(core::bind<&SceneExtention::OnAssetBlockPreLoaded>(this));
		m_connected = true;
	}

	void SceneExtention::OnAssetBlockPreLoaded(sys::WStringView block)
	{
		if (m_subtypesApplied || !GetScene())
			return;
		if (game::tryParseSceneAssetBlock(block) == GetScene()->GetUIDString())
			ApplySubtypes();
	}

	void SceneExtention::ApplySubtypes()
	{
		if (m_subtypesApplied)
			return;
		for (const auto& [reference, prefab] : m_mApplySubtypes)
			reference->StoreSubType(prefab->GetSubType(), false);
		m_subtypesApplied = true;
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
		ApplySubtypes();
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

	void SceneExtention::OnLoadBinary(file::InFileStream& stream)
	{
		ApplySubtypes();
		impl::loadWorldBinary(stream, m_entities, [this](Entity& entity) {
			AddName(entity);
			// The pre-load made a reference for every UID the build kept.
			entity.StoreReference(*m_references.GetOrCreate(entity.GetUID(), GetScene()));
		});
	}

	void SceneExtention::OnUnload()
	{
		m_subtypesApplied = false;
		for (const auto& [reference, prefab] : m_mApplySubtypes)
			reference->StoreSubType(EntityReference::NO_SUBTYPE, true);
		m_entities.Clear();
		m_vNames.Clear();
	}

	void SceneExtention::OnSave(yaml::MapNode& map) const
	{
		impl::saveWorld(map, m_entities);
	}

	void SceneExtention::OnPreSaveBinary(file::OutFileStream& stream) const
	{
		const std::uint64_t countPosition = stream.GetPosition() + (stream.IsDebug() ? sizeof(std::uint32_t) : 0);
		stream.WriteUInt(0);
		std::uint32_t count = 0;
		for (const Entity& entity : m_entities.GetEntities())
		{
			const BuildExclusionState exclusion = checkEntityExclusionRecursive(entity);
			if (exclusion == BuildExclusionState::Excluded)
				continue;
			if (exclusion == BuildExclusionState::Error)
			{
				stream.WriteAt(countPosition, count);
				const std::string message = sys::format(
					"Entity '{}' is being included in build, while prefab is excluded. Eigther include prefab, or set RemoveInstancesIfExcluded to remove all of those entities from final build.",
					entityToString(entity));
				Log::Error(nullptr, "{}", message);
				throw VLBuildError(message);
			}
			stream.WriteInt(entity.GetUID());
			impl::writePrefabBinary(stream, entity.GetPrefab());
			++count;
		}
		stream.WriteAt(countPosition, count);
	}

	void SceneExtention::OnSaveBinary(file::OutFileStream& stream) const
	{
		impl::saveWorldBinary(stream, m_entities, this);
	}
}
