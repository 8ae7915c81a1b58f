#include "engine/Asset2/Storage.h"

#include "engine/Asset2/Declaration.h"
#include "sdk/File/Path.h"

#include <utility>

namespace vl::asset2
{
	namespace
	{
		constexpr sys::WStringView DescriptionExtension = u".vasset2";
		constexpr sys::WStringView AssetsFolder = u"Assets\\";

		// Appends a backslash after the folder unless it ends with a
		// separator, then the name; one trailing separator is dropped.
		std::u16string joinFolderAndName(sys::WStringView folder, sys::WStringView name)
		{
			std::u16string joined(folder.Std());
			if (!joined.empty() && joined.back() != u'\\' && joined.back() != u'/')
				joined.push_back(u'\\');
			joined.append(name.Std());
			if (!joined.empty() && (joined.back() == u'\\' || joined.back() == u'/'))
				joined.pop_back();
			return joined;
		}
	}

	Storage::Storage(CreateDelegate create) noexcept : m_create(create) {}
	Storage::~Storage() = default;

	sys::SharedPtr<BaseAsset> Storage::CreatePlaceholder(std::uint64_t uid, std::uint8_t type) const
	{
		sys::SharedPtr<BaseAsset> asset = m_create(type);
		asset->SetUID(uid);
		return asset;
	}

	sys::SharedPtr<BaseAsset> Storage::AquireAssetByUID(std::uint64_t uid, std::uint8_t type)
	{
		if (const auto found = m_mByUID.find(uid); found != m_mByUID.end())
			return found->second->IsOfType(type) ? found->second : nullptr;
		sys::SharedPtr<BaseAsset> asset = CreatePlaceholder(uid, type);
		m_mByUID.emplace(uid, asset);
		return asset;
	}

	BaseAsset& Storage::AquireAssetByUIDForced(std::uint64_t uid, std::uint8_t type)
	{
		const auto found = m_mByUID.find(uid);
		if (found == m_mByUID.end())
			return *m_mByUID.emplace(uid, CreatePlaceholder(uid, type)).first->second;
		if (!found->second->IsOfType(type))
			found->second = CreatePlaceholder(uid, type);
		return *found->second;
	}

	BaseAsset* Storage::GetAsset(std::uint64_t uid) const noexcept
	{
		const auto found = m_mByUID.find(uid);
		return found != m_mByUID.end() ? found->second.Get() : nullptr;
	}

	BaseAsset* Storage::AquireAssetByPath(sys::WStringView path, const EditorToken*) const noexcept
	{
		const sys::SharedPtr<BaseAsset>* found = m_mByPath.Find(path);
		return found ? found->Get() : nullptr;
	}

	BaseAsset* Storage::AquireAssetByFile(sys::WStringView file, const EditorToken* token) const
	{
		const std::u16string path = MakeRelativeBlockPath(file);
		if (path.empty())
			return nullptr;
		return AquireAssetByPath(path, token);
	}

	BaseAsset& Storage::AquireAssetBySubType(core::SpecificType type) const
	{
		BaseAsset* asset = AquireAssetBySubTypeSafe(type);
		if (!asset)
			throw std::out_of_range(sys::format("No asset stands for sub-type {} of object type {}.", type.GetSubType(), type.GetId()));
		return *asset;
	}

	BaseAsset* Storage::AquireAssetBySubTypeSafe(core::SpecificType type) const { return GetAsset(uidFromSubType(type)); }

	const Storage::AssetSet& Storage::AllAssetsOfType(std::uint8_t type) const noexcept
	{
		static const AssetSet empty;
		const auto found = m_mByType.find(type);
		return found != m_mByType.end() ? found->second : empty;
	}

