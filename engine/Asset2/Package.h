#pragma once
// The asset area's package: owns the asset registry and the storage, made in
// that order (the registry holds the storage by reference; the storage creates
// placeholders through the registry's load delegate).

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
		Registry m_registry{m_storage};
		Storage m_storage{m_registry.MakeLoadDelegate()};
		Context m_context{m_registry, m_storage};
	};
}
