#pragma once
// A running game for the entity scene system: the scene game system, the
// save-state system, the serializer and the respawn system as game
// systems; the entity extension and the layer extension on every scene and
// layer; the layer scene system and the entity scene system in every
// runtime. Scenes are made from a world text and kept loaded.
//
// Type indices are process-wide: each list is built so that the object of
// index i stands at position i, with inert fillers wherever another type
// of this process holds an index.

#include "engine/Core/BaseContext.h"
#include "engine/Game/Context.h"
#include "engine/Game/Game.h"
#include "engine/Game/GameManager.h"
#include "engine/Game/GameRuntime.h"
#include "engine/Game/SceneIO.h"
#include "engine/Game/SceneManager.h"
#include "engine/Game/SceneStorage.h"
#include "sdk/System/Pointer.h"
#include "tests/support/GameEngine.h"

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>

namespace vl::game
{
	class Scene;
	class SceneGameSystem;
	class SceneLayer;
	class SceneRuntime;
}

namespace vl::ecs
{
	class Entity;
	class SceneSystem;
	class Serializer;
	class World;
}

namespace vl::test::ecs
{
	using EntityEngineContext = vl::test::GameEngineContext;

	class EntityGame
	{
	public:
		EntityGame();
		~EntityGame();
		EntityGame(const EntityGame&) = delete;
		EntityGame& operator=(const EntityGame&) = delete;

		// A loaded, kept-loaded scene whose saved world is read from the
		// text (a document with "World"), with the named layers.
		vl::game::Scene& AddScene(std::uint64_t uid, const char16_t* name, const std::string& worldText,
			std::initializer_list<const char16_t*> layers = {});
		vl::game::SceneLayer& Layer(const vl::game::Scene& scene, const char16_t* name) const;
		// Reads the layer's entity differences from a text with "Entities".
		void LoadLayer(vl::game::SceneLayer& layer, const std::string& text) const;

		// Activates, starts and enables the scene's runtime at once.
		void Enter(vl::game::Scene& scene);
		// Ends the active runtime.
		void Leave();
		// One tick of 1/60 s.
		void Tick();

		vl::game::SceneRuntime& Runtime() const;
		vl::ecs::SceneSystem& Entities() const;
		vl::ecs::World& World() const;
		// The running entity of the UID; null when there is none.
		vl::ecs::Entity* Find(int uid) const;
		// A path for a save file in the game's folder.
		std::u16string SavePath(const char* name) const;

		std::filesystem::path m_folder;
		EntityEngineContext m_engine;
		vl::game::Game m_game;
		sys::Pointer<vl::game::GameRuntime> m_pRuntime;
		vl::game::SceneGameSystem* m_pScenes = nullptr;
		vl::ecs::Serializer* m_pSerializer = nullptr;
	};
}
