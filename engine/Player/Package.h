#pragma once
// The player area's package: owns the player registry, where every area and
// plug-in registers its player systems, and registers the player game system
// and the bug reporter player system (under "Engine\Player"). The player
// runtime, the main state of the player program and the script functions
// reach the registry through the context.

#include "engine/Core/BasePackage.h"
#include "engine/Player/Context.h"
#include "engine/Player/PlayerRegistry.h"

namespace vl::player
{
	class Package : public core::BasePackage
	{
	public:
		Package() noexcept = default;

		Context& GetContext() noexcept { return m_context; }

		void OnRegisterTypes(const core::BaseContext&) override {}
		void OnRegisterEvents() override {}
		void OnAddExtentions(const core::BaseContext& context) override;

	private:
		PlayerRegistry m_registry;
		Context m_context{&m_registry};
	};
}
