#include "engine/Event/Integration/EventCompositeUnits.h"

namespace vl::event
{
	namespace
	{
		CompositeUnitAccessor s_compositeUnitAccessor = nullptr;
	}

	void setCompositeUnitAccessor(CompositeUnitAccessor accessor) noexcept { s_compositeUnitAccessor = accessor; }

	const BaseIntegrationUnit* getCompositeIntegrationUnit(const ecs::BaseComposite& composite) noexcept
	{
		return s_compositeUnitAccessor ? s_compositeUnitAccessor(composite) : nullptr;
	}
}
