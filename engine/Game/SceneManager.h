#pragma once
// The registry of the scene-extension and layer-extension types: each typed
// template's Register appends its type's creator and static declaration, in
// registration order, and every scene and layer gets one instance of each.
// Scene loading, the loaded scenes and the scene systems join it with the
// scene manager proper.

#include "engine/Game/BaseSceneExtention.h"
#include "engine/Game/BaseSceneLayerExtention.h"
#include "sdk/System/ArrayView.h"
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
	class Scene;
	class SceneLayer;

	class SceneManager
	{
	public:
		using SceneExtentionCreator = sys::Pointer<BaseSceneExtention> (*)(const core::BaseContext& context);
		using LayerExtentionCreator = sys::Pointer<BaseSceneLayerExtention> (*)();

		SceneManager() noexcept = default;
		SceneManager(const SceneManager&) = delete;
		SceneManager& operator=(const SceneManager&) = delete;

		// The declarations must live as long as the manager (static declarations).
		void AddSceneExtention(SceneExtentionCreator creator, const SceneExtentionDeclaration& declaration);
		void AddLayerExtention(LayerExtentionCreator creator, const BaseSceneLayerExtention::Declaration& declaration);

		// Gives the scene one new extension of every registered type, in
		// registration order, each told the game and the scene.
		void InitScene(Scene& scene, const Game& game, const core::BaseContext& context) const;
		// A new layer of the scene with one new extension of every registered
		// layer type, each set up with the layer and the game.
		sys::Pointer<SceneLayer> CreateSceneLayer(const Scene& scene, const Game& game, std::u16string name,
			const core::BaseContext& context) const;

		sys::ArrayView<const SceneExtentionDeclaration* const, std::uint8_t> GetSceneExtentionDeclarations() const noexcept
		{
			return m_vSceneExtentionDeclarations;
		}
		sys::ArrayView<const BaseSceneLayerExtention::Declaration* const, std::uint8_t> GetLayerExtentionDeclarations() const noexcept
		{
			return m_vLayerExtentionDeclarations;
		}

	private:
		sys::Vector<SceneExtentionCreator, std::uint8_t> m_vSceneExtentionCreators;
		sys::Vector<const SceneExtentionDeclaration*, std::uint8_t> m_vSceneExtentionDeclarations;
		sys::Vector<LayerExtentionCreator, std::uint8_t> m_vLayerExtentionCreators;
		sys::Vector<const BaseSceneLayerExtention::Declaration*, std::uint8_t> m_vLayerExtentionDeclarations;
	};
}
