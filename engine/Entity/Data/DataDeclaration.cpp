#include "engine/Entity/Data/DataDeclaration.h"

#include "engine/Entity/Data/DataRegistry.h"
#include "engine/Entity/Runtime/Entity.h"

namespace vl::ecs
{
	const DataDeclaration& BaseData::GetDeclaration() const
	{
		return DataRegistry::GetDeclaration(m_type);
	}

	const DataDeclaration& BaseData::GetDeclaration(std::uint8_t type)
	{
		return DataRegistry::GetDeclaration(type);
	}

	std::uint8_t DataDeclaration::GetID() const
	{
		return DataRegistry::GetDataID(GetName());
	}

	BaseData& DataDeclaration::Get(Entity& entity) const
	{
		return entity.GetData(GetID());
	}

	const BaseData& DataDeclaration::Get(const Entity& entity) const
	{
		return entity.GetData(GetID());
	}

	BaseData* DataDeclaration::TryGet(Entity& entity) const
	{
		return &entity.GetData(GetID());
	}

	const BaseData* DataDeclaration::TryGet(const Entity& entity) const
	{
		return &entity.GetData(GetID());
	}
}
