#include "engine/Entity/Package.h"

#include "engine/Entity/Data/CompositeData.h"
#include "engine/Entity/Data/CompositeReference.h"
#include "engine/Entity/Data/DataRegistry.h"
#include "engine/Entity/Runtime/EntityDiff.h"
#include "engine/Entity/Runtime/EntityReference.h"
#include "engine/Entity/Runtime/ParentData.h"
#include "engine/Entity/Runtime/World.h"
#include "engine/Event/Model/Variable.h"

namespace vl::ecs
{
	Package::Package() noexcept
	{
		EntityDiff::SetRegistry(&m_compositeRegistry);
		impl::setCompositeRegistry(&m_context.compositeRegistry);
	}

	// A diff must not reach a registry that is gone.
	Package::~Package()
	{
		if (EntityDiff::GetRegistry() == &m_compositeRegistry)
			EntityDiff::SetRegistry(nullptr);
		if (impl::getCompositeRegistry() == &m_context.compositeRegistry)
			impl::setCompositeRegistry(nullptr);
	}

	void Package::OnRegisterTypes(const core::BaseContext&)
	{
		if (!DataRegistry::GetDeclaration(u"Parent"))
			ParentData::Register(u"Engine\\Entity");
		if (!DataRegistry::GetDeclaration(u"Composites"))
			CompositeData::RegisterWithSystem<CompositeDataSystem>(u"Engine\\Entity");
		EntityReference::RegisterObjectType();
		CompositeReference::RegisterObjectType();
		// Script variables holding an entity reference are always volatile.
		event::setEntityReferenceObjectType(core::ObjectHelper<EntityReference>::GetStaticType());
	}
}
