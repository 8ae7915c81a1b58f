#pragma once
// The behaviour-tree area's package. It keeps the asset reader and the script
// context that its trees and node assets are built with; trees, nodes and their
// script bindings join it with the behaviour-tree area, and until then its
// passes register nothing.

#include "engine/AI/Context.h"
#include "engine/Core/BasePackage.h"

namespace vl::asset2
{
	class IO;
}
namespace vl::event
{
	struct Context;
}

namespace vl::ai
{
	class Package : public core::BasePackage
	{
	public:
		Package(asset2::IO& assets, event::Context& events) noexcept : m_assets(assets), m_events(events) {}

		Context& GetContext() noexcept { return m_context; }

		void OnRegisterTypes(const core::BaseContext&) override {}
		void OnRegisterEvents() override {}
		void OnAddExtentions(const core::BaseContext&) override {}

	private:
		asset2::IO& m_assets;
		event::Context& m_events;
		Context m_context;
	};
}
