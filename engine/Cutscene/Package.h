#pragma once
// The cutscene area's package: owns the cutscene node registry and registers
// the built-in node kinds with the script events. The cutscene scene system
// and the script bindings join it with the cutscene area.

#include "engine/Core/BasePackage.h"
#include "engine/Cutscene/Context.h"
#include "engine/Cutscene/Registry.h"

namespace vl::cutscene
{
	class Package : public core::BasePackage
	{
	public:
		Package() noexcept = default;

		Context& GetContext() noexcept { return m_context; }
		Registry& GetRegistry() noexcept { return m_registry; }

		void OnRegisterTypes(const core::BaseContext&) override {}
		// Ends with the built-in node kinds under "Base".
		void OnRegisterEvents() override;
		void OnAddExtentions(const core::BaseContext&) override {}

	private:
		Registry m_registry;
		Context m_context{m_registry};
	};
}
