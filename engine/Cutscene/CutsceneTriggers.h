#pragma once
// The two triggers of a running cutscene's script object. Their owner kind
// is the running cutscene, so their type indices count apart from the static
// and entity triggers.

#include "engine/Event/Integration/Trigger.h"

#include <cstdint>

namespace vl::cutscene
{
	class CutsceneRuntime;
}

namespace vl::event
{
	// The object type of running cutscenes.
	template <>
	std::uint8_t TriggerBase<cutscene::CutsceneRuntime>::GetOwnerType() noexcept;
}

namespace vl::cutscene::impl
{
	class CutsceneInitTrigger : public event::TriggerBase<CutsceneRuntime>
	{
	public:
		using Base = event::TriggerBase<CutsceneRuntime>;
		// Assigned on first use from the cutscene triggers' counter.
		static std::uint8_t GetTriggerType() noexcept;
	};

	class CutsceneStartTrigger : public event::TriggerBase<CutsceneRuntime>
	{
	public:
		using Base = event::TriggerBase<CutsceneRuntime>;
		static std::uint8_t GetTriggerType() noexcept;
	};
}
