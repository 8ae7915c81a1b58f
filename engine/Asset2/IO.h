#pragma once
// The asset reader and writer. It reads blocks of assets from a folder of
// ".vasset2" files (one YAML document per asset, beside its source file) or
// from a binary block in a built game's data, running every asset through the
// load phases of its type in a fixed order; it saves changed assets by their
// dirty state, reloads, unloads and moves assets, and tells the rest of the
// engine through its signals and each block's notifiers what happened.
//
// Asset files and binary blocks are outside input: a bad asset file is logged
// and skipped, a bad binary block is refused as a whole with a FileException.

#include "engine/Asset2/Asset.h"
#include "engine/Asset2/AssetIO.h"
#include "engine/Core/Delegate.h"
#include "engine/Core/Signal.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/FunctionRef.h"
#include "sdk/System/HashMap.h"
#include "sdk/System/SharedPtr.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace vl::file
{
	class InFileStream;
	class OutFileStream;
}

namespace vl::asset2
{
	class BlockHandler;
	class EditorToken;
	class IO;
	class Registry;
	class Storage;

	// Why an asset must be saved.
	enum class AssetDirtyState : std::uint8_t
	{
		// Its source data.
		Data = 0,
		// Its ".vasset2" file.
		AssetFile = 1,
		// Both: a new asset, or both changed.
		New = 2,
	};

	// The signals of one block, shared by every handler of that block name.
	struct BlockNotifiers
	{
		BlockNotifiers(IO& io, std::u16string block) noexcept : m_io(io), m_block(std::move(block)) {}
		BlockNotifiers(const BlockNotifiers& other);
		BlockNotifiers& operator=(const BlockNotifiers&) = delete;
		// Leaves the IO's notifier map.
		~BlockNotifiers();

		sys::WStringView BlockName() const noexcept { return m_block; }
		std::uint32_t NumRefs() const noexcept { return m_refCount; }

		core::Signal<BaseAsset&> onAssetAdded;
		core::Signal<const BaseAsset&> onAssetSaved;
		core::Signal<const BaseAsset&, AssetDirtyState> onAssetDirty;
		core::Signal<const BaseAsset&> onAssetUnloaded;

	private:
		template <class>
		friend struct sys::RefCounter;

		std::uint32_t m_refCount = 0;
		IO& m_io;
		std::u16string m_block;
	};

	class IO
	{
	public:
		using AssetList = sys::ArrayView<const sys::SharedPtr<BaseAsset>, std::uint32_t>;
		using BlockMap = sys::HashMap<std::u16string, BlockHandler*>;
		using BlockLoadedAction = core::Action<sys::WStringView, bool>;

		static constexpr sys::WStringView FILE_EXTENTION = u"vasset2";
		static constexpr sys::WStringView FILE_EXTENTION_FULL = u".vasset2";

		IO(const Registry& registry, Storage& storage) noexcept : m_registry(registry), m_storage(storage) {}
		IO(const IO&) = delete;
		IO& operator=(const IO&) = delete;
		~IO();

		Storage& GetStorage() const noexcept { return m_storage; }
		const BlockMap& GetRegisteredBlocks() const noexcept { return m_mBlocks; }
		static std::u16string MakeAssetFileName(const BaseAsset& asset);

		// The text form from "Assets\" below the working directory (created when missing).
		void LoadBlock(sys::WStringView block, bool editor);
		// A binary block from the stream's position. A malformed block throws
		// file::FileException naming the block; the assets it made are unloaded again.
		void LoadBlockBinary(sys::WStringView block, file::InFileStream& stream);
		void NewBlock(sys::WStringView block, bool editor);
		void FinishLoading();
		// Count, every header, then every data section, in block order: what
		// LoadBlockBinary reads.
		void SaveBlockBinary(AssetList assets, file::OutFileStream& stream) const;

		// One asset file below the block's "Assets" folder; its post-load step
		// waits for the next FinishLoading.
		void LoadAssetFile(sys::WStringView assetFile, sys::WStringView block, bool editor);
		void LoadSingleAsset(sys::WStringView assetFile, sys::WStringView block, bool editor);
		// (asset, UID replaced); null when the source file is missing (the
		// asset file is then deleted) or not a plain file name.
		std::pair<sys::SharedPtr<BaseAsset>, bool> GenerateAsset(std::uint64_t uid, std::uint8_t type, sys::WStringView block,
			sys::WStringView sourceFile, sys::WStringView assetFile, bool checkSourceFile);
		AssetLoadData PrepareLoadAsset(BaseAsset& asset);
		bool LoadAsset(const AssetLoadData& load, bool reload);
		bool LoadAssetData(const AssetLoadData& load, std::string&& text, bool reload);
		void PostLoadAsset(const AssetLoadData& load, std::string&& text, bool reload);
		void SaveAssetFile(const BaseAsset& asset, sys::WStringView path) const;