	void Storage::AddLoadedAsset(BaseAsset& asset, std::string data)
	{
		PrefetchedKeys* prefetched = nullptr;
		for (PrefetchedKeys& keys : m_aPrefetched)
			if (keys.asset == &asset)
				prefetched = &keys;
		// The prefetched keys stand only while the asset still has them.
		const sys::WStringView pathText = MakePathKey(asset);
		const sys::WStringView fileText = MakeFileKey(asset);
		const bool keysHeld = prefetched && prefetched->pathKey.text == pathText && prefetched->fileKey.text == fileText;
		if (prefetched)
			prefetched->asset = nullptr;
		const sys::HashedText<char16_t> pathKey = keysHeld ? prefetched->pathKey : sys::HashedText<char16_t>(pathText);
		const sys::HashedText<char16_t> fileKey = keysHeld ? prefetched->fileKey : sys::HashedText<char16_t>(fileText);
		if (!keysHeld)
		{
			m_mByPath.Prefetch(pathKey);
			m_sFilesInUse.Prefetch(fileKey);
		}
		// An existing entry keeps its asset.
		m_mByPath.TryEmplace(pathKey, &asset);
		AssetSet& ofType = m_mByType[asset.GetDynamicType()];
		// A block's assets mostly share one type: when the set must grow, it
		// takes room for the rest of the block at once instead of rehashing
		// its way there.
		if (m_reservedLoads > 0)
		{
			if (static_cast<float>(ofType.size() + 1) > ofType.max_load_factor() * static_cast<float>(ofType.bucket_count()))
				ofType.reserve(ofType.size() + m_reservedLoads);
			--m_reservedLoads;
		}
		ofType.insert(&asset);
		m_sFilesInUse.Insert(fileKey);
		UpdateCachedData(asset, std::move(data));
	}

	void Storage::Reserve(std::size_t additional)
	{
		m_mByUID.reserve(m_mByUID.size() + additional);
		m_mByPath.Reserve(m_mByPath.Size() + additional);
		m_sFilesInUse.Reserve(m_sFilesInUse.Size() + additional);
		m_mCachedData.reserve(m_mCachedData.size() + additional);
		m_reservedLoads = additional;
	}

	void Storage::PrefetchLoadedAsset(const BaseAsset& asset)
	{
		PrefetchedKeys& keys = m_aPrefetched[m_nextPrefetched];
		m_nextPrefetched ^= 1;
		keys.asset = &asset;
		keys.path.assign(asset.GetPath().Std());
		keys.path.append(asset.GetName().Std());
		keys.file.clear();
		AppendAssetPath(keys.file, asset);
		keys.pathKey = sys::HashedText<char16_t>(keys.path);
		keys.fileKey = sys::HashedText<char16_t>(keys.file);
		m_mByPath.Prefetch(keys.pathKey);
		m_sFilesInUse.Prefetch(keys.fileKey);
	}

	void Storage::RemoveAsset(const BaseAsset& asset)
	{
		m_mCachedData.erase(asset.GetUID());
		m_mImportedData.erase(asset.GetUID());
		// Another asset may hold the same virtual path (Hero.png and Hero.jpg
		// in one folder); its entries stay.
		const sys::HashedText<char16_t> pathKey(MakePathKey(asset));
		if (const sys::SharedPtr<BaseAsset>* path = m_mByPath.Find(pathKey); path && path->Get() == &asset)
		{
			m_sFilesInUse.Erase(MakeFileKey(asset));
			m_mByPath.Erase(pathKey);
		}
		if (const auto set = m_mByType.find(asset.GetDynamicType()); set != m_mByType.end())
			set->second.erase(const_cast<BaseAsset*>(&asset));
		const std::uint64_t uid = asset.GetUID();
		std::uint8_t type = asset.GetDynamicType();
		if (asset.NumRefs() == 1)
		{
			const auto held = m_mByUID.find(uid);
			if (held != m_mByUID.end() && held->second.Get() == &asset)
				m_mByUID.erase(held);
		}
		// The asset may be gone now: only copies of its UID and type are used.
		if (ImporterDataEntry* importer = FindImporterEntry(type))
			importer->data.erase(uid);
	}

	void Storage::UnloadUnusedAssets()
	{
		for (auto entry = m_mByUID.begin(); entry != m_mByUID.end();)
		{
			if (!entry->second->IsLoaded() && entry->second->NumRefs() == 1)
				entry = m_mByUID.erase(entry);
			else
				++entry;
		}
	}

