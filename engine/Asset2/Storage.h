#pragma once
// Every asset object the engine knows, found by UID, by virtual path
// ("Game\Textures\Hero"), by source or description file and by type.
// Referencing a UID that has no asset yet makes a placeholder of the requested
// type, so references stay valid before and after their asset loads. Also kept
// here: the folder of each asset block, the data text last read or written for
// each asset, imported data, import settings and backing-file states.
//
// Text keys are compared exactly; lookups take views and allocate nothing.

#include "engine/Asset2/Asset.h"
#include "engine/Core/Delegate.h"
#include "sdk/System/HashMap.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/SharedPtr.h"
#include "sdk/System/StringView.h"
#include "sdk/System/TextHashMap.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace vl::asset2
{
	class BaseImporterData;

	enum class BackingFileState : std::uint8_t
	{
		None = 0,
		First = 1,
		Second = 2,
	};

	// Passed by editor-side callers of the file and path lookups; not read here.
	class EditorToken
	{
	};

	class Storage
	{
	public:
		using CreateDelegate = core::Delegate<sys::SharedPtr<BaseAsset>, std::uint8_t>;
		using AssetSet = std::unordered_set<BaseAsset*>;
		using TypeMap = std::unordered_map<std::uint8_t, AssetSet>;

		// Out of line: the members it would destroy on a throw own importer data, which is only declared here.
		explicit Storage(CreateDelegate create) noexcept;
		Storage(const Storage&) = delete;
		Storage& operator=(const Storage&) = delete;
		~Storage();

		// The asset of that UID when it has the type, null when it has another;
		// a new placeholder of the type when the UID has no asset.
		sys::SharedPtr<BaseAsset> AquireAssetByUID(std::uint64_t uid, std::uint8_t type);
		// An asset of the type under the UID, replacing one of another type
		// in the UID index (its other holders keep it).
		BaseAsset& AquireAssetByUIDForced(std::uint64_t uid, std::uint8_t type);
		BaseAsset* GetAsset(std::uint64_t uid) const noexcept;
		BaseAsset* AquireAssetByPath(sys::WStringView path, const EditorToken* token = nullptr) const noexcept;
		BaseAsset* AquireAssetByFile(sys::WStringView file, const EditorToken* token = nullptr) const;
		BaseAsset& AquireAssetBySubType(core::SpecificType type) const;
		BaseAsset* AquireAssetBySubTypeSafe(core::SpecificType type) const;
		const AssetSet& AllAssetsOfType(std::uint8_t type) const noexcept;
		const TypeMap& AllAssets() const noexcept { return m_mByType; }

		void AddLoadedAsset(BaseAsset& asset, std::string data);
		// Room for that many more loaded assets (a block about to load), so
		// that the indexes do not grow step by step.
		void Reserve(std::size_t additional);
		// Starts fetching the index slots that adding the asset will touch. A
		// loading block names the asset it adds next, so that the memory
		// latency of a large storage overlaps with adding the current one.
		void PrefetchLoadedAsset(const BaseAsset& asset);
		// Drops what the indexes hold of the asset; never throws for what they lack.
		void RemoveAsset(const BaseAsset& asset);
		void UnloadUnusedAssets();
		void MoveAsset(BaseAsset& asset, std::u16string path);
		void RenameAsset(BaseAsset& asset, std::u16string name);
		bool CanMoveAsset(const BaseAsset& asset, sys::WStringView path) const;
		bool CanRenameAsset(const BaseAsset& asset, sys::WStringView name) const;
		bool IsAssetFileInUse(sys::WStringView file) const noexcept;

		void AddBlock(sys::WStringView block, std::u16string directory);
		sys::WStringView GetPathForBlock(sys::WStringView block) const noexcept;
		static sys::WStringView BlockName(sys::WStringView path) noexcept;
		static bool IsPath(sys::WStringView text) noexcept;
		// The virtual asset path a file below a block's "Assets\" folder
		// stands for; empty when it lies below no block.
		std::u16string MakeRelativeBlockPath(sys::WStringView file) const;
		// Block folder, folder path, name and ".vasset2".
		std::u16string AssetPath(const BaseAsset& asset) const;
		// Block folder, folder path and file name.
		std::u16string SourcePath(const BaseAsset& asset) const;
		std::u16string FolderPath(const BaseAsset& asset) const;

		void UpdateCachedData(const BaseAsset& asset, std::string data);
		std::optional<sys::StringView> GetCachedData(const BaseAsset& asset) const noexcept;
		sys::StringView UpdateImportedData(const BaseAsset& asset, std::string data);
		std::optional<sys::StringView> GetImportedData(const BaseAsset& asset) const noexcept;
		// The stored settings; the given ones are dropped when the asset has some.
		BaseImporterData& AddImporterData(const BaseAsset& asset, sys::Pointer<BaseImporterData> data);
		BaseImporterData* GetImporterData(const BaseAsset& asset) const noexcept;
		void UpdateBackingFile(const BaseAsset& asset, BackingFileState state);
		BackingFileState QueryBackingFile(const BaseAsset& asset) const noexcept;

	private:
		struct ImporterDataEntry
		{
			std::uint8_t type;
			sys::HashMap<std::uint64_t, sys::Pointer<BaseImporterData>> data;
		};

		sys::SharedPtr<BaseAsset> CreatePlaceholder(std::uint64_t uid, std::uint8_t type) const;
		ImporterDataEntry* FindImporterEntry(std::uint8_t type) noexcept;
		const ImporterDataEntry* FindImporterEntry(std::uint8_t type) const noexcept;
		// Takes the asset's path entry and file-in-use key out, calls `change`,
		// and puts them back under the new keys (unless those are taken).
		template <class Change>
		void Rekey(BaseAsset& asset, Change&& change);
		// The asset's keys in the path index and in the files in use, built in
		// buffers kept for that: valid until the next call of the same kind.
		sys::WStringView MakePathKey(const BaseAsset& asset);
		sys::WStringView MakeFileKey(const BaseAsset& asset);
		void AppendAssetPath(std::u16string& path, const BaseAsset& asset) const;

		// The keys of an asset named by `PrefetchLoadedAsset`, hashed once.
		struct PrefetchedKeys
		{
			const BaseAsset* asset = nullptr;
			std::u16string path;
			std::u16string file;
			sys::HashedText<char16_t> pathKey{sys::WStringView()};
			sys::HashedText<char16_t> fileKey{sys::WStringView()};
		};

		sys::HashMap<std::uint64_t, sys::SharedPtr<BaseAsset>> m_mByUID;
		sys::TextHashMap<char16_t, sys::SharedPtr<BaseAsset>> m_mByPath;
		TypeMap m_mByType;
		sys::TextHashSet<char16_t> m_sFilesInUse;
		sys::HashMap<std::u16string, std::u16string> m_mBlocks;
		CreateDelegate m_create;
		sys::Vector<ImporterDataEntry, std::uint8_t> m_vImporterData;
		sys::HashMap<std::uint64_t, std::string> m_mCachedData;
		sys::HashMap<std::uint64_t, std::string> m_mImportedData;
		sys::HashMap<const BaseAsset*, bool> m_mBackingFiles;
		// Assets still expected from the last `Reserve`.
		std::size_t m_reservedLoads = 0;
		std::u16string m_pathKey;
		std::u16string m_fileKey;
		// The next asset and the one after it: a caller names the next asset
		// before it adds the current one.
		PrefetchedKeys m_aPrefetched[2];
		std::uint8_t m_nextPrefetched = 0;
	};
}
