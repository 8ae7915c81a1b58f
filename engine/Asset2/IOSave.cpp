// The operations of the asset reader and writer on loaded assets and blocks:
// block handlers and notifiers, notifications, saving, reloading, unloading
// and moving.

#include "engine/Asset2/BlockHandler.h"
#include "engine/Asset2/Declaration.h"
#include "engine/Asset2/IO.h"
#include "engine/Asset2/Log.h"
#include "engine/Asset2/Registry.h"
#include "engine/Asset2/Storage.h"
#include "sdk/File/FileIO.h"
#include "sdk/File/Path.h"
#include "sdk/File/WorkingDirectory.h"

#include <utility>

namespace vl::asset2
{
	namespace
	{
		bool holdsAssets(core::TypeId type) noexcept
		{
			const core::VariableType kind = type.GetType();
			return kind == core::VariableType::Object || kind == core::VariableType::Struct;
		}
	}

	void IO::RegisterBlockHandler(BlockHandler& handler)
	{
		const sys::WStringView block = handler.GetBlockName();
		if (m_mBlocks.find(block) == m_mBlocks.end())
			m_mBlocks.emplace(block.ToString(), &handler);
	}

	bool IO::UnregisterBlockHandler(const BlockHandler& handler)
	{
		const auto found = m_mBlocks.find(handler.GetBlockName());
		if (found == m_mBlocks.end())
			return false;
		m_mBlocks.erase(found);
		return true;
	}

	BlockHandler& IO::GetBlock(sys::WStringView block)
	{
		const auto found = m_mBlocks.find(block);
		if (found == m_mBlocks.end())
			throw std::out_of_range(sys::format("No handler of asset block '{}' is registered.", block));
		return *found->second;
	}

	const BlockHandler& IO::GetBlock(sys::WStringView block) const { return const_cast<IO*>(this)->GetBlock(block); }

	const BlockHandler* IO::TryGetBlock(sys::WStringView block) const noexcept
	{
		const auto found = m_mBlocks.find(block);
		return found != m_mBlocks.end() ? found->second : nullptr;
	}

	sys::WStringView IO::GetBlockPath(sys::WStringView block) const noexcept { return m_storage.GetPathForBlock(block); }

	std::optional<AssetDirtyState> IO::GetDirtyState(const BaseAsset& asset) const { return GetBlock(asset.GetBlock()).GetDirtyState(asset); }

	sys::SharedPtr<BlockNotifiers> IO::RegisterBlockNotifier(std::u16string block)
	{
		if (BlockNotifiers* existing = GetBlockNotifier(block))
			return sys::SharedPtr<BlockNotifiers>(existing);
		auto* notifiers = new BlockNotifiers(*this, std::move(block));
		m_mNotifiers.emplace(notifiers->BlockName().ToString(), notifiers);
		return sys::SharedPtr<BlockNotifiers>(notifiers);
	}

	void IO::RemoveBlockNotifier(const BlockNotifiers& notifiers) noexcept
	{
		const auto found = m_mNotifiers.find(notifiers.BlockName());
		if (found != m_mNotifiers.end() && found->second == &notifiers)
			m_mNotifiers.erase(found);
	}

	BlockNotifiers* IO::GetBlockNotifier(sys::WStringView block) const noexcept
	{
		const auto found = m_mNotifiers.find(block);
		return found != m_mNotifiers.end() ? found->second : nullptr;
	}

	void IO::RegisterBlockLoaded(BlockLoadedAction action)
	{
		for (const auto& [block, handler] : m_mBlocks)
		{
			file::WorkingDirectory inBlock(handler->GetBlockPath(), true);
			action(block, handler->IsEditor());
		}
		onBlockLoaded.Bind(action);
	}

	void IO::NotifyDirtyAsset(const BaseAsset& asset, AssetDirtyState state)
	{
		if (const BlockNotifiers* notifiers = GetBlockNotifier(asset.GetBlock()))
			notifiers->onAssetDirty.Emit(asset, state);
		onAssetDirty.Emit(asset, state);
	}

	void IO::NotifyNewAsset(const AssetLoadData& load)
	{
		BaseAsset& asset = *load.asset;
		load.io->FinalizeAsset(asset);
		if (const BlockNotifiers* notifiers = GetBlockNotifier(asset.GetBlock()))
		{
			notifiers->onAssetAdded.Emit(asset);
			notifiers->onAssetDirty.Emit(asset, AssetDirtyState::New);
		}
		onNewAsset.Emit(asset);
		onAssetAdded.Emit(asset);
		onAssetDirty.Emit(asset, AssetDirtyState::New);
	}

