#pragma once
// The static registry of data types: position i holds the declaration, the
// pool creator of the type whose id is i; types with a data system add a
// system creator as well (in registration order, not indexed by type).

#include "engine/Core/MultiFactory.h"
#include "engine/Core/Signal.h"
#include "engine/Entity/Data/DataDeclaration.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <functional>
#include <utility>

namespace vl::game
{
	class SceneContext;
}

namespace vl::ecs
{
	class BaseDataPool;
	class BaseDataSystem;
	class DataPoolGroup;

	class DataRegistry
	{
	public:
		using SpawnEntry = std::pair<std::uint8_t, std::reference_wrapper<const DataDeclaration::Entry>>;
		using PoolFactory = core::MultiFactory<BaseDataPool, std::uint8_t>;
		using SystemFactory = core::MultiFactory<BaseDataSystem, std::uint8_t, const game::SceneContext&>;

		static std::uint8_t GetDataID(sys::WStringView name) noexcept;
		static const DataDeclaration& GetDeclaration(std::uint8_t type) noexcept { return *m_vDeclarations[type]; }
		static const DataDeclaration* GetDeclaration(sys::WStringView name) noexcept;
		static sys::WStringView GetName(std::uint8_t type) noexcept { return m_vDeclarations[type]->GetName(); }
		static std::uint8_t GetNumData() noexcept { return m_vDeclarations.Size(); }
		static sys::ArrayView<const DataDeclaration* const, std::uint8_t> GetRegisteredData() noexcept { return m_vDeclarations; }
		static sys::ArrayView<const SpawnEntry, std::uint8_t> GetSpawnAttributes() noexcept { return s_vSpawn; }

		// The group's previous pools are replaced by one new pool per type.
		static void FillDataPool(DataPoolGroup& group);
		static sys::Vector<sys::Pointer<BaseDataSystem>, std::uint8_t> CreateSystems(const game::SceneContext& context);

		static inline core::Signal<> onSpawnDataRegistered;

	private:
		template <class T>
		friend class Data;

		// Refuses a type whose id is not the next position (registered twice,
		// or its id taken before an earlier type registered): every pool
		// looked up by id would be another type's.
		static void CheckNextType(sys::WStringView name, std::uint8_t type);
		static void AddPoolCreator(PoolFactory::Creator creator) { m_poolFactory.Add(creator); }
		static void AddSystemCreator(SystemFactory::Creator creator) { m_systemFactory.Add(creator); }
		static void OnRegisterDeclaration(const DataDeclaration& declaration);

		static sys::Vector<const DataDeclaration*, std::uint8_t> m_vDeclarations;
		static PoolFactory m_poolFactory;
		static SystemFactory m_systemFactory;
		static sys::Vector<SpawnEntry, std::uint8_t> s_vSpawn;
	};
}