		void RegisterBlockHandler(BlockHandler& handler);
		bool UnregisterBlockHandler(const BlockHandler& handler);
		BlockHandler& GetBlock(sys::WStringView block);
		const BlockHandler& GetBlock(sys::WStringView block) const;
		const BlockHandler* TryGetBlock(sys::WStringView block) const noexcept;
		sys::WStringView GetBlockPath(sys::WStringView block) const noexcept;
		std::optional<AssetDirtyState> GetDirtyState(const BaseAsset& asset) const;

		sys::SharedPtr<BlockNotifiers> RegisterBlockNotifier(std::u16string block);
		void RemoveBlockNotifier(const BlockNotifiers& notifiers) noexcept;

		void RegisterBlockLoaded(BlockLoadedAction action);
		void NotifyDirtyAsset(const BaseAsset& asset, AssetDirtyState state);
		// The registry's report that an asset's data changed.
		void NotifyDirtyData(const BaseAsset& asset) { NotifyDirtyAsset(asset, AssetDirtyState::Data); }
		void NotifyNewAsset(const AssetLoadData& load);
		void NotifyBlockLoaded(sys::WStringView block);

		void SaveAsset(const BaseAsset& asset, sys::WStringView path, AssetDirtyState state);
		void ReloadAsset(BaseAsset& asset);
		void ReloadFile(sys::WStringView file, sys::WStringView block, sys::FunctionRef<bool(const BaseAsset&)> filter,
			const EditorToken& token);
		void UnloadAsset(BaseAsset& asset);
		void UnloadBlock();
		void MoveAsset(BaseAsset& asset, sys::WStringView block, sys::WStringView folder);
		bool CanLoadAssetFile(sys::WStringView file) const noexcept;
		std::uint8_t GetSourceFileType(sys::WStringView file) const noexcept;
		BaseImporterData* GetImporterData(const BaseAsset& asset) const noexcept;
		std::u16string MakeAssetFilePath(const BaseAsset& asset) const;

		core::Signal<BaseAsset&> onNewAsset;
		core::Signal<BaseAsset&> onAssetAdded;
		core::Signal<BaseAsset&> onAssetLoaded;
		core::Signal<BaseAsset&> onAssetReloaded;
		core::Signal<const BaseAsset&, AssetDirtyState> onAssetDirty;
		core::Signal<const BaseAsset&, bool, bool> onAssetSaved;
		core::Signal<BaseAsset&> onAssetUnloading;
		core::Signal<sys::WStringView> onBlockLoading;
		core::Signal<sys::WStringView> onBlockPreLoaded;
		core::Signal<sys::WStringView, bool> onBlockLoaded;
		core::Signal<sys::WStringView> onBlockPostLoaded;
		core::Signal<sys::WStringView> onBlockUnloaded;

	private:
		std::optional<AssetLoadData> LoadAssetFileImpl(sys::WStringView assetFile, sys::WStringView block, bool editor,
			const BlockNotifiers* notifiers);
		AssetLoadData LoadAssetBinaryImpl(file::InFileStream& stream, sys::WStringView block, const BlockNotifiers* notifiers);
		std::pair<sys::SharedPtr<BaseAsset>, bool> GenerateAssetImpl(std::uint64_t uid, std::uint8_t type, sys::WStringView name,
			sys::WStringView fileName, sys::WStringView block, sys::WStringView assetFile);
		BaseAsset& GenerateAssetBinaryImpl(std::uint64_t uid, std::uint8_t type, std::u16string name, std::u16string path, AssetTime time);
		std::u16string MakeAssetPath(sys::WStringView block, sys::WStringView assetFile) const;
		void LoadBlockImpl(sys::WStringView block, bool editor, sys::WStringView folder,
			sys::FunctionRef<void(const BlockNotifiers*)> loader);
		void OnBlockLoaded(sys::WStringView block, bool editor);
		void SaveAssetBinary(const BaseAsset& asset, file::OutFileStream& stream) const;
		void SaveAssetDataBinary(const BaseAsset& asset, file::OutFileStream& stream) const;
		BlockNotifiers* GetBlockNotifier(sys::WStringView block) const noexcept;
		// The loaded data of one asset, with errors of its type's reader
		// logged; false when it did not load.
		bool LoadAssetGuarded(const AssetLoadData& load);
		// Whether the asset file lies below the block's folder; logs why not.
		bool IsInBlockFolder(sys::WStringView assetFile, sys::WStringView block) const;

		const Registry& m_registry;
		Storage& m_storage;
		sys::HashMap<std::u16string, BlockNotifiers*> m_mNotifiers;
		BlockMap m_mBlocks;
		sys::Vector<AssetLoadData, std::uint32_t> m_vPendingPostLoad;
		// The assets a binary block load made so far, held so that a refused
		// block can unload them again.
		sys::Vector<sys::SharedPtr<BaseAsset>, std::uint32_t> m_vBinaryMade;
	};
}
