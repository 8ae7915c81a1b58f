#pragma once
// The part of an asset that carries a script class: it owns the class,
// makes a fresh one when the asset is prepared for loading and deletes it
// when the asset is unloaded. InstanceAssetComposite<T> fixes the owner type
// that asset type T gives its classes.

#include "engine/Event/Model/Instance.h"
#include "sdk/System/Pointer.h"

#include <cstdint>

namespace vl::asset2
{
	class BaseAsset;
}

namespace vl::event
{
	class BaseInstanceAssetComposite
	{
	public:
		BaseInstanceAssetComposite(const BaseInstanceAssetComposite&) = delete;
		BaseInstanceAssetComposite& operator=(const BaseInstanceAssetComposite&) = delete;

		// The caller knows that the class exists.
		Instance& GetInstance() noexcept { return *m_pInstance; }
		const Instance& GetInstance() const noexcept { return *m_pInstance; }
		Instance* TryGetInstance() noexcept { return m_pInstance.Get(); }
		const Instance* TryGetInstance() const noexcept { return m_pInstance.Get(); }
		void UnloadInstance() noexcept { m_pInstance = nullptr; }

	protected:
		BaseInstanceAssetComposite() noexcept = default;
		~BaseInstanceAssetComposite() = default;

		// A new, empty class with the owner type {ownerType, the asset's sub-type}; the one held before is deleted.
		Instance& SetupInstance(asset2::BaseAsset& asset, std::uint8_t ownerType);
		bool HasInstanceBase() const noexcept { return m_pInstance && m_pInstance->HasBase(); }
		bool IsBaseOf(const Instance* instance) const noexcept { return m_pInstance && instance && m_pInstance->IsBaseOf(*instance); }
		// Without a class nothing happens.
		void SetInstanceBase(Instance* base)
		{
			if (m_pInstance)
				m_pInstance->SetBase(base);
		}

	private:
		sys::Pointer<Instance> m_pInstance;
	};

	template <class T>
	class InstanceAssetComposite : public BaseInstanceAssetComposite
	{
	public:
		Instance& SetupInstance(T& asset)
		{
			static const std::uint8_t s_ownerType = T::GetOwnerType();
			return BaseInstanceAssetComposite::SetupInstance(asset, s_ownerType);
		}
		bool IsBaseOf(const T& other) const noexcept { return BaseInstanceAssetComposite::IsBaseOf(other.TryGetInstance()); }

	protected:
		InstanceAssetComposite() noexcept = default;
		~InstanceAssetComposite() = default;
	};
}
