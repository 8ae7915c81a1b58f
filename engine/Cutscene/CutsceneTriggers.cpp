#include "engine/Cutscene/CutsceneTriggers.h"

#include "engine/Core/Object.h"
#include "engine/Cutscene/CutsceneRuntime.h"

namespace vl::event
{
	template <>
	std::uint8_t TriggerBase<cutscene::CutsceneRuntime>::GetOwnerType() noexcept
	{
		return core::ObjectHelper<cutscene::CutsceneRuntime>::GetStaticType();
	}
}

namespace vl::cutscene::impl
{
	std::uint8_t CutsceneInitTrigger::GetTriggerType() noexcept
	{
		static const std::uint8_t type = GenerateTriggerType();
		return type;
	}

	std::uint8_t CutsceneStartTrigger::GetTriggerType() noexcept
	{
		static const std::uint8_t type = GenerateTriggerType();
		return type;
	}
}