	void IO::NotifyBlockLoaded(sys::WStringView block) { onBlockPostLoaded.Emit(block); }

	void IO::SaveAsset(const BaseAsset& asset, sys::WStringView path, AssetDirtyState state)
	{
		const bool fileWritten = state == AssetDirtyState::AssetFile || state == AssetDirtyState::New;
		if (fileWritten)
			SaveAssetFile(asset, path);
		bool dataWritten = false;
		if (state == AssetDirtyState::Data || state == AssetDirtyState::New)
		{
			file::WorkingDirectory inFolder(path, true, true);
			if (const std::optional<sys::StringView> data = m_registry.SaveAsset(asset))
			{
				file::saveFile(asset.GetFile(), *data);
				dataWritten = !data->IsEmpty();
			}
		}
		if (const BlockNotifiers* notifiers = GetBlockNotifier(asset.GetBlock()))
			notifiers->onAssetSaved.Emit(asset);
		onAssetSaved.Emit(asset, fileWritten, dataWritten);
	}

	void IO::ReloadAsset(BaseAsset& asset)
	{
		file::WorkingDirectory inBlock(m_storage.GetPathForBlock(asset.GetBlock()), true);
		const AssetLoadData load = m_registry.PrepareLoadAsset(asset, m_storage.GetImporterData(asset));
		try
		{
			LoadAsset(load, true);
		}
		catch (const std::exception& error)
		{
			Log::Error(makeAssetLogContext(asset), "Failed to reload asset {}: {}", makeAssetIdentifier(asset), error.what());
		}
		load.io->FinalizeAsset(asset);
		load.io->PostLoadAsset(asset);
		onAssetReloaded.Emit(asset);
	}

	void IO::ReloadFile(sys::WStringView file, sys::WStringView block, sys::FunctionRef<bool(const BaseAsset&)> filter,
		const EditorToken& token)
	{
		BaseAsset* asset = m_storage.AquireAssetByFile(file, &token);
		if (!asset)
		{
			Log::Error(nullptr, "File '{0}' cannot be reloaded. It does not belong to an asset (for block: '{1})'.", file, block);
			return;
		}
		if (filter(*asset))
			ReloadAsset(*asset);
	}

	void IO::UnloadAsset(BaseAsset& asset)
	{
		const sys::SharedPtr<BaseAsset> held(&asset);
		onAssetUnloading.Emit(asset);
		asset.SetIsLoaded(false);
		if (const BlockNotifiers* notifiers = GetBlockNotifier(asset.GetBlock()))
			notifiers->onAssetUnloaded.Emit(asset);
		m_storage.RemoveAsset(asset);
		m_registry.NotifyAssetUnloaded(asset);
		// References to other assets go, so that unloaded assets hold none.
		for (const AttributeDeclaration& attribute : m_registry.GetDeclaration(asset.GetDynamicType()).GetEntries())
			if (holdsAssets(attribute.GetTypeId()))
				attribute.SetDefault(asset);
		asset.SetUserData({});
		asset.GetAssetData().Clear();
	}

	void IO::UnloadBlock() { m_storage.UnloadUnusedAssets(); }

	void IO::MoveAsset(BaseAsset& asset, sys::WStringView block, sys::WStringView folder)
	{
		if (asset.GetBlock() != block)
			return;
		std::u16string path(block.Std());
		path.append(folder.Std());
		if (path.empty() || (path.back() != u'\\' && path.back() != u'/'))
			path.push_back(u'\\');
		m_storage.MoveAsset(asset, std::move(path));
	}

	bool IO::CanLoadAssetFile(sys::WStringView file) const noexcept { return !m_storage.IsAssetFileInUse(file); }

	std::uint8_t IO::GetSourceFileType(sys::WStringView file) const noexcept
	{
		const std::size_t dot = file.FindLast(u'.');
		return m_registry.GetTypeForExtention(dot == sys::WStringView::npos ? sys::WStringView() : file.SubView(dot + 1));
	}

	BaseImporterData* IO::GetImporterData(const BaseAsset& asset) const noexcept { return m_storage.GetImporterData(asset); }

	std::u16string IO::MakeAssetFilePath(const BaseAsset& asset) const { return m_storage.AssetPath(asset); }
}
