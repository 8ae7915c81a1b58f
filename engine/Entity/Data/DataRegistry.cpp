#include "engine/Entity/Data/DataRegistry.h"

#include "engine/Entity/Data/DataPool.h"
#include "engine/Entity/Data/DataPoolGroup.h"
#include "engine/Entity/Data/DataSystem.h"
#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"

namespace vl::ecs
{
	sys::Vector<const DataDeclaration*, std::uint8_t> DataRegistry::m_vDeclarations;
	DataRegistry::PoolFactory DataRegistry::m_poolFactory;
	DataRegistry::SystemFactory DataRegistry::m_systemFactory;
	sys::Vector<DataRegistry::SpawnEntry, std::uint8_t> DataRegistry::s_vSpawn;

	std::uint8_t DataRegistry::GetDataID(sys::WStringView name) noexcept
	{
		for (std::uint8_t type = 0; type < m_vDeclarations.Size(); ++type)
			if (m_vDeclarations[type]->GetName() == name)
				return type;
		return BaseData::INVALID_TYPE;
	}

	const DataDeclaration* DataRegistry::GetDeclaration(sys::WStringView name) noexcept
	{
		const std::uint8_t type = GetDataID(name);
		return type == BaseData::INVALID_TYPE ? nullptr : m_vDeclarations[type];
	}

	void DataRegistry::FillDataPool(DataPoolGroup& group)
	{
		group.SetPools(m_poolFactory.CreateAll());
	}

	sys::Vector<sys::Pointer<BaseDataSystem>, std::uint8_t> DataRegistry::CreateSystems(const game::SceneContext& context)
	{
		return m_systemFactory.CreateAll(context);
	}

	void DataRegistry::CheckNextType(sys::WStringView name, std::uint8_t type)
	{
		if (type == BaseData::INVALID_TYPE || type != m_poolFactory.GetSize())
			throw VLRuntimeError(sys::format(
				"Cannot register data type '{}': its type id {} is not the next free position {} (registered twice, or its id was taken before an earlier type registered).",
				name, type, m_poolFactory.GetSize()));
	}

	void DataRegistry::OnRegisterDeclaration(const DataDeclaration& declaration)
	{
		m_vDeclarations.PushBack(&declaration);
		const std::uint8_t type = static_cast<std::uint8_t>(m_vDeclarations.Size() - 1);
		const DataDeclaration::EntryView spawnEntries = declaration.GetSpawnEntries();
		for (const DataDeclaration::Entry& entry : spawnEntries)
			s_vSpawn.EmplaceBack(type, std::cref(entry));
		if (!spawnEntries.IsEmpty())
			onSpawnDataRegistered();
	}
}
