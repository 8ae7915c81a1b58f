#pragma once
// The asset area's package: owns the asset registry, the storage and the
// reader and writer, made in that order (the registry holds the storage by
// reference; the storage creates placeholders through the registry's load
// delegate), publishes them as the asset context and registers the asset
// extensions of the engine, the game, scenes and plug-ins.

#include "engine/Asset2/Context.h"
#include "engine/Asset2/IO.h"
#include "engine/Asset2/Registry.h"
#include "engine/Asset2/Storage.h"
#include "engine/Core/BasePackage.h"

namespace vl::asset2
{
	class Package : public core::BasePackage
	{
	public:
		// Changed asset data that the registry reports is announced as dirty Data.
		Package() noexcept { m_registry.SetDirtyDelegate(core::bind<&IO::NotifyDirtyData>(&m_io)); }

		Context& GetContext() noexcept { return m_context; }

		void OnRegisterTypes(const core::BaseContext&) override {}
		void OnRegisterEvents() override {}
		void OnAddExtentions(const core::BaseContext& context) override;

	private:
		Registry m_registry{m_storage};
		Storage m_storage{m_registry.MakeLoadDelegate()};
		IO m_io{m_registry, m_storage};
		Context m_context{&m_registry, &m_storage, &m_io};
	};
}
