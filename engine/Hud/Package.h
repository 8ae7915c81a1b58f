#pragma once
// The HUD area's package. It keeps the script context that its widget scripts
// are bound with; widgets, the HUD system and its render pass join it with
// the HUD area, and until then its passes register nothing.

#include "engine/Core/BasePackage.h"
#include "engine/Hud/Context.h"

namespace vl::event
{
	struct Context;
}

namespace vl::hud
{
	class Package : public core::BasePackage
	{
	public:
		explicit Package(event::Context& events) noexcept : m_events(events) {}

		Context& GetContext() noexcept { return m_context; }

		void OnRegisterTypes(const core::BaseContext&) override {}
		void OnRegisterEvents() override {}
		void OnAddExtentions(const core::BaseContext&) override {}

	private:
		event::Context& m_events;
		Context m_context;
	};
}
