#pragma once
// The owner side of one asset block: the engine, game, plug-in and scene
// asset extensions each embed one. It keeps every asset of its block, gives
// them the block's scope and editor flag, follows which assets are dirty and
// why, saves them, and refuses to write a binary block while any is dirty.

#include "engine/Asset2/Asset.h"
#include "engine/Asset2/IO.h"
#include "engine/Core/Delegate.h"
#include "engine/Core/Scope.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/SharedPtr.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

namespace vl::file
{
	class InFileStream;
	class OutFileStream;
}

namespace vl::asset2
{
	class BlockHandler
	{
	public:
		using DirtyAction = core::Action<const BaseAsset&, AssetDirtyState>;
		using CleanAction = core::Action<const BaseAsset&>;
		using SaveFilter = core::Delegate<bool, const BaseAsset&>;
		using DisplayNameQuery = core::Delegate<std::u16string>;

		BlockHandler(IO& io, core::Scope scope, bool editor, std::u16string block);
		// Without a block: SetName must follow before use.
		BlockHandler(IO& io, core::Scope scope, bool editor) noexcept : m_io(io), m_scope(scope), m_editor(editor) {}
		BlockHandler(const BlockHandler&) = delete;
		BlockHandler& operator=(const BlockHandler&) = delete;
		// Unloads, then leaves the notifiers, which other handlers of the block may still hold.
		~BlockHandler();

		void SetName(std::u16string block);
		sys::WStringView GetBlockName() const noexcept;
		sys::WStringView GetBlockPath() const noexcept;
		// An "Assets" folder in the working directory.
		static bool DirExists();
		sys::ArrayView<const sys::SharedPtr<BaseAsset>, std::uint32_t> GetAssets() const noexcept { return m_vAssets; }
		bool IsEmpty() const noexcept { return m_vAssets.IsEmpty(); }
		core::Scope GetScope() const noexcept { return m_scope; }
		bool IsEditor() const noexcept { return m_editor; }
		std::optional<AssetDirtyState> GetDirtyState(const BaseAsset& asset) const;

		void Load();
		void LoadBinary(file::InFileStream& stream);
		void New();
		void PostLoad();
		void Unload();
		void Save() const;
		// Throws VLRuntimeError (and logs it) while an asset is dirty; writes nothing then.
		void SaveBinary(file::OutFileStream& stream) const;
		void OnAssetUnloaded(const BaseAsset& asset) const;

		void RegisterDirtyAsset(DirtyAction dirty, CleanAction clean) const;
		void UnregisterDirtyAsset(DirtyAction dirty, CleanAction clean) const;
		void RegisterDisplayNameQuery(DisplayNameQuery query) noexcept { m_displayNameQuery = query; }
		std::optional<std::u16string> QueryDisplayName() const;

		// When set, Save saves only the assets it accepts.
		SaveFilter saveFilter;

	private:
		void OnAssetAdded(BaseAsset& asset);
		void OnAssetSaved(const BaseAsset& asset) const;
		void OnAssetDirty(const BaseAsset& asset, AssetDirtyState state) const;
		void Connect();
		void Disconnect() noexcept;

		sys::SharedPtr<BlockNotifiers> m_pNotifiers;
		IO& m_io;
		// Changed by the notifiers' actions, which the const operations share.
		mutable sys::Vector<sys::SharedPtr<BaseAsset>, std::uint32_t> m_vAssets;
		mutable std::unordered_map<const BaseAsset*, AssetDirtyState> m_mDirty;
		core::Scope m_scope;
		bool m_editor;
		DisplayNameQuery m_displayNameQuery;
	};
}
