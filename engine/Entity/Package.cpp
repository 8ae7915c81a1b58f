#include "engine/Entity/Package.h"

#include "engine/Entity/Data/CompositeData.h"
#include "engine/Entity/Data/CompositeReference.h"
#include "engine/Entity/Data/DataRegistry.h"
#include "engine/Entity/Runtime/EntityDiff.h"
#include "engine/Entity/Runtime/EntityReference.h"
#include "engine/Entity/Runtime/ParentData.h"

namespace vl::ecs
{
	Package::Package() noexcept
	{
		EntityDiff::SetRegistry(&m_compositeRegistry);
	}

	// A diff must not reach a registry that is gone.
	Package::~Package()
	{
		if (EntityDiff::GetRegistry() == &m_compositeRegistry)
			EntityDiff::SetRegistry(nullptr);
	}

	void Package::OnRegisterTypes(const core::BaseContext&)
	{
		if (!DataRegistry::GetDeclaration(u"Parent"))
			ParentData::Register(u"Engine\\Entity");
		if (!DataRegistry::GetDeclaration(u"Composites"))
			CompositeData::RegisterWithSystem<CompositeDataSystem>(u"Engine\\Entity");
		EntityReference::RegisterObjectType();
		CompositeReference::RegisterObjectType();
	}
}