	template <class Change>
	void Storage::Rekey(BaseAsset& asset, Change&& change)
	{
		// Only the asset's own entry moves with it; a taken new key drops it.
		sys::SharedPtr<BaseAsset> held;
		bool fileInUse = false;
		const sys::HashedText<char16_t> pathKey(MakePathKey(asset));
		if (sys::SharedPtr<BaseAsset>* found = m_mByPath.Find(pathKey); found && found->Get() == &asset)
		{
			held = std::move(*found);
			m_mByPath.Erase(pathKey);
			fileInUse = m_sFilesInUse.Erase(MakeFileKey(asset));
		}
		change();
		if (held)
		{
			m_mByPath.TryEmplace(MakePathKey(asset), std::move(held));
			if (fileInUse)
				m_sFilesInUse.Insert(MakeFileKey(asset));
		}
	}

	void Storage::MoveAsset(BaseAsset& asset, std::u16string path)
	{
		Rekey(asset, [&] { asset.GetAssetData().Move(std::move(path)); });
	}

	void Storage::RenameAsset(BaseAsset& asset, std::u16string name)
	{
		Rekey(asset, [&] { asset.GetAssetData().Rename(std::move(name)); });
	}

	bool Storage::CanMoveAsset(const BaseAsset& asset, sys::WStringView path) const
	{
		return !m_mByPath.Contains(joinFolderAndName(path, asset.GetName()));
	}

	bool Storage::CanRenameAsset(const BaseAsset& asset, sys::WStringView name) const
	{
		// The whole virtual path (block and folders): keys of the path index hold the block.
		return !m_mByPath.Contains(joinFolderAndName(asset.GetPath(), name));
	}

	bool Storage::IsAssetFileInUse(sys::WStringView file) const noexcept { return m_sFilesInUse.Contains(file); }

	void Storage::AddBlock(sys::WStringView block, std::u16string directory)
	{
		const auto found = m_mBlocks.find(block);
		if (found != m_mBlocks.end())
			found->second = std::move(directory);
		else
			m_mBlocks.emplace(block.ToString(), std::move(directory));
	}

	sys::WStringView Storage::GetPathForBlock(sys::WStringView block) const noexcept
	{
		const auto found = m_mBlocks.find(block);
		return found != m_mBlocks.end() ? sys::WStringView(found->second) : sys::WStringView();
	}

	sys::WStringView Storage::BlockName(sys::WStringView path) noexcept { return path.SplitFirst(u'\\').before; }

	bool Storage::IsPath(sys::WStringView text) noexcept { return text.Find(u'\\') != sys::WStringView::npos; }

	std::u16string Storage::MakeRelativeBlockPath(sys::WStringView file) const
	{
		const std::size_t found = file.Find(AssetsFolder);
		if (found == sys::WStringView::npos)
			return {};
		const std::size_t separator = found + AssetsFolder.Size() - 1;
		const sys::WStringView prefix = file.SubView(0, separator + 1);
		for (const auto& [block, directory] : m_mBlocks)
		{
			if (sys::WStringView(directory) != prefix)
				continue;
			sys::WStringView rest = file.SubView(separator);
			const std::size_t dot = rest.FindLast(u'.');
			if (dot != sys::WStringView::npos && dot > 0)
				rest = rest.SubView(0, dot);
			std::u16string path = block;
			path.append(rest.Std());
			return path;
		}
		return {};
	}

	void Storage::AppendAssetPath(std::u16string& path, const BaseAsset& asset) const
	{
		const sys::WStringView directory = GetPathForBlock(asset.GetBlock());
		const sys::WStringView folder = asset.GetFolderPath();
		path.reserve(path.size() + directory.Size() + folder.Size() + asset.GetName().Size() + DescriptionExtension.Size());
		path.append(directory.Std());
		path.append(folder.Std());
		path.append(asset.GetName().Std());
		path.append(DescriptionExtension.Std());
	}

