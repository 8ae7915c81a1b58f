#pragma once
// The localization area's package. String tables, markups and the
// localization systems join it with the localization area; until then its
// passes register nothing.

#include "engine/Localization/Context.h"
#include "engine/Core/BasePackage.h"

namespace vl::localization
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
