#pragma once
// The registry of the three per-scene extension points (scene extensions,
// layer extensions, scene systems): each typed template's Register appends
// its type's creator and static declaration, in registration order. The
// manager gives scenes and layers their extensions, creates scene runtimes,
// and loads and unloads scene contents with a use count per scene, so that a
// scene held by several users is loaded once and unloaded after the last.
//
// Loading reads the scene's document (text projects) or its package (built
// games, SetBinary) through the game context's scene reader; a failed load
// throws and leaves the scene unloaded, as it was.

#include "engine/Core/Signal.h"
#include "engine/Game/BaseSceneExtention.h"
#include "engine/Game/BaseSceneLayerExtention.h"
#include "engine/Game/BaseSceneSystem.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/HashMap.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <string>

namespace vl::core
{
	struct BaseContext;
}

namespace vl::game
{
	class Game;
	class GameContext;
	class Scene;
	class SceneLayer;
	class SceneRuntime;

	class SceneManager
	{
	public:
		using SceneExtentionCreator = sys::Pointer<BaseSceneExtention> (*)(const core::BaseContext& context);
		using LayerExtentionCreator = sys::Pointer<BaseSceneLayerExtention> (*)(const core::BaseContext& context);
		using SystemCreator = sys::Pointer<BaseSceneSystem> (*)();
		using Extentions = sys::Vector<sys::Pointer<BaseSceneExtention>, std::uint8_t>;

		// A scene held loaded for whoever keeps this; release it with UnloadScene on the manager.
		struct LoadedSceneBlock
		{
			Scene* scene = nullptr;
			SceneManager* manager = nullptr;
		};

		SceneManager() noexcept = default;
		SceneManager(const SceneManager&) = delete;
		SceneManager& operator=(const SceneManager&) = delete;

		// Emitted with a scene right before its contents are unloaded.
		core::Signal<const Scene&> onUnloadScene;

		// The declarations must live as long as the manager (static declarations).
		void AddSceneExtention(SceneExtentionCreator creator, const SceneExtentionDeclaration& declaration);
		void AddLayerExtention(LayerExtentionCreator creator, const BaseSceneLayerExtention::Declaration& declaration);
		void AddSystem(SystemCreator creator, const BaseSceneSystem::Declaration& declaration);

		sys::ArrayView<const SceneExtentionDeclaration* const, std::uint8_t> GetExtentionDeclarations() const noexcept
		{
			return m_vExtentionDeclarations;
		}
		sys::ArrayView<const BaseSceneLayerExtention::Declaration* const, std::uint8_t> GetLayerExtentionDeclarations() const noexcept
		{
			return m_vLayerExtentionDeclarations;
		}
		sys::ArrayView<const BaseSceneSystem::Declaration* const, std::uint8_t> GetSystemDeclarations() const noexcept
		{
			return m_vSystemDeclarations;
		}

		// One new extension of every registered type, in registration order,
		// each told the game and the scene.
		Extentions CreateExtentions(const Scene& scene, const Game& game, const core::BaseContext& context) const;
		// CreateExtentions, replacing the scene's extensions.
		void InitScene(Scene& scene, const Game& game, const core::BaseContext& context) const;
		// A new layer of the scene with one new extension of every registered
		// layer type, each set up with the layer and the game.
		sys::Pointer<SceneLayer> CreateSceneLayer(Scene& scene, const Game& game, std::u16string name,
			const core::BaseContext& context) const;
		// A runtime with one new system of every registered type, each
		// initialised, in registration order, with the game context and the runtime.
		sys::Pointer<SceneRuntime> CreateSceneRuntime(Scene& scene, const GameContext& context, bool primary) const;

		// Loads the contents when the scene is not loaded, then counts one more user.
		void LoadScene(Scene& scene, const Game& game, const core::BaseContext& context);
		LoadedSceneBlock LoadSceneBlock(Scene& scene, const Game& game, const core::BaseContext& context);
		// A scene made at run time counts as loaded, with one user unless it has users already.
		void OnNewScene(Scene& scene);
		// One user less; the last one unloads the contents unless the scene is kept loaded.
		void UnloadScene(Scene& scene);
		// The number of users, 0 for a scene that is not held.
		std::uint8_t GetUseCount(const Scene& scene) const noexcept;

		// Built games load scenes from their packages.
		void SetBinary(bool binary) noexcept { m_binary = binary; }
		bool IsBinary() const noexcept { return m_binary; }

	private:
		// Every system, first to last, with the runtime's own context: systems keep
		// it, so it must live as long as they do.
		static void InitSystems(const SceneRuntime& runtime);
		// Every layer extension (layers last to first) and scene extension (last to first) unloads.
		static void UnloadContents(Scene& scene);

		sys::Vector<SceneExtentionCreator, std::uint8_t> m_vExtentionCreators;
		sys::Vector<const SceneExtentionDeclaration*, std::uint8_t> m_vExtentionDeclarations;
		sys::Vector<LayerExtentionCreator, std::uint8_t> m_vLayerExtentionCreators;
		sys::Vector<const BaseSceneLayerExtention::Declaration*, std::uint8_t> m_vLayerExtentionDeclarations;
		sys::Vector<SystemCreator, std::uint8_t> m_vSystemCreators;
		sys::Vector<const BaseSceneSystem::Declaration*, std::uint8_t> m_vSystemDeclarations;
		bool m_binary = false;
		sys::HashMap<const Scene*, std::uint8_t> m_mUseCounts;
	};
}
