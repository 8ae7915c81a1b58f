#include "engine/Entity/Package.h"

#include "engine/Entity/Data/DataRegistry.h"
#include "engine/Entity/Runtime/EntityReference.h"
#include "engine/Entity/Runtime/ParentData.h"

namespace vl::ecs
{
	void Package::OnRegisterTypes(const core::BaseContext&)
	{
		if (!DataRegistry::GetDeclaration(ParentData::GetStaticDeclaration().GetName()))
			ParentData::Register(u"Engine\\Entity");
		EntityReference::RegisterObjectType();
	}
}
