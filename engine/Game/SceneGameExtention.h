#pragma once
// The project's scene settings ("Scenes"): the start scene (the attribute
// "StartScene", a scene reference stored with the project's attributes), the
// project-wide global layers with the counter of their keys, kept in the
// extension's own file "Scenes.vyml":
//
//     Scenes:
//         Version: 1
//         UID: 3                      the key the next global layer gets
//         GlobalLayers: {0: Water, 2: Night}
//
// Opening a project makes its scenes known to the scene storage: the text
// form finds and pre-loads the scene folders below "../Scenes" (from the
// "Game/Data/" working folder); the built form reads the scene list below
// from the project's data and has the scene manager load the scenes from
// their packages. Unloading the game empties the storage.
//
// Scene list of the built form (engine stream, read in OnPreLoadBinary):
//
//     next global-layer key (byte), global-layer count n (byte),
//     n x (name (wide string), key (byte))
//     scene count (uint32), then per scene:
//         UID (uint64), name (wide string), layers-only (bool)
//         layers-only false: keep loaded (bool), [debug: extension count check (byte)],
//             per scene extension its attributes (declaration order, typed
//             binary form), per scene extension its OnPreLoadBinary data,
//             layer count (byte), per layer: name (wide string),
//             serializable (bool), global-layer key (byte, 255: none), per
//             layer extension its attributes
//         layers-only true: layer count (byte), per layer: name,
//             serializable, global-layer key; the layers get no extensions.

#include "engine/Game/GameExtention.h"
#include "engine/Game/GlobalLayer.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <string>
#include <utility>

namespace vl::game
{
	class Scene;
	class SceneManager;
	class SceneStorage;

	class SceneGameExtention final : public GameExtention<SceneGameExtention>
	{
	public:
		using GlobalLayerEntry = std::pair<std::uint8_t, sys::Pointer<GlobalLayer>>;
		using GlobalLayers = sys::Vector<GlobalLayerEntry, std::uint8_t>;

		explicit SceneGameExtention(const core::BaseContext& context) noexcept;
		~SceneGameExtention() override;

		static GameExtentionDeclaration GenerateDeclaration();

		void SetGame(const Game& game) override { m_pGame = &game; }

		// The scene the game starts with; null when the project names none.
		Scene* GetStartScene() const noexcept { return m_pStartScene; }
		void SetStartScene(Scene* scene) noexcept { m_pStartScene = scene; }

		// A new layer with the next key; the key counter wraps after 255.
		GlobalLayer& AddGlobalLayer(std::u16string name);
		// The layer with the key; throws VLRuntimeError when there is none.
		GlobalLayer& AquireGlobalLayer(std::uint8_t key);
		// The layer with the key, or null.
		GlobalLayer* GetGlobalLayer(std::uint8_t key) const noexcept;
		sys::ArrayView<const GlobalLayerEntry, std::uint8_t> GetGlobalLayers() const noexcept { return m_vGlobalLayers; }
		std::uint8_t GetNextGlobalLayerKey() const noexcept { return m_nextGlobalLayerKey; }

		void OnNew() override;
		void OnPreLoad() override;
		void OnLoad(sys::StringView text) override;
		void OnPreLoadBinary(file::InFileStream& stream) override;
		void OnLoadBinary(file::InFileStream&) override {}
		void OnUnload() override;
		std::string OnSave() const override;
		// The build step writes the scene list; the extension writes nothing.
		void OnSaveBinary(file::OutFileStream&, core::BuildTarget) const override {}

	private:
		void ReadSceneBinary(file::InFileStream& stream, std::u16string folder);

		const core::BaseContext* m_pContext;
		SceneStorage* m_pStorage;
		SceneManager* m_pManager;
		Scene* m_pStartScene = nullptr;
		GlobalLayers m_vGlobalLayers;
		std::uint8_t m_nextGlobalLayerKey = 0;
		const Game* m_pGame = nullptr;
	};
}
