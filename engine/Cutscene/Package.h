#pragma once
// The cutscene area's package. The cutscene node registry, the cutscene scene
// system and the script bindings join it with the cutscene area; until then
// its passes register nothing.

#include "engine/Cutscene/Context.h"
#include "engine/Core/BasePackage.h"

namespace vl::cutscene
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
		Context m_context;
	};
}
