#pragma once
// The asset area's package: owns the asset registry and storage. Asset kinds,
// block handlers and the engine's asset block join it with the asset system;
// until then its passes register nothing.

#include "engine/Asset2/Context.h"
#include "engine/Asset2/Registry.h"
#include "engine/Asset2/Storage.h"
#include "engine/Core/BasePackage.h"

namespace vl::asset2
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
		Registry m_registry;
		Storage m_storage;
		Context m_context{m_registry, m_storage};
	};
}
