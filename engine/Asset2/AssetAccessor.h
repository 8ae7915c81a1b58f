#pragma once
// The object accessor of asset class T: assets are keyed by their UID text,
// and a key resolves through the storage (a placeholder for a UID that has no
// asset yet). The object registry owns it and outlives every engine, so the
// registry that installed it points it at its storage and unbinds it when it
// goes; an unbound accessor resolves nothing.

#include "engine/Asset2/Asset.h"
#include "engine/Core/ObjectAccessor.h"
#include "sdk/System/SharedPtr.h"

#include <string>

namespace vl::asset2
{
	class Storage;

	namespace impl
	{
		BaseAsset* aquireFromStorage(Storage& storage, sys::WStringView key, std::uint8_t type);
	}

	template <class T>
	class AssetAccessor final : public core::ObjectAccessor<std::u16string, T, AssetAccessor<T>>
	{
	public:
		explicit AssetAccessor(Storage* storage) noexcept : m_pStorage(storage) {}

		static void Rebind(core::ObjectAccessorBase& accessor, const Storage* from, Storage* to) noexcept
		{
			auto* own = dynamic_cast<AssetAccessor*>(&accessor);
			if (own && (!from || own->m_pStorage == from))
				own->m_pStorage = to;
		}

	protected:
		std::u16string OnGetKey(const T& asset) const override { return impl::keyFromAsset(asset); }
		T* OnGetObject(sys::WStringView key, const core::VariableParseContext&) const override
		{
			if (!m_pStorage)
				return nullptr;
			return static_cast<T*>(impl::aquireFromStorage(*m_pStorage, key, T::GetStaticType()));
		}
		std::u16string OnDisplayStringFromObject(const T& asset) const override { return impl::displayStringFromAsset(asset); }

	private:
		Storage* m_pStorage;
	};
}
