#pragma once
// The game system ("Entity") that carries entity state from one visit of a
// scene to the next and into save states: per scene, the global entities
// (Serialization::Global) that were removed during play stay erased, and a
// loaded save state can carry a difference that is applied to an entity
// when its scene starts.
//
// Save state (the map "Entity"):
//
//     Scenes:
//         000000000000002A:            scene UID, ascending
//             Entities:
//                 -1: {...}            a difference (EntityDiff::Save)
//                 3: IsErased          entity UID, ascending (signed)

#include "engine/Game/GameContext.h"
#include "engine/Game/GameSystem.h"
#include "engine/Game/ISaveStateIO.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/StringView.h"

#include <cstdint>
#include <string>
#include <unordered_map>

namespace vl::game
{
	class Scene;
}

namespace vl::ecs
{
	class EntityDiff;
	class EntityReference;
	class EntityState;
	class World;

	class Serializer final : public game::GameSystem<Serializer>, public game::ISaveStateIO
	{
	public:
		struct Record
		{
			Record() noexcept;
			Record(const Record& other);
			Record(Record&&) noexcept;
			Record& operator=(const Record& other);
			Record& operator=(Record&&) noexcept;
			~Record();

			bool erased = false;
			sys::Pointer<EntityDiff> difference;
		};
		using SceneRecords = std::unordered_map<int, Record>;
		using Records = std::unordered_map<std::uint64_t, SceneRecords>;

		Serializer() noexcept;
		~Serializer() override;

		// "Entity", without attributes.
		static Declaration GenerateDeclaration();
		// Registers "erased IsSceneEntityErased(scene, uid)" under the path.
		static void OnRegister(sys::WStringView path);

		void Init(const game::GameContext& context) override { m_context = context; }
		void Start() override {}
		// Drops every record. The running game's scenes end after this (the
		// game systems reset last to first, the scene game system before
		// this one); what they leave is the old game's and is not recorded,
		// up to the next scene start.
		void Reset() override;

		void Load(const yaml::MapNode& map) override;
		void Save(yaml::MapNode& map) const override;
		// "Scenes" and each scene's "Entities" must be maps where present.
		std::string CheckLoad(const yaml::MapNode& map) const override;

		void StartScene(const game::Scene& scene, World& world);
		void EndScene(const game::Scene& scene, const World& world);
		bool IsErased(const game::Scene& scene, int uid) const noexcept;
		void RespawnEntity(const EntityReference& reference);
		void CopyFromRecord(const Serializer& other);

		const Records& GetRecords() const noexcept { return m_mRecords; }

	private:
		// The script function's door: scripts hand the scene as an object pointer.
		bool IsErased_Ev(game::Scene* scene, int uid) const noexcept;
		static const EntityState& GetDefaultEntitiesFromScene(const game::Scene& scene);

		game::GameContext m_context;
		Records m_mRecords;
		bool m_ignoreSceneEnds = false;
	};
}