	std::u16string Storage::AssetPath(const BaseAsset& asset) const
	{
		std::u16string path;
		AppendAssetPath(path, asset);
		return path;
	}

	sys::WStringView Storage::MakePathKey(const BaseAsset& asset)
	{
		m_pathKey.assign(asset.GetPath().Std());
		m_pathKey.append(asset.GetName().Std());
		return m_pathKey;
	}

	sys::WStringView Storage::MakeFileKey(const BaseAsset& asset)
	{
		m_fileKey.clear();
		AppendAssetPath(m_fileKey, asset);
		return m_fileKey;
	}

	std::u16string Storage::SourcePath(const BaseAsset& asset) const
	{
		std::u16string path = FolderPath(asset);
		path.append(asset.GetFile().Std());
		return path;
	}

	std::u16string Storage::FolderPath(const BaseAsset& asset) const
	{
		std::u16string path(GetPathForBlock(asset.GetBlock()).Std());
		path.append(asset.GetFolderPath().Std());
		return path;
	}

	void Storage::UpdateCachedData(const BaseAsset& asset, std::string data) { m_mCachedData[asset.GetUID()] = std::move(data); }

	std::optional<sys::StringView> Storage::GetCachedData(const BaseAsset& asset) const noexcept
	{
		const auto found = m_mCachedData.find(asset.GetUID());
		if (found == m_mCachedData.end())
			return std::nullopt;
		return sys::StringView(found->second);
	}

	sys::StringView Storage::UpdateImportedData(const BaseAsset& asset, std::string data)
	{
		std::string& stored = m_mImportedData[asset.GetUID()];
		stored = std::move(data);
		return stored;
	}

	std::optional<sys::StringView> Storage::GetImportedData(const BaseAsset& asset) const noexcept
	{
		const auto found = m_mImportedData.find(asset.GetUID());
		if (found == m_mImportedData.end())
			return std::nullopt;
		return sys::StringView(found->second);
	}

	Storage::ImporterDataEntry* Storage::FindImporterEntry(std::uint8_t type) noexcept
	{
		for (ImporterDataEntry& entry : m_vImporterData)
			if (entry.type == type)
				return &entry;
		return nullptr;
	}

	const Storage::ImporterDataEntry* Storage::FindImporterEntry(std::uint8_t type) const noexcept
	{
		return const_cast<Storage*>(this)->FindImporterEntry(type);
	}

	BaseImporterData& Storage::AddImporterData(const BaseAsset& asset, sys::Pointer<BaseImporterData> data)
	{
		ImporterDataEntry* entry = FindImporterEntry(asset.GetDynamicType());
		if (!entry)
			entry = &m_vImporterData.EmplaceBack(ImporterDataEntry{asset.GetDynamicType(), {}});
		return *entry->data.try_emplace(asset.GetUID(), std::move(data)).first->second;
	}

	BaseImporterData* Storage::GetImporterData(const BaseAsset& asset) const noexcept
	{
		const ImporterDataEntry* entry = FindImporterEntry(asset.GetDynamicType());
		if (!entry)
			return nullptr;
		const auto found = entry->data.find(asset.GetUID());
		return found != entry->data.end() ? found->second.Get() : nullptr;
	}

	void Storage::UpdateBackingFile(const BaseAsset& asset, BackingFileState state)
	{
		if (state == BackingFileState::None)
			m_mBackingFiles.erase(&asset);
		else
			m_mBackingFiles[&asset] = state == BackingFileState::First;
	}

	BackingFileState Storage::QueryBackingFile(const BaseAsset& asset) const noexcept
	{
		const auto found = m_mBackingFiles.find(&asset);
		if (found == m_mBackingFiles.end())
			return BackingFileState::None;
		return found->second ? BackingFileState::First : BackingFileState::Second;
	}

	namespace impl
	{
		BaseAsset* aquireFromStorage(Storage& storage, sys::WStringView key, std::uint8_t type)
		{
			return storage.AquireAssetByUID(uidFromString(key), type).Get();
		}
	}
}
