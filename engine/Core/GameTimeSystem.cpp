#include "engine/Core/GameTimeSystem.h"

#include "engine/Api/BaseEngine.h"
#include "engine/Core/GameTimeExtention.h"
#include "engine/Core/Log.h"
#include "engine/Core/VariableText.h"
#include "engine/Game/GameRuntime.h"
#include "engine/YAML/MapNode.h"
#include "sdk/System/Format.h"
#include "sdk/System/Time.h"

#include <limits>
#include <optional>
#include <string>

namespace vl::core
{
	namespace
	{
		// "SavedTime": whole seconds since 1970 that fit the clock's ticks;
		// nothing for any other text.
		std::optional<std::int64_t> readSavedSeconds(sys::WStringView text)
		{
			constexpr std::int64_t MaxSeconds = std::numeric_limits<std::int64_t>::max() / sys::TicksPerSecond;
			if (text.IsEmpty())
				return std::nullopt;
			std::int64_t seconds = 0;
			for (const char16_t digit : text)
			{
				if (digit < u'0' || digit > u'9' || seconds > (MaxSeconds - (digit - u'0')) / 10)
					return std::nullopt;
				seconds = seconds * 10 + (digit - u'0');
			}
			return seconds;
		}
	}

	float GameTimeSystem::GetInterpolatedGameTime(double alpha) const noexcept
	{
		return static_cast<float>(double(m_previousGameTime) * (1.0 - alpha) + double(m_currentGameTime) * alpha);
	}

	float GameTimeSystem::GetTimeStep() const noexcept
	{
		// Before Init there is no project yet: the engine's default step.
		return m_pExtention ? m_pExtention->GetTimeStep() : GameTimeExtention::DEFAULT_TIMESTEP;
	}

	game::BaseGameSystem::Declaration GameTimeSystem::GenerateDeclaration()
	{
		return Declaration(u"GameTime", {});
	}

	void GameTimeSystem::Init(const game::GameContext& context)
	{
		m_pExtention = &GameTimeExtention::Get(context);
		m_pEngine = static_cast<const BaseContext&>(context).engine;
	}

	void GameTimeSystem::Start()
	{
		m_pEngine->SetTimeStep(m_pExtention->GetTimeStep());
		m_pEngine->SetMaxUpdateDuration(m_pExtention->GetMaxUpdateDuration());
		m_pEngine->SetUseAlphaInterpolation(m_pExtention->UseAlphaInterpolation());
	}

	void GameTimeSystem::End()
	{
		// The engine's own defaults.
		m_pEngine->SetTimeStep(GameTimeExtention::DEFAULT_TIMESTEP);
		m_pEngine->SetMaxUpdateDuration(GameTimeExtention::DEFAULT_MAX_UPDATEDURATION);
		m_pEngine->SetUseAlphaInterpolation(GameTimeExtention::DEFAULT_USE_ALPHAINTERPOLATION);
	}

	void GameTimeSystem::Reset()
	{
		m_playedTime = 0.0f;
		m_savedTime.reset();
	}

	void GameTimeSystem::Update(float timeStep)
	{
		m_previousGameTime = m_currentGameTime;
		m_currentGameTime += timeStep;
		// A speed factor of 2 runs twice the ticks per real second: dividing
		// counts real seconds. A factor of zero or below counts nothing (it
		// would make the played time infinite or run it backwards).
		const float speedIncrease = m_pEngine->GetSpeedIncrease();
		if (m_updatePlayedTime && speedIncrease > 0.0f)
			m_playedTime += timeStep / speedIncrease;
		m_gameTimeUpdated.Emit(m_currentGameTime);
	}

	std::string GameTimeSystem::CheckLoad(const yaml::MapNode& map) const
	{
		try
		{
			if (const yaml::ValueNode* playedTime = map.GetValueNode(u"PlayedTime"))
				impl::checkNumberText(VariableType::Float, playedTime->GetValue());
		}
		catch (const ValueTextError& error)
		{
			return error.WithField(u"PlayedTime").what();
		}
		if (const yaml::ValueNode* savedTime = map.GetValueNode(u"SavedTime"); savedTime && !readSavedSeconds(savedTime->GetValue()))
			return sys::format("Invalid \"SavedTime\" '{}': it is no time in whole seconds.", savedTime->GetValue());
		return {};
	}

	void GameTimeSystem::Load(const yaml::MapNode& map)
	{
		if (const yaml::ValueNode* playedTime = map.GetValueNode(u"PlayedTime"))
			m_playedTime = impl::parseFloat(playedTime->GetValue());
		else
		{
			Log::Warning(nullptr, "The save state's game time has no \"PlayedTime\"; the played time starts at 0.");
			m_playedTime = 0.0f;
		}
		const yaml::ValueNode* savedTime = map.GetValueNode(u"SavedTime");
		if (const std::optional<std::int64_t> seconds = savedTime ? readSavedSeconds(savedTime->GetValue()) : std::nullopt)
			m_savedTime = *seconds * sys::TicksPerSecond;
		else
			m_savedTime.reset();
	}

	void GameTimeSystem::Save(yaml::MapNode& map) const
	{
		map.AddValue(u"PlayedTime", m_playedTime);
		// Whole seconds, truncated toward zero.
		map.AddValue(u"SavedTime", static_cast<std::uint64_t>(sys::getSystemTime() / sys::TicksPerSecond));
	}

	void GameTimeSystem::SetSpeedIncreaseFactor(float factor)
	{
		m_pEngine->SetSpeedIncrease(factor);
	}
}
