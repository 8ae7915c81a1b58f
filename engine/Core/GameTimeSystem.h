#pragma once
// The game system "GameTime": time inside a running game. It hands the
// project's loop settings to the engine while the game runs (and puts the
// engine's defaults back when it ends), keeps the game clock (advanced by
// every tick's Update, with the previous tick's clock kept for interpolated
// drawing), and counts the played time of the play-through in real seconds,
// which save states keep together with the wall-clock time of saving.
//
// The clock and the played time advance only in ticks: they stand still while
// the engine is paused. All times are seconds.

#include "engine/Core/Signal.h"
#include "engine/Game/GameSystem.h"
#include "engine/Game/ISaveStateIO.h"
#include "sdk/System/StringView.h"

#include <cstdint>
#include <optional>

namespace vl::api
{
	class BaseEngine;
}

namespace vl::core
{
	class GameTimeExtention;

	class GameTimeSystem final : public game::GameSystem<GameTimeSystem>, public game::ISaveStateIO
	{
	public:
		// Wall-clock time in 100-ns ticks since 1970-01-01 UTC.
		using TimePoint = std::int64_t;

		GameTimeSystem() noexcept = default;
		GameTimeSystem(const GameTimeSystem&) = default;
		// The signal's actions move over; the other fields are copied.
		GameTimeSystem(GameTimeSystem&&) noexcept = default;
		GameTimeSystem& operator=(const GameTimeSystem&) = default;
		GameTimeSystem& operator=(GameTimeSystem&&) noexcept = default;
		~GameTimeSystem() override = default;

		float GetCurrentGameTime() const noexcept { return m_currentGameTime; }
		// Between the previous tick's clock (alpha 0) and the current one (alpha 1).
		float GetInterpolatedGameTime(double alpha) const noexcept;
		float GetPlayedTime() const noexcept { return m_playedTime; }
		// When the save state last loaded was written; empty when none was loaded.
		std::optional<TimePoint> GetSavedTime() const noexcept { return m_savedTime; }
		// The project's configured time step (not the engine's current one).
		float GetTimeStep() const noexcept;

		// Emitted at the end of every Update with the new game clock.
		Signal<float>& OnGameTimeUpdated() noexcept { return m_gameTimeUpdated; }

		// "GameTime", without attributes.
		static Declaration GenerateDeclaration();
		// Registers the game time script functions under the source path.
		static void OnRegister(sys::WStringView sourcePath);

	private:
		void Init(const game::GameContext& context) override;
		void Start() override;
		void End() override;
		void Reset() override;
		void Update(float timeStep) override;

		// A "PlayedTime" that is no float refuses the save before anything is loaded.
		std::string CheckLoad(const yaml::MapNode& map) const override;
		void Load(const yaml::MapNode& map) override;
		void Save(yaml::MapNode& map) const override;

		void ResetPlayedTime() noexcept { m_playedTime = 0.0f; }
		void SetSpeedIncreaseFactor(float factor);

		Signal<float> m_gameTimeUpdated;
		float m_currentGameTime = 0.0f;
		float m_previousGameTime = 0.0f;
		float m_playedTime = 0.0f;
		// Scripts see it as the attribute "UpdatePlayedTime".
		bool m_updatePlayedTime = true;
		const GameTimeExtention* m_pExtention = nullptr;
		api::BaseEngine* m_pEngine = nullptr;
		std::optional<TimePoint> m_savedTime;
	};
}
