#pragma once
// The scene system of the script language ("Events"), one per running
// scene: it runs the static section of the scene's script block
// ("Scene_{UID}") with the game loop, fires the scene-level start triggers,
// and lends its scene context to the game's section while the scene is in
// front. Entity scripts register their state with the game's serializer
// through it (their integration units).

#include "engine/Event/Integration/StaticEvents.h"
#include "engine/Game/SceneContext.h"
#include "engine/Game/SceneSystem.h"
#include "sdk/System/StringView.h"

namespace vl::event
{
	class EventGameSystem;
	class RuntimeInstanceObject;

	class EventSceneSystem final : public game::SceneSystem<EventSceneSystem>
	{
	public:
		EventSceneSystem() noexcept = default;
		~EventSceneSystem() override = default;

		// "Events", without attributes.
		static Declaration GenerateDeclaration();

		// Finds the game's script system in the context's game runtime and keeps both.
		void Init(const game::SceneContext& context) override;
		// Starts the scene section and lends this scene's context to the game section.
		void PrepareStart() override;
		// The game section's init (first scene start only) and scene-changed
		// triggers, then the scene section's init trigger.
		void Start() override;
		// Ends the scene section; the game section falls back to the game scene context.
		void End() override;
		// Only the scene stack's cover and uncover (flag false) move the game section's context.
		void OnEnable(bool starting) override;
		void OnDisable(bool ending) override;
		void PreUpdate(float timeStep) override;
		void Update(float timeStep) override;

		// What integration units register; forwarded to the game system's serializer.
		void AddInstance(sys::WStringView scope, sys::WStringView name, RuntimeInstanceObject& object, bool isTemporary);
		void RemoveInstance(sys::WStringView scope, sys::WStringView name, const RuntimeInstanceObject& object);
		const game::SceneContext& GetContext() const noexcept { return m_context; }

		EventGameSystem* GetGameSystem() const noexcept { return m_pGameSystem; }
		StaticEvents& GetEvents() noexcept { return m_events; }

	private:
		EventGameSystem* m_pGameSystem = nullptr;
		game::SceneContext m_context;
		StaticEvents m_events;
	};
}
