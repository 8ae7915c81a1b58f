#include "engine/Asset2/BlockHandler.h"

#include "engine/Asset2/Log.h"
#include "sdk/File/FileStream.h"
#include "sdk/File/FileSystem.h"
#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"

#include <utility>

namespace vl::asset2
{
	BlockHandler::BlockHandler(IO& io, core::Scope scope, bool editor, std::u16string block) : BlockHandler(io, scope, editor)
	{
		SetName(std::move(block));
	}

	BlockHandler::~BlockHandler()
	{
		Unload();
		Disconnect();
	}

	void BlockHandler::Connect()
	{
		BlockNotifiers& notifiers = *m_pNotifiers;
		notifiers.onAssetAdded.Bind(core::bind<&BlockHandler::OnAssetAdded>(this));
		notifiers.onAssetSaved.Bind(core::bind<&BlockHandler::OnAssetSaved>(this));
		notifiers.onAssetUnloaded.Bind(core::bind<&BlockHandler::OnAssetUnloaded>(this));
		RegisterDirtyAsset(core::bind<&BlockHandler::OnAssetDirty>(this), nullptr);
	}

	void BlockHandler::Disconnect() noexcept
	{
		if (!m_pNotifiers)
			return;
		BlockNotifiers& notifiers = *m_pNotifiers;
		notifiers.onAssetAdded.Unbind(core::bind<&BlockHandler::OnAssetAdded>(this));
		notifiers.onAssetSaved.Unbind(core::bind<&BlockHandler::OnAssetSaved>(this));
		notifiers.onAssetUnloaded.Unbind(core::bind<&BlockHandler::OnAssetUnloaded>(this));
		notifiers.onAssetDirty.Unbind(core::bind<&BlockHandler::OnAssetDirty>(this));
	}

	void BlockHandler::SetName(std::u16string block)
	{
		sys::SharedPtr<BlockNotifiers> notifiers = m_io.RegisterBlockNotifier(std::move(block));
		if (notifiers != m_pNotifiers)
		{
			// Notifiers of another name may live on with other handlers: this one leaves them.
			Disconnect();
			m_pNotifiers = std::move(notifiers);
		}
		Connect();
	}

	sys::WStringView BlockHandler::GetBlockName() const noexcept
	{
		return m_pNotifiers ? m_pNotifiers->BlockName() : sys::WStringView();
	}

	sys::WStringView BlockHandler::GetBlockPath() const noexcept { return m_io.GetBlockPath(GetBlockName()); }

	bool BlockHandler::DirExists() { return file::isDirectory(u"Assets"); }

	std::optional<AssetDirtyState> BlockHandler::GetDirtyState(const BaseAsset& asset) const
	{
		const auto found = m_mDirty.find(&asset);
		if (found == m_mDirty.end())
			return std::nullopt;
		return found->second;
	}

	void BlockHandler::Load()
	{
		m_io.RegisterBlockHandler(*this);
		m_io.LoadBlock(GetBlockName(), m_editor);
	}

	void BlockHandler::LoadBinary(file::InFileStream& stream)
	{
		m_io.RegisterBlockHandler(*this);
		m_io.LoadBlockBinary(GetBlockName(), stream);
	}

	void BlockHandler::New()
	{
		file::createDirectories(u"Assets");
		m_io.RegisterBlockHandler(*this);
		m_io.NewBlock(GetBlockName(), m_editor);
	}

	void BlockHandler::PostLoad() { m_io.NotifyBlockLoaded(GetBlockName()); }

	void BlockHandler::Unload()
	{
		if (!m_io.UnregisterBlockHandler(*this))
			return;
		const CleanAction onUnloaded = core::bind<&BlockHandler::OnAssetUnloaded>(this);
		// The list must not change while it is walked.
		m_pNotifiers->onAssetUnloaded.Unbind(onUnloaded);
		for (const sys::SharedPtr<BaseAsset>& asset : m_vAssets)
			m_io.UnloadAsset(*asset);
		m_pNotifiers->onAssetUnloaded.Bind(onUnloaded);
		m_io.onBlockUnloaded.Emit(GetBlockName());
		while (!m_vAssets.IsEmpty())
			m_vAssets.PopBack();
		m_mDirty.clear();
		m_io.UnloadBlock();
	}

	void BlockHandler::Save() const
	{
		// Saving erases from the map through onAssetSaved: walk a copy.
		const std::unordered_map<const BaseAsset*, AssetDirtyState> pending = m_mDirty;
		std::unordered_map<const BaseAsset*, AssetDirtyState> remaining = m_mDirty;
		for (const auto& [asset, state] : pending)
		{
			if (saveFilter && !saveFilter(*asset))
				continue;
			m_io.SaveAsset(*asset, m_io.MakeAssetFilePath(*asset), state);
			remaining.erase(asset);
		}
		m_mDirty = std::move(remaining);
	}

	void BlockHandler::SaveBinary(file::OutFileStream& stream) const
	{
		if (!m_mDirty.empty())
		{
			const std::u16string name = QueryDisplayName().value_or(GetBlockName().ToString());
			const std::string message = sys::format("Block '{}' has dirty assets. Make sure to save everything before starting a build.", name);
			Log::Error(nullptr, "{}", message);
			throw VLRuntimeError(message);
		}
		m_io.SaveBlockBinary(GetAssets(), stream);
	}

	void BlockHandler::OnAssetAdded(BaseAsset& asset)
	{
		asset.SetScope(m_scope);
		asset.SetIsEditor(m_editor);
		m_vAssets.EmplaceBack(&asset);
	}

	void BlockHandler::OnAssetSaved(const BaseAsset& asset) const { m_mDirty.erase(&asset); }

	void BlockHandler::OnAssetDirty(const BaseAsset& asset, AssetDirtyState state) const
	{
		const auto [entry, inserted] = m_mDirty.try_emplace(&asset, state);
		if (!inserted && entry->second != state)
			entry->second = AssetDirtyState::New;
	}

	void BlockHandler::OnAssetUnloaded(const BaseAsset& asset) const
	{
		for (std::uint32_t i = 0; i < m_vAssets.Size(); ++i)
			if (m_vAssets[i].Get() == &asset)
			{
				m_vAssets.Erase(i);
				break;
			}
		m_mDirty.erase(&asset);
	}

	void BlockHandler::RegisterDirtyAsset(DirtyAction dirty, CleanAction clean) const
	{
		m_pNotifiers->onAssetDirty.Bind(dirty);
		// A copy: the action may be this handler's own, which changes the map.
		const std::unordered_map<const BaseAsset*, AssetDirtyState> current = m_mDirty;
		for (const auto& [asset, state] : current)
			dirty(*asset, state);
		if (clean)
		{
			m_pNotifiers->onAssetSaved.Bind(clean);
			m_pNotifiers->onAssetUnloaded.Bind(clean);
		}
	}

	void BlockHandler::UnregisterDirtyAsset(DirtyAction dirty, CleanAction clean) const
	{
		m_pNotifiers->onAssetDirty.Unbind(dirty);
		if (clean)
		{
			m_pNotifiers->onAssetSaved.Unbind(clean);
			m_pNotifiers->onAssetUnloaded.Unbind(clean);
		}
	}

	std::optional<std::u16string> BlockHandler::QueryDisplayName() const
	{
		if (!m_displayNameQuery)
			return std::nullopt;
		return m_displayNameQuery();
	}
}
