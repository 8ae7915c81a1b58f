#pragma once
// A prefab: the template that entities are made from. Here it holds what the
// entity runtime asks of it: its name and sub-type, its parent prefab, one
// prefab component per registered prefab component type (at the type's id),
// its usage and build exclusion, and the passes over its components. Prefab
// files and assets build on it.

#include "sdk/System/Pointer.h"
#include "sdk/System/SharedPtr.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <string>

namespace vl::core
{
	enum class ClassUsage : std::uint8_t;
}

namespace vl::ecs
{
	class BasePrefabComponent;
	class Entity;
	struct PrefabEntityCreateParams;
	struct PrefabEntityCreateDirectParams;

	class Prefab
	{
	public:
		static constexpr std::uint16_t NO_SUBTYPE = 0xFFFF;

		Prefab(std::u16string name, std::uint16_t subType, Prefab* parent = nullptr);
		Prefab(const Prefab&) = delete;
		Prefab& operator=(const Prefab&) = delete;
		~Prefab();

		sys::WStringView GetName() const noexcept { return m_name; }
		std::uint16_t GetSubType() const noexcept { return m_subType; }
		Prefab* GetParent() const noexcept { return m_pParent.Get(); }
		std::uint32_t GetRefCount() const noexcept { return m_refCount; }

		// The slot of a prefab component type; the list grows to reach it.
		void SetComponent(std::uint8_t type, sys::Pointer<BasePrefabComponent> component);
		BasePrefabComponent& GetComponent(std::uint8_t type) const noexcept { return *m_vComponents[type]; }
		// Null when the prefab has no component of the type.
		BasePrefabComponent* TryGetComponent(std::uint8_t type) const noexcept
		{
			return type < m_vComponents.Size() ? m_vComponents[type].Get() : nullptr;
		}
		std::uint8_t GetNumComponents() const noexcept { return m_vComponents.Size(); }

		void Init(Entity& entity) const;
		void Apply(Entity& entity) const;
		void OnCreate(const PrefabEntityCreateParams& params) const;
		void OnCreateDirect(Entity& entity, PrefabEntityCreateDirectParams& params) const;
		unsigned int CountComposites() const;
		// The prefab's own entity and what its components spawn.
		unsigned int CountSpawnedEntities() const;
		bool IsAbstract() const;
		core::ClassUsage GetUsage() const noexcept { return m_usage; }
		// Tells every component of the new usage.
		void UsageChanged(core::ClassUsage usage);
		// True when `prefab` is this prefab or derives from it.
		bool IsBaseOf(const Prefab& prefab) const noexcept;

		bool ExcludeFromBuild() const noexcept { return m_excludeFromBuild; }
		bool RemoveInstancesIfExcluded() const noexcept { return m_removeInstancesIfExcluded; }
		void SetExcludeFromBuild(bool exclude, bool removeInstances) noexcept
		{
			m_excludeFromBuild = exclude;
			m_removeInstancesIfExcluded = removeInstances;
		}

	private:
		template <class>
		friend struct sys::RefCounter;

		std::uint32_t m_refCount = 0;
		std::u16string m_name;
		std::uint16_t m_subType;
		sys::SharedPtr<Prefab> m_pParent;
		sys::Vector<sys::Pointer<BasePrefabComponent>, std::uint8_t> m_vComponents;
		core::ClassUsage m_usage;
		bool m_excludeFromBuild = false;
		bool m_removeInstancesIfExcluded = false;
	};
}
