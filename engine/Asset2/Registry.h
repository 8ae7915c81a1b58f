#pragma once
// The registry of asset types. For each asset type id it keeps the type's
// declaration, its IO object and its default file extension; it maps file
// extensions to types, keeps the user-data and import-settings declarations of
// each type, groups types into categories and runs the type-independent steps
// of creating, loading, saving and unloading an asset. Packages register
// their types in their asset pass (BasePackage::OnRegisterAssets2) during
// engine set-up; afterwards the registry is only read.

#include "engine/Asset2/Asset.h"
#include "engine/Asset2/AssetAccessor.h"
#include "engine/Asset2/AssetIO.h"
#include "engine/Asset2/Declaration.h"
#include "engine/Core/Delegate.h"
#include "engine/Core/ObjectRegistry.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/HashMap.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/SharedPtr.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace vl::asset2
{
	class Storage;

	class Registry
	{
	public:
		struct AssetEntry
		{
			sys::Pointer<BaseAssetIO> io;
			const AssetDeclaration* declaration = nullptr;
			// A view of the registry's own copy; empty for a type without extension.
			sys::WStringView defaultExtension;
		};

		// (the source data, the asset, its import settings or null) to the imported bytes.
		using Importer = core::Delegate<std::string, sys::StringView, const BaseAsset&, const BaseImporterData*>;
		using DirtyDelegate = core::Delegate<void, const BaseAsset&>;
		using LoadDelegate = core::Delegate<sys::SharedPtr<BaseAsset>, std::uint8_t>;
		using Extensions = sys::ArrayView<const sys::WStringLiteral, std::uint8_t>;
		using EntryMap = std::unordered_map<std::uint8_t, AssetEntry>;
		using CategoryMap = sys::HashMap<std::u16string, sys::Vector<std::uint8_t, std::uint64_t>>;
		using UserDataList = sys::ArrayView<const UserDataDeclaration* const, std::uint8_t>;

		explicit Registry(Storage& storage) noexcept : m_storage(storage) {}
		Registry(const Registry&) = delete;
		Registry& operator=(const Registry&) = delete;
		~Registry();

		// Registers asset class T with its IO class, made from `args`.
		template <class T, class IO, class... Args>
		void RegisterAsset(sys::WStringView category, Extensions extensions, Args&&... args)
		{
			const std::uint8_t type = T::GetStaticType();
			// The registry and the object registry keep objects made by the
			// type's code (a plug-in's) until they are destroyed.
			KeepCodeLoaded(reinterpret_cast<const void*>(&T::GenerateDeclaration));
			const AssetDeclaration& declaration = T::GetStaticDeclaration();
			// The object registry keeps the first accessor of a kind; it is
			// pointed at this registry's storage either way.
			core::ObjectRegistry::RegisterType<T>(declaration.GetName(), true, {},
				sys::Pointer<core::ObjectAccessorBase>(new AssetAccessor<T>(&m_storage)));
			BindAccessor(type, &AssetAccessor<T>::Rebind);
			for (const sys::WStringLiteral& extension : extensions)
				RegisterExtensionImpl(extension.View(), type);
			sys::Pointer<BaseAssetIO> io(new IO(std::forward<Args>(args)...));
			io->SetDirtyDelegate(core::Delegate<void, const BaseAsset&>::Bind<&Registry::ForwardDirty>(this));
			StoreEntry(type, declaration, std::move(io), extensions);
			if (extensions.Size() > 0)
				AddToCategory(category, type);
			using D = typename IO::ImporterDataType;
			if constexpr (!std::is_void_v<D>)
				m_vImporterData.EmplaceBack(ImporterDataEntry{type, &D::GetStaticDeclaration()});
		}

		// Converts sources of the extension (any letter case) on load, through
		// the cache under the intermediate folder; the first registration wins.
		void RegisterImporter(sys::WStringView extension, Importer importer, std::uint8_t version, bool platformSpecific);

		void SetDirtyDelegate(DirtyDelegate dirty) noexcept { m_dirty = dirty; }

		const EntryMap& GetRegisteredAssets() const noexcept { return m_mEntries; }
		const CategoryMap& GetTypesByCategory() const noexcept { return m_mCategories; }
		bool IsAssetType(std::uint8_t type) const noexcept { return m_mEntries.contains(type); }
		// These raise the standard out-of-range error for an unregistered type.
		const AssetDeclaration& GetDeclaration(std::uint8_t type) const { return *m_mEntries.at(type).declaration; }
		sys::WStringView GetDefaultExtention(std::uint8_t type) const { return m_mEntries.at(type).defaultExtension; }
		const BaseAssetIO& GetIOForAsset(const BaseAsset& asset) const { return GetIO(asset.GetDynamicType()); }
		// Exact (case-sensitive); NO_ASSET_TYPE when not registered.
		std::uint8_t GetTypeForExtention(sys::WStringView extension) const noexcept;
		const ImporterDataDeclaration* GetImporterData(std::uint8_t type) const noexcept;
		UserDataList GetUserData(std::uint8_t type) const noexcept;

		void CreateUserData(BaseAsset& asset) const;
		void InitializeAsset(BaseAsset& asset) const;
		AssetLoadData PrepareLoadAsset(BaseAsset& asset, const BaseImporterData* importerData) const;
		// The source path is relative to the block's folder, which the block
		// reader makes the working directory.
		bool LoadAsset(const AssetLoadData& load, sys::StringView data) const;
		std::optional<sys::StringView> SaveAsset(const BaseAsset& asset) const;
		void NotifyAssetUnloaded(BaseAsset& asset) const;
		void NotifyBlockLoaded(sys::WStringView block) const;
		LoadDelegate MakeLoadDelegate() const noexcept;

	private:
		friend void impl::registerUserData(Registry&, std::uint8_t, UserDataDeclaration&);

		struct UserDataEntry
		{
			std::uint8_t type;
			sys::Vector<const UserDataDeclaration*, std::uint8_t> declarations;
		};
		struct ImporterDataEntry
		{
			std::uint8_t type;
			const ImporterDataDeclaration* declaration;
		};
		struct ImporterEntry
		{
			Importer importer;
			std::uint8_t version;
			bool platformSpecific;
		};
		// (accessor, storage it must point at now or null for any, new storage)
		using RebindAccessor = void (*)(core::ObjectAccessorBase&, const Storage*, Storage*);

		BaseAssetIO& GetIO(std::uint8_t type) const { return *m_mEntries.at(type).io; }
		static void KeepCodeLoaded(const void* address);
		void BindAccessor(std::uint8_t type, RebindAccessor rebind);
		void StoreEntry(std::uint8_t type, const AssetDeclaration& declaration, sys::Pointer<BaseAssetIO> io, Extensions extensions);
		void RegisterExtensionImpl(sys::WStringView extension, std::uint8_t type);
		void AddToCategory(sys::WStringView category, std::uint8_t type);
		void ForwardDirty(const BaseAsset& asset) const { m_dirty.CallSafe(asset); }
		std::string LoadThroughImporter(const ImporterEntry& importer, BaseAsset& asset, const BaseImporterData* importerData,
			sys::StringView data, sys::WStringView sourcePath) const;

		DirtyDelegate m_dirty;
		Storage& m_storage;
		EntryMap m_mEntries;
		// Own copies of the keys: a plug-in's literals vanish with its library.
		sys::HashMap<std::u16string, std::uint8_t> m_mExtensions;
		sys::Vector<UserDataEntry, std::uint8_t> m_vUserData;
		sys::Vector<ImporterDataEntry, std::uint8_t> m_vImporterData;
		sys::HashMap<std::u16string, ImporterEntry> m_mImporters;
		CategoryMap m_mCategories;
		// The accessors this registry pointed at its storage, with their
		// rebinding step: they are unbound when the registry goes.
		sys::Vector<std::pair<std::uint8_t, RebindAccessor>, std::uint32_t> m_vAccessors;
	};
}
