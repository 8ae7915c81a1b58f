#pragma once
// The entity area's package. Component, data and system registrations and the
// entity script bindings join it with the entity area; until then its passes
// register nothing.

#include "engine/Entity/Context.h"
#include "engine/Core/BasePackage.h"

namespace vl::ecs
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
