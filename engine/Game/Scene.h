#pragma once
// The description of one scene of a game: its identity (a 64-bit UID with
// its 16-digit text, a name and the folder it was read from), its named
// layers in layer order, one instance of every registered scene extension
// (at the extension's type index) and its bookkeeping flags. The scene
// storage owns the scenes; the scene file reader or the project's scene list
// fills them, the scene manager loads and unloads them.

#include "engine/Game/BaseSceneExtention.h"
#include "engine/Game/SceneLayer.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/SmallMap.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <string>

namespace vl::game
{
	class SceneRuntime;

	enum class SceneDirtyState : std::uint8_t
	{
		Clean = 0,
		Dirty = 1,
		// Counts as dirty; only SetDirty(false) and SetDirtyState change it.
		Pinned = 2,
	};

	class Scene
	{
	public:
		static constexpr std::uint64_t INVALID_UID = 0xFFFFFFFFFFFFFFFF;

		using Extentions = sys::Vector<sys::Pointer<BaseSceneExtention>, std::uint8_t>;
		// Each key views the layer's own name text; pairs stay in layer order.
		using Layers = sys::SmallMap<sys::WStringView, sys::Pointer<SceneLayer>, std::uint8_t>;
		using LayerEntry = Layers::Entry;

		Scene(std::u16string name, std::u16string path) noexcept;
		Scene(const Scene&) = delete;
		Scene& operator=(const Scene&) = delete;
		// The layers from the last to the first, then the extensions the same way:
		// layer extensions may still look at the scene's extensions.
		~Scene();

		sys::WStringView GetName() const noexcept { return m_name; }
		sys::WStringView GetPath() const noexcept { return m_path; }
		sys::WStringView GetUIDString() const noexcept { return m_uidString; }
		void SetName(std::u16string name) noexcept { m_name = std::move(name); }
		void SetPath(std::u16string path) noexcept { m_path = std::move(path); }

		std::uint64_t GetUID() const noexcept { return m_uid; }
		// Also sets the UID text (16 upper-case hexadecimal digits).
		void SetUID(std::uint64_t uid);

		bool IsLoaded() const noexcept { return m_loaded; }
		void SetLoaded(bool loaded) noexcept { m_loaded = loaded; }
		bool KeepLoaded() const noexcept { return m_keepLoaded; }
		void SetKeepLoaded(bool keepLoaded) noexcept { m_keepLoaded = keepLoaded; }
		// The scene's file (or its record in the project's scene list) has been
		// read and the scene given its extensions, before any content is loaded.
		// A game that registers no scene extension type gives every scene an
		// empty list, so the list's size cannot tell.
		bool IsPreLoaded() const noexcept { return m_preLoaded; }

		SceneDirtyState GetDirtyState() const noexcept { return m_dirtyState; }
		void SetDirtyState(SceneDirtyState state) noexcept { m_dirtyState = state; }
		// False makes the scene clean; true marks it dirty unless it is pinned.
		void SetDirty(bool dirty) noexcept;
		bool IsDirty() const noexcept { return m_dirtyState != SceneDirtyState::Clean; }

		sys::ArrayView<const sys::Pointer<BaseSceneExtention>, std::uint8_t> GetExtentions() const noexcept { return m_vExtentions; }
		// Makes the scene pre-loaded, also with an empty list.
		void SetExtentions(Extentions extentions) noexcept;

		// Every layer operation but SetLayers marks the scene dirty.
		// Appends the layer with the next order number; returns it.
		SceneLayer& AddLayer(sys::Pointer<SceneLayer> layer);
		// Swaps the layer with the one `offset` places away, which must exist.
		void MoveLayer(const SceneLayer& layer, std::int8_t offset);
		// Deletes the layer; the later layers move down and are renumbered.
		void RemoveLayer(const SceneLayer& layer);
		void RenameLayer(SceneLayer& layer, std::u16string name);
		// Replaces every layer, numbering the new ones 0, 1, 2 ... in map order.
		void SetLayers(Layers layers) noexcept;

		sys::ArrayView<const LayerEntry, std::uint8_t> GetLayers() const noexcept
		{
			return {m_mLayers.Entries().Data(), m_mLayers.Size()};
		}
		bool HasLayer(sys::WStringView name) const noexcept { return m_mLayers.Contains(name); }
		// The layer of that exact name, or null.
		SceneLayer* TryGetLayer(sys::WStringView name) const noexcept;
		// Only for a name the scene has.
		SceneLayer& GetLayer(sys::WStringView name) noexcept { return *TryGetLayer(name); }
		const SceneLayer& GetLayer(sys::WStringView name) const noexcept { return *TryGetLayer(name); }

	private:
		std::uint8_t IndexOfLayer(const SceneLayer& layer) const noexcept;

		Extentions m_vExtentions;
		std::u16string m_name;
		std::u16string m_path;
		Layers m_mLayers;
		SceneDirtyState m_dirtyState = SceneDirtyState::Clean;
		bool m_loaded = false;
		bool m_keepLoaded = false;
		bool m_preLoaded = false;
		std::uint64_t m_uid = INVALID_UID;
		std::u16string m_uidString;
	};

	// "Scene_" and the UID text: the name of the scene's asset block.
	std::u16string makeSceneAssetBlockName(const Scene& scene);
	std::u16string makeSceneAssetBlockName(sys::WStringView uidText);
	std::u16string makeSceneAssetBlockName(const SceneRuntime& runtime);
	// The text after "Scene_", without checking that it is there.
	sys::WStringView parseSceneAssetBlock(sys::WStringView blockName) noexcept;
	// The text after "Scene_" when the block name starts with it (exact case), else empty.
	sys::WStringView tryParseSceneAssetBlock(sys::WStringView blockName) noexcept;
	// "NAME (UID)", for messages.
	std::u16string makeSceneDisplayString(const Scene& scene);
}
