#pragma once
// The game system of the script language ("Events"): it runs the static
// section of the game's script block "Game" with the game loop, owns the
// script state serializer of the whole game (its save-state map) and the
// scene context under which the game's section runs while no scene lends
// it one. The game section's "EventInitTrigger" fires at the first scene
// start (CallInit), once per system object.

#include "engine/Event/Integration/Serializer.h"
#include "engine/Event/Integration/StaticEvents.h"
#include "engine/Game/GameContext.h"
#include "engine/Game/GameSystem.h"
#include "engine/Game/ISaveStateIO.h"
#include "engine/Game/SceneContext.h"
#include "sdk/System/StringView.h"

namespace vl::event
{
	class RuntimeBlock;
	class RuntimeInstanceObject;
	class StaticSectionObject;

	class EventGameSystem final : public game::GameSystem<EventGameSystem>, public game::ISaveStateIO
	{
	public:
		EventGameSystem();
		~EventGameSystem() override;

		// "Events", without attributes.
		static Declaration GenerateDeclaration();

		void Init(const game::GameContext& context) override;
		// Starts the game section (block "Game") under the game scene context.
		void Start() override;
		void End() override;
		// Resets the game section's variables and the serializer; init stays done.
		void Reset() override;
		void PreUpdate(float timeStep) override;
		void Update(float timeStep) override;

		void Load(const yaml::MapNode& map) override;
		// "EventSaveLoadedTrigger" on the game section only.
		void PostLoad() override;
		void Save(yaml::MapNode& map) const override;

		// The game section's init handlers, the first time only.
		void CallInit();
		// Throws std::out_of_range for a block the runtime storage does not hold.
		RuntimeBlock& GetBlock(sys::WStringView blockName) const;
		// The context of the game section: the scene's, or the game scene context for null.
		void SetContext(const game::SceneContext* context);

		// Records of script objects (an empty name registers nothing) and static sections.
		void AddInstance(sys::WStringView scope, sys::WStringView name, RuntimeInstanceObject& object, bool isTemporary);
		void RemoveInstance(sys::WStringView scope, sys::WStringView name, const RuntimeInstanceObject& object);
		void AddSection(sys::WStringView sectionName, StaticSectionObject& section);
		void RemoveSection(sys::WStringView sectionName);
		core::ConstVariableView TryGetCurrentVariable(sys::WStringView scope, sys::WStringView name, sys::WStringView variable) const;
		void CopyFromRecord(const EventGameSystem& other);

		StaticEvents& GetEvents() noexcept { return m_events; }
		const Serializer& GetSerializer() const noexcept { return m_serializer; }
		const game::SceneContext& GetGameSceneContext() const noexcept { return m_gameSceneContext; }
		bool IsInitPending() const noexcept { return m_initPending; }

	private:
		Serializer m_serializer;
		StaticEvents m_events;
		bool m_initPending = true;
		game::GameContext m_gameContext;
		game::SceneContext m_gameSceneContext;
	};
}
