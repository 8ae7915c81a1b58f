#pragma once
// A prefab: the asset that entities are made from. It holds one prefab
// component per registered prefab component type (at the type's id), its
// parent prefab, the flags that steer abstract and final use, spawning and
// the build, and the passes over its components. Its name, UID and sub-type
// are those of the asset; prefab files build on it.

#include "engine/Asset2/Asset.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/SharedPtr.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>

namespace vl::core
{
	enum class ClassUsage : std::uint8_t;
	class SpecificType;
}

namespace vl::asset2
{
	class AssetDeclaration;
}

namespace vl::ecs
{
	class BasePrefabComponent;
	class Entity;
	struct PrefabEntityCreateParams;
	struct PrefabEntityCreateDirectParams;

	class Prefab final : public asset2::Asset<Prefab>
	{
	public:
		static constexpr std::uint16_t NO_SUBTYPE = 0xFFFF;
		using Components = sys::Vector<sys::Pointer<BasePrefabComponent>, std::uint8_t>;

		Prefab() noexcept;
		~Prefab() override;

		static asset2::AssetDeclaration GenerateDeclaration();
		// Prefabs name sub-types of entity references.
		static std::uint8_t GetOwnerType() noexcept;
		core::SpecificType GetFullOwnerType() const;

		Prefab* GetParent() const noexcept { return m_pParent.Get(); }
		void SetParent(Prefab* parent) noexcept;

		// The slot of a prefab component type; the list grows to reach it.
		void SetComponent(std::uint8_t type, sys::Pointer<BasePrefabComponent> component);
		void SetComponents(Components&& components) noexcept;
		BasePrefabComponent& GetComponent(std::uint8_t type) const noexcept { return *m_vComponents[type]; }
		// Null when the prefab has no component of the type.
		BasePrefabComponent* TryGetComponent(std::uint8_t type) const noexcept
		{
			return type < m_vComponents.Size() ? m_vComponents[type].Get() : nullptr;
		}
		sys::ArrayView<const sys::Pointer<BasePrefabComponent>, std::uint8_t> GetComponents() const noexcept { return m_vComponents; }
		std::uint8_t GetNumComponents() const noexcept { return m_vComponents.Size(); }

		void Init(Entity& entity) const;
		void Apply(Entity& entity) const;
		void OnCreate(const PrefabEntityCreateParams& params) const;
		void OnCreateDirect(Entity& entity, PrefabEntityCreateDirectParams& params) const;
		unsigned int CountComposites() const;
		// The dynamic spawns and what the components spawn (the prefab's own
		// entity included).
		unsigned int CountSpawnedEntities() const;

		core::ClassUsage GetUsage() const noexcept { return m_usage; }
		core::ClassUsage GetActiveUsage() const;
		bool IsAbstract() const;
		bool IsAbstractSelf() const noexcept;
		bool IsFinal() const noexcept;
		// Usage becomes Final; the components are not told.
		void MarkFinal() noexcept;
		// Stores the usage and tells every component.
		void SetUsage(core::ClassUsage usage);
		bool IsSpawnable() const noexcept { return !m_nonSpawnable; }
		void SetNonSpawnable(bool nonSpawnable) noexcept { m_nonSpawnable = nonSpawnable; }
		bool HasQuickAccess() const noexcept { return m_quickAccess; }
		std::uint8_t GetNumDynamicSpawns() const noexcept { return m_numDynamicSpawns; }
		void SetNumDynamicSpawns(std::uint8_t count) noexcept { m_numDynamicSpawns = count; }

		// True when `prefab` is this prefab or derives from it.
		bool IsBaseOf(const Prefab& prefab) const noexcept;
		// True when the UID is this prefab's or one of its ancestors'.
		bool IsBaseOf(std::uint64_t uid) const noexcept;

		bool RemoveInstancesIfExcluded() const noexcept { return m_removeInstancesIfExcluded; }
		void SetRemoveInstancesIfExcluded(bool remove) noexcept { m_removeInstancesIfExcluded = remove; }

	private:
		sys::SharedPtr<Prefab> GetParentShared() const { return m_pParent; }
		void SetParentShared(sys::SharedPtr<Prefab> parent);
		void ParentChanged(const sys::SharedPtr<Prefab>&) noexcept {}
		void UsageChanged();
		bool IsAbstractThroughComponents() const;

		sys::SharedPtr<Prefab> m_pParent;
		bool m_quickAccess = false;
		core::ClassUsage m_usage;
		bool m_nonSpawnable = false;
		bool m_removeInstancesIfExcluded = false;
		std::uint8_t m_numDynamicSpawns = 0;
		Components m_vComponents;
	};
}
