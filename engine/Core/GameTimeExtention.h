#pragma once
// The project's fixed-step timing settings ("GameTime"): the length of one
// tick, the most real time one frame may feed into the tick accumulator,
// and whether rendering interpolates between ticks. The values are declared
// attributes, so the project stores and loads them; the game time system
// hands them to the engine's loop when a game starts.

#include "engine/Game/GameExtention.h"

#include <cstdint>

namespace vl::core
{
	class GameTimeExtention final : public game::GameAttributeExtention<GameTimeExtention>
	{
	public:
		// Seconds; the float nearest to 1/60.
		static constexpr float DEFAULT_TIMESTEP = 1.0f / 60.0f;
		// Seconds.
		static constexpr float DEFAULT_MAX_UPDATEDURATION = 0.2f;
		static constexpr bool DEFAULT_USE_ALPHAINTERPOLATION = true;

		GameTimeExtention() noexcept = default;
		GameTimeExtention(const GameTimeExtention&) noexcept = default;
		GameTimeExtention& operator=(const GameTimeExtention&) noexcept = default;

		float GetTimeStep() const noexcept { return m_timeStep; }
		float GetMaxUpdateDuration() const noexcept { return m_maxUpdateDuration; }
		bool UseAlphaInterpolation() const noexcept { return m_useAlphaInterpolation; }
		// Ticks per second: 1 / time step rounded up, cut to one byte (60 for the default step).
		std::uint8_t GetFramesPerSecond() const noexcept;

		static game::GameExtentionDeclaration GenerateDeclaration();

	private:
		// A step that is not above zero would stall the loop: it is refused
		// and the default takes its place.
		void OnTimeStepChanged();

		float m_timeStep = DEFAULT_TIMESTEP;
		float m_maxUpdateDuration = DEFAULT_MAX_UPDATEDURATION;
		bool m_useAlphaInterpolation = DEFAULT_USE_ALPHAINTERPOLATION;
	};
}
