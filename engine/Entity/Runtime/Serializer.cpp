#include "engine/Entity/Runtime/Serializer.h"

#include "engine/Entity/Log.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityDiff.h"
#include "engine/Entity/Runtime/EntityReference.h"
#include "engine/Entity/Runtime/EntityWorld.h"
#include "engine/Entity/Runtime/SceneLayerExtention.h"
#include "engine/Entity/Runtime/World.h"
#include "engine/Event/BytecodeBindEntry.h"
#include "engine/Event/Model/FullScope.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Game/Scene.h"
#include "engine/YAML/MapNode.h"
#include "engine/YAML/ValueNode.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace vl::ecs
{
	namespace
	{
		constexpr sys::WStringView SERIALIZER_SCENES_KEY = u"Scenes";
		constexpr sys::WStringView SERIALIZER_ENTITIES_KEY = u"Entities";
		constexpr sys::WStringView SERIALIZER_ERASED_TEXT = u"IsErased";

		// A copy of the difference, or null.
		sys::Pointer<EntityDiff> copyRecordDifference(const sys::Pointer<EntityDiff>& difference)
		{
			return difference ? sys::makePointer<EntityDiff>(*difference) : sys::Pointer<EntityDiff>();
		}
	}

	Serializer::Record::Record() noexcept = default;
	Serializer::Record::Record(const Record& other) : erased(other.erased), difference(copyRecordDifference(other.difference)) {}
	Serializer::Record::Record(Record&&) noexcept = default;
	Serializer::Record& Serializer::Record::operator=(const Record& other)
	{
		if (this != &other)
		{
			erased = other.erased;
			difference = copyRecordDifference(other.difference);
		}
		return *this;
	}
	Serializer::Record& Serializer::Record::operator=(Record&&) noexcept = default;
	Serializer::Record::~Record() = default;

	Serializer::Serializer() noexcept = default;

	Serializer::~Serializer() = default;

	Serializer::Declaration Serializer::GenerateDeclaration()
	{
		return Declaration(u"Entity", {});
	}

	void Serializer::OnRegister(sys::WStringView path)
	{
		event::registerEntry(event::GLOBAL_SCOPE, event::makeBindEntry<true>(&Serializer::IsErased_Ev, u"erased IsSceneEntityErased(scene, uid)"),
			path);
	}

	bool Serializer::IsErased_Ev(game::Scene* scene, int uid) const noexcept
	{
		return scene && IsErased(*scene, uid);
	}

	// ---- save states ----

	std::string Serializer::CheckLoad(const yaml::MapNode& map) const
	{
		const yaml::BaseNode* scenesNode = map.GetNodeSafe(SERIALIZER_SCENES_KEY);
		if (!scenesNode)
			return {};
		const yaml::MapNode* scenes = scenesNode->As<yaml::MapNode>();
		if (!scenes)
			return "\"Scenes\" is no map";
		for (const auto& [key, node] : *scenes)
		{
			const yaml::MapNode* scene = node->As<yaml::MapNode>();
			if (!scene)
				return sys::format("scene '{}' is no map", key);
			const yaml::BaseNode* entities = scene->GetNodeSafe(SERIALIZER_ENTITIES_KEY);
			if (entities && !entities->As<yaml::MapNode>())
				return sys::format("the \"Entities\" of scene '{}' are no map", key);
		}
		return {};
	}

	void Serializer::Load(const yaml::MapNode& map)
	{
		const yaml::MapNode* scenes = map.GetMapNode(SERIALIZER_SCENES_KEY);
		if (!scenes)
			return;
		for (const auto& [sceneKey, sceneNode] : *scenes)
		{
			const yaml::MapNode* sceneMap = sceneNode->As<yaml::MapNode>();
			const yaml::MapNode* entities = sceneMap ? sceneMap->GetMapNode(SERIALIZER_ENTITIES_KEY) : nullptr;
			// A scene is kept only with records.
			if (!entities || entities->IsEmpty())
				continue;
			SceneRecords& records = m_mRecords[sys::parseHex64(sceneKey)];
			for (const auto& [entityKey, value] : *entities)
			{
				Record& record = records[impl::readWorldInt(entityKey)];
				if (const yaml::ValueNode* text = value->As<yaml::ValueNode>())
				{
					if (text->GetValue() == SERIALIZER_ERASED_TEXT)
						record.erased = true;
					else
						Log::Error(nullptr,
							"Invalid valid for entity-serialization entry (when being a StringValue, should be 'IsErased', but was '{}')",
							text->GetValue());
				}
				else if (const yaml::MapNode* difference = value->As<yaml::MapNode>())
					record.difference = EntityDiff::Load(*difference, nullptr, m_context);
			}
		}
	}

	void Serializer::Save(yaml::MapNode& map) const
	{
		yaml::MapNode& scenes = map.AddMap(SERIALIZER_SCENES_KEY);
		std::vector<const Records::value_type*> sortedScenes;
		sortedScenes.reserve(m_mRecords.size());
		for (const Records::value_type& scene : m_mRecords)
			sortedScenes.push_back(&scene);
		std::sort(sortedScenes.begin(), sortedScenes.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
		scenes.Reserve(static_cast<std::uint32_t>(sortedScenes.size()));
		for (const Records::value_type* scene : sortedScenes)
		{
			yaml::MapNode& entities = scenes.AddMap(sys::toHexString(scene->first, 16)).AddMap(SERIALIZER_ENTITIES_KEY);
			std::vector<const SceneRecords::value_type*> sortedEntities;
			sortedEntities.reserve(scene->second.size());
			for (const SceneRecords::value_type& entity : scene->second)
				sortedEntities.push_back(&entity);
			std::sort(sortedEntities.begin(), sortedEntities.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
			for (const SceneRecords::value_type* entity : sortedEntities)
			{
				if (entity->second.erased)
					entities.AddValue(yaml::impl::toValueText(entity->first), SERIALIZER_ERASED_TEXT);
				else if (entity->second.difference)
					entity->second.difference->Save(entities.AddMap(yaml::impl::toValueText(entity->first)));
			}
		}
	}

	void Serializer::Reset()
	{
		m_mRecords.clear();
		m_ignoreSceneEnds = true;
	}

	// ---- scenes ----

	void Serializer::StartScene(const game::Scene& scene, World& world)
	{
		m_ignoreSceneEnds = false;
		const auto found = m_mRecords.find(scene.GetUID());
		if (found == m_mRecords.end())
			return;
		EntityManager& entities = world.GetEntities();
		for (const auto& [uid, record] : found->second)
		{
			Entity* entity = entities.GetEntityByUID(uid);
			if (!entity || entity->GetSerialization() != Serialization::Global)
				continue;
			if (record.erased)
				entities.RemoveEntityDirect(*entity, false);
			else if (record.difference)
				record.difference->ApplyTo(*entity, entities, makeEntityManagerNotifications(entities));
		}
	}

	void Serializer::EndScene(const game::Scene& scene, const World& world)
	{
		if (m_ignoreSceneEnds)
			return;
		SceneRecords& records = m_mRecords[scene.GetUID()];
		records.clear();
		const EntityManager& entities = world.GetEntities();
		for (const Entity& saved : GetDefaultEntitiesFromScene(scene).GetEntities())
			if (saved.GetSerialization() == Serialization::Global && !entities.HasEntityUID(saved.GetUID()))
				records[saved.GetUID()].erased = true;
		if (records.empty())
			m_mRecords.erase(scene.GetUID());
	}

	bool Serializer::IsErased(const game::Scene& scene, int uid) const noexcept
	{
		const auto found = m_mRecords.find(scene.GetUID());
		if (found == m_mRecords.end())
			return false;
		const auto record = found->second.find(uid);
		return record != found->second.end() && record->second.erased;
	}

	void Serializer::RespawnEntity(const EntityReference& reference)
	{
		if (!reference.GetScene())
			return;
		const auto found = m_mRecords.find(reference.GetScene()->GetUID());
		if (found == m_mRecords.end())
			return;
		found->second.erase(reference.GetUID());
		if (found->second.empty())
			m_mRecords.erase(found);
	}

	void Serializer::CopyFromRecord(const Serializer& other)
	{
		if (&other == this)
			return;
		m_mRecords = other.m_mRecords;
	}

	const EntityState& Serializer::GetDefaultEntitiesFromScene(const game::Scene& scene)
	{
		return impl::getSavedWorld(scene);
	}
}
