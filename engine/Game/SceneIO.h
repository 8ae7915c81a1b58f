#pragma once
// Reading and writing scenes, in two forms.
//
// Text form (a project under development): one folder per scene below the
// game's "Scenes" folder, named after the scene, holding "Scene.vscene2":
//
//     Scene:
//         Version: 2
//         UID: 000000000000002A          16 hexadecimal digits; missing: made from the name
//         KeepLoaded: 0                  not read in version 1
//         Extentions:                    one map per scene extension, by name
//             NAME: {Attributes: {...}, ...the extension's own keys}
//         Layers:                        one map per layer, in layer order
//             NAME:
//                 GlobalLayer: NULL      reference to a project-wide layer
//                 IsSerializable: 1      only for a layer without global layer
//                 Extentions: {NAME: {Attributes: {...}, ...}}
//
// Extensions are written in name order (UTF-16 code units); attributes only
// when they differ from their defaults. Versions 0 to 2 are read (0 with a
// warning, like 2); newer ones are refused.
//
// Built form (a shipped game): "UID.vpak" in the game's "Scenes/" folder, a
// compressed engine stream: every scene extension's OnLoadBinary data, then
// every scene extension's OnPostLoadBinary data, then per layer every layer
// extension's OnLoadBinary data. In a debug stream each extension's part and
// each layer starts with its name as a custom-stored value. The layers and
// the attributes come from the project's scene list instead.
//
// The document of every scene found is cached by UID: pre-loading and
// loading use the document read when the scene was found. A scene found
// again keeps what it has, and a folder tree holding the same UID twice
// keeps the scene found first (with a warning), so a scene never mixes two
// documents. Every operation runs in the scene's
// folder and restores the working directory on every exit.

#include "engine/YAML/Doc.h"
#include "sdk/System/HashMap.h"
#include "sdk/System/StringView.h"

#include <cstdint>
#include <variant>

namespace vl::core
{
	struct BaseContext;
}

namespace vl::yaml
{
	class MapNode;
}

namespace vl::game
{
	class Game;
	class Scene;
	class SceneManager;
	class SceneStorage;

	class SceneIO
	{
	public:
		// Told of a scene loaded from text for which no document was found.
		using MissingDocumentCallback = void (*)(void* user, Scene& scene);

		static constexpr sys::WStringView SCENE_FILE = u"Scene.vscene2";
		static constexpr sys::WStringView SCENE_EXTENSION = u"vscene2";
		static constexpr std::uint8_t SCENE_VERSION = 2;

		SceneIO(SceneManager& manager, SceneStorage& storage);
		SceneIO(const SceneIO&) = delete;
		SceneIO& operator=(const SceneIO&) = delete;
		~SceneIO();

		SceneManager& GetManager() const noexcept { return m_manager; }
		SceneStorage& GetStorage() const noexcept { return m_storage; }
		void SetMissingDocumentCallback(MissingDocumentCallback callback, void* user) noexcept;

		// Registers every scene below the folder (files "*.vscene2", recursively);
		// a missing folder holds none. Errors of the walk or of a scene propagate.
		void FindScenes(sys::WStringView folder, const Game& game, const core::BaseContext& context) const;
		// Reads "Scene.vscene2" of the folder that holds the path; returns the stored scene.
		Scene& FindSceneFromFile(sys::WStringView path, const Game& game, const core::BaseContext& context) const;
		// The attributes of the scene's extensions and layer extensions, from its document.
		void PreLoadScene(Scene& scene) const;
		// The contents of the scene's extensions and layer extensions, from its document.
		void LoadSceneFromFile(Scene& scene) const;
		// The same from "UID.vpak" in the working directory; stream errors propagate.
		void LoadSceneFromFileBinary(Scene& scene) const;
		// Full: writes "Scene.vscene2" into the scene's folder and caches it.
		// Otherwise only the extensions that save outside the document save.
		void SaveScene(const Scene& scene, bool full) const;

	private:
		// The reading of LoadSceneFromFileBinary, from the scene's package.
		void ReadSceneBinary(Scene& scene, sys::WStringView fileName) const;
		struct CachedDocument
		{
			std::variant<yaml::InDoc, yaml::OutDoc> document;
			// Into the document; null for a section the document lacks.
			const yaml::MapNode* root = nullptr;
			const yaml::MapNode* extentions = nullptr;
			const yaml::MapNode* layers = nullptr;
		};

		const CachedDocument* FindDocument(const Scene& scene) const noexcept;

		MissingDocumentCallback m_missingDocumentCallback = nullptr;
		void* m_pMissingDocumentUser = nullptr;
		SceneManager& m_manager;
		SceneStorage& m_storage;
		mutable sys::HashMap<std::uint64_t, CachedDocument> m_mDocuments;
	};
}
