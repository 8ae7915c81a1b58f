#include "engine/Asset2/Registry.h"

#include "engine/Asset2/Storage.h"
#include "engine/Core/TypeRegistry.h"
#include "platform/library/Library.h"
#include "sdk/File/FileIO.h"
#include "sdk/File/FileSystem.h"
#include "sdk/File/IntermediateDir.h"
#include "sdk/File/Path.h"
#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace vl::asset2
{
	namespace
	{
		std::u16string lowerAscii(sys::WStringView text)
		{
			std::u16string lower(text.Std());
			for (char16_t& ch : lower)
				if (ch >= u'A' && ch <= u'Z')
					ch = static_cast<char16_t>(ch - u'A' + u'a');
			return lower;
		}

		AssetTime fileTime(sys::WStringView path) { return AssetTime(AssetTimeDuration(file::getLastWriteTime(path))); }
	}

	Registry::~Registry()
	{
		// The object registry outlives this registry: its accessors must no
		// longer reach the storage.
		for (const auto& [type, rebind] : m_vAccessors)
			if (core::ObjectAccessorBase* accessor = core::ObjectRegistry::GetObjectAccessor(type))
				rebind(*accessor, &m_storage, nullptr);
	}

	void Registry::KeepCodeLoaded(const void* address)
	{
		// A plug-in's library must outlive its registered objects: it stays
		// loaded for the process (the object registry outlives every engine).
		platform::keepLibraryLoaded(address);
	}

	void Registry::BindAccessor(std::uint8_t type, RebindAccessor rebind)
	{
		core::ObjectAccessorBase* accessor = core::ObjectRegistry::GetObjectAccessor(type);
		if (!accessor)
			return;
		rebind(*accessor, nullptr, &m_storage);
		m_vAccessors.EmplaceBack(type, rebind);
	}

	void Registry::StoreEntry(std::uint8_t type, const AssetDeclaration& declaration, sys::Pointer<BaseAssetIO> io, Extensions extensions)
	{
		io->SetAquireDataDelegate(
			BaseAssetIO::AquireDelegate([storage = &m_storage](const BaseAsset& asset)
				{ return storage->GetCachedData(asset).value_or(sys::StringView()); }),
			BaseAssetIO::AquireDelegate([storage = &m_storage](const BaseAsset& asset)
				{ return storage->GetImportedData(asset).value_or(sys::StringView()); }));
		if (m_mEntries.contains(type))
			return;
		AssetEntry entry{std::move(io), &declaration, {}};
		if (extensions.Size() > 0)
		{
			const auto found = m_mExtensions.find(extensions[0].View());
			if (found != m_mExtensions.end())
				entry.defaultExtension = found->first;
		}
		m_mEntries.emplace(type, std::move(entry));
	}

	void Registry::RegisterExtensionImpl(sys::WStringView extension, std::uint8_t type)
	{
		if (m_mExtensions.find(extension) == m_mExtensions.end())
			m_mExtensions.emplace(extension.ToString(), type);
	}

	void Registry::AddToCategory(sys::WStringView category, std::uint8_t type)
	{
		auto found = m_mCategories.find(category);
		if (found == m_mCategories.end())
			found = m_mCategories.emplace(category.ToString(), sys::Vector<std::uint8_t, std::uint64_t>()).first;
		found->second.PushBack(type);
	}

	void Registry::RegisterImporter(sys::WStringView extension, Importer importer, std::uint8_t version, bool platformSpecific)
	{
		m_mImporters.try_emplace(lowerAscii(extension), ImporterEntry{importer, version, platformSpecific});
	}

	std::uint8_t Registry::GetTypeForExtention(sys::WStringView extension) const noexcept
	{
		const auto found = m_mExtensions.find(extension);
		return found != m_mExtensions.end() ? found->second : NO_ASSET_TYPE;
	}

	const ImporterDataDeclaration* Registry::GetImporterData(std::uint8_t type) const noexcept
	{
		for (const ImporterDataEntry& entry : m_vImporterData)
			if (entry.type == type)
				return entry.declaration;
		return nullptr;
	}

	Registry::UserDataList Registry::GetUserData(std::uint8_t type) const noexcept
	{
		for (const UserDataEntry& entry : m_vUserData)
			if (entry.type == type)
				return UserDataList(entry.declarations.Data(), entry.declarations.Size());
		return {};
	}

	void Registry::CreateUserData(BaseAsset& asset) const
	{
		const UserDataList declarations = GetUserData(asset.GetDynamicType());
		if (declarations.Size() == 0)
			return;
		UserDataBuffer buffer;
		const std::uint8_t size = declarations[declarations.Size() - 1]->EndPos();
		for (std::uint8_t i = 0; i < size; ++i)
			buffer.PushBack(0);
		for (const UserDataDeclaration* declaration : declarations)
			declaration->WriteDefaults(buffer.Data());
		asset.SetUserData(std::move(buffer));
	}

	void Registry::InitializeAsset(BaseAsset& asset) const
	{
		CreateUserData(asset);
		GetIOForAsset(asset).InitializeAsset(asset);
	}

	AssetLoadData Registry::PrepareLoadAsset(BaseAsset& asset, const BaseImporterData* importerData) const
	{
		return AssetLoadData{&asset, importerData, &GetIO(asset.GetDynamicType())};
	}

	std::string Registry::LoadThroughImporter(const ImporterEntry& importer, BaseAsset& asset, const BaseImporterData* importerData,
		sys::StringView data, sys::WStringView sourcePath) const
	{
		const sys::WStringView typeName = core::TypeRegistry<core::Object>::GetName(asset.GetDynamicType());
		const std::u16string cacheFolder = file::makeFolderPath(file::getIntermediateDir(), u"Assets", typeName,
			importer.platformSpecific ? sys::WStringView(u"x64") : sys::WStringView());
		file::ensureAllDirectories(cacheFolder);
		const std::uint64_t hash = importerData ? importerData->GetDeclaration().HashValues(*importerData) : 0;
		const std::u16string cacheFile =
			sys::format(u"{}{}_{}_{}.vasset2.tmp", cacheFolder, asset.GetUIDString(), hash, static_cast<unsigned>(importer.version));

		std::string imported;
		AssetTime changed;
		if (!file::exists(cacheFile) || file::getLastWriteTime(sourcePath) > file::getLastWriteTime(cacheFile))
		{
			imported = importer.importer(data, asset, importerData);
			file::saveFile(cacheFile, imported);
			changed = std::chrono::time_point_cast<AssetTimeDuration>(std::chrono::system_clock::now());
		}
		else
		{
			imported = file::loadFileToString(cacheFile);
			changed = fileTime(cacheFile);
		}
		asset.GetAssetData().SetLastChangedTime(changed);
		return imported;
	}

	bool Registry::LoadAsset(const AssetLoadData& load, sys::StringView data) const
	{
		BaseAsset& asset = *load.asset;
		const sys::WStringView fileName = asset.GetFile();
		const std::size_t dot = fileName.FindLast(u'.');
		const std::u16string extension = lowerAscii(dot == sys::WStringView::npos || dot == 0 ? sys::WStringView() : fileName.SubView(dot + 1));
		std::u16string sourcePath(asset.GetFolderPath().Std());
		sourcePath.append(fileName.Std());

		const auto importer = m_mImporters.find(sys::WStringView(extension));
		if (importer == m_mImporters.end())
		{
			asset.GetAssetData().SetLastChangedTime(fileTime(sourcePath));
			return load.io->LoadAsset(asset, load.importerData, data);
		}
		std::string imported = LoadThroughImporter(importer->second, asset, load.importerData, data, sourcePath);
		const sys::StringView stored = m_storage.UpdateImportedData(asset, std::move(imported));
		return load.io->LoadAsset(asset, load.importerData, stored);
	}

	std::optional<sys::StringView> Registry::SaveAsset(const BaseAsset& asset) const
	{
		if (std::optional<std::string> text = GetIOForAsset(asset).SaveAsset(asset))
			m_storage.UpdateCachedData(asset, std::move(*text));
		return m_storage.GetCachedData(asset);
	}

	void Registry::NotifyAssetUnloaded(BaseAsset& asset) const
	{
		asset.SetUserData({});
		GetIOForAsset(asset).UnloadAsset(asset);
	}

	void Registry::NotifyBlockLoaded(sys::WStringView block) const
	{
		sys::Vector<std::pair<std::uint8_t, BaseAssetIO*>, std::uint32_t> ios;
		for (const auto& [type, entry] : m_mEntries)
			ios.EmplaceBack(type, entry.io.Get());
		std::sort(ios.begin(), ios.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
		for (const auto& [type, io] : ios)
			io->NotifyBlockLoaded(block);
	}

	Registry::LoadDelegate Registry::MakeLoadDelegate() const noexcept
	{
		return LoadDelegate([registry = this](std::uint8_t type) { return registry->GetIO(type).CreateDefaultAsset(); });
	}

	namespace impl
	{
		void registerUserData(Registry& registry, std::uint8_t type, UserDataDeclaration& declaration)
		{
			Registry::UserDataEntry* entry = nullptr;
			for (Registry::UserDataEntry& candidate : registry.m_vUserData)
				if (candidate.type == type)
					entry = &candidate;
			if (!entry)
				entry = &registry.m_vUserData.EmplaceBack(Registry::UserDataEntry{type, {}});
			const unsigned int offset = entry->declarations.IsEmpty() ? 0u : entry->declarations.Back()->EndPos();
			// The buffer is sized by the last record's end, which must fit a byte.
			if (offset + declaration.Size() > 0xFF)
				throw VLRuntimeError(sys::format("User data '{}' of asset type '{}' would end at byte {}; an asset holds at most 255 bytes of user data.",
					declaration.GetName(), core::TypeRegistry<core::Object>::GetName(type), offset + declaration.Size()));
			declaration.SetOffset(static_cast<std::uint8_t>(offset));
			entry->declarations.PushBack(&declaration);
			Registry::KeepCodeLoaded(&declaration);
		}
	}
}
