#pragma once
// Shared pieces of the scene stack suites: a running game with the scene
// game system, the save-state system and a test system that keeps a number
// in save states; scenes with layers in folders of their own; and a scene
// system (Probe) that records what every runtime receives.
//
// Type indices are process-wide and taken by whichever suite registers a
// type first; the game, its runtime and the scene manager here are built so
// that the object of type index i stands at position i, with inert fillers
// in the places of types that other suites registered.

#include "engine/Game/BaseSceneSystem.h"
#include "engine/Game/Game.h"
#include "engine/Game/GameRuntime.h"
#include "engine/Game/GameSystem.h"
#include "engine/Game/ISaveStateIO.h"
#include "engine/Game/SaveGameExtention.h"
#include "engine/Game/SaveStateGameSystem.h"
#include "engine/Game/Scene.h"
#include "engine/Game/SceneGameExtention.h"
#include "engine/Game/SceneGameSystem.h"
#include "engine/Game/SceneSystem.h"
#include "sdk/System/Pointer.h"
#include "tests/engine/Game/GameTestSupport.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace vl::test::game
{
	// Every call a Probe receives, as "Town.PreStart", "Town.Update",
	// "Town.Layers Water+ Fog-" (a "+" for a layer flagged changed),
	// "Town.Load 5", "Town.LoadNew", "Town.PostLoad", "Town.deleted".
	std::vector<std::string>& probeCalls();
	// The calls so far without the layer hand-overs, whose place among the
	// start phases depends on the systems' order; the record starts anew.
	std::vector<std::string> takeCalls();
	// Only the layer hand-overs; the record starts anew.
	std::vector<std::string> takeLayerCalls();

	// Records its calls and keeps a number in save states ("Value").
	class Probe final : public vl::game::SceneSystem<Probe>, public vl::game::ISaveStateIO
	{
	public:
		static Declaration GenerateDeclaration();

		~Probe() override;
		void Init(const vl::game::SceneContext&) override {}
		void OnLayersChanged(LayerChanges layers) override;
		void PreStart() override { Record("PreStart"); }
		void PrepareStart() override { Record("PrepareStart"); }
		void Start() override { Record("Start"); }
		void End() override { Record("End"); }
		void OnEnable(bool starting) override { Record(starting ? "OnEnable(true)" : "OnEnable(false)"); }
		void OnDisable(bool ending) override { Record(ending ? "OnDisable(true)" : "OnDisable(false)"); }
		void PrepareUpdate(float) override { Record("PrepareUpdate"); }
		void PreUpdate(float) override { Record("PreUpdate"); }
		void Update(float) override { Record("Update"); }
		void PostUpdate(float) override { Record("PostUpdate"); }

		void Load(const yaml::MapNode& map) override;
		void LoadNew() override { Record("LoadNew"); }
		void PostLoad() override { Record("PostLoad"); }
		void Save(yaml::MapNode& map) const override;

		std::int32_t m_value = 0;

	private:
		void Record(const std::string& call) const;
	};

	// A game system that keeps a number in save states ("Count"); records
	// "Ledger.Load 9", "Ledger.LoadNew" and "Ledger.PostLoad" with the probes.
	// Its type index is taken before the scene game system's.
	class Ledger final : public vl::game::GameSystem<Ledger>, public vl::game::ISaveStateIO
	{
	public:
		static Declaration GenerateDeclaration();

		void Init(const vl::game::GameContext&) override {}
		void Start() override {}
		void Load(const yaml::MapNode& map) override;
		void LoadNew() override;
		void PostLoad() override;
		void Save(yaml::MapNode& map) const override;

		std::int32_t m_count = 0;
	};

	// A running game over an engine context of its own.
	class SceneGame
	{
	public:
		SceneGame();
		~SceneGame();
		SceneGame(const SceneGame&) = delete;
		SceneGame& operator=(const SceneGame&) = delete;

		// A stored, pre-loaded scene in a new empty folder, with the layers.
		vl::game::Scene& AddScene(std::uint64_t uid, const char16_t* name, std::initializer_list<const char16_t*> layers = {});
		vl::game::SceneLayer& Layer(const vl::game::Scene& scene, const char16_t* name);

		// One tick of 1/60 s.
		void Tick();
		// The Probe of the active runtime.
		Probe& ActiveProbe() const;

		EngineContext m_engine;
		vl::game::Game m_game;
		sys::Pointer<vl::game::GameRuntime> m_pRuntime;
		vl::game::SceneGameSystem* m_pScenes = nullptr;
		vl::game::SaveStateGameSystem* m_pSaves = nullptr;
		Ledger* m_pLedger = nullptr;
		vl::game::SceneGameExtention* m_pSceneSettings = nullptr;
		vl::game::SaveGameExtention* m_pSaveSettings = nullptr;
	};
}
