#pragma once
// How the script area reaches the script unit of a composite: composites of
// script classes install the accessor when their type registers; until
// then (and for composites without script) a composite has no unit.

namespace vl::ecs
{
	class BaseComposite;
}

namespace vl::event
{
	class BaseIntegrationUnit;

	using CompositeUnitAccessor = const BaseIntegrationUnit* (*)(const ecs::BaseComposite& composite);

	void setCompositeUnitAccessor(CompositeUnitAccessor accessor) noexcept;
	// Null for a composite without a script unit.
	const BaseIntegrationUnit* getCompositeIntegrationUnit(const ecs::BaseComposite& composite) noexcept;
}
