#pragma once
// The player area's package: owns the player registry, where every area and
// plug-in registers its player systems. The player game system and the
// player script functions join it with the player runtime; until then its
// passes register nothing.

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
		void OnAddExtentions(const core::BaseContext&) override {}

	private:
		PlayerRegistry m_registry;
		Context m_context{&m_registry};
	};
}
