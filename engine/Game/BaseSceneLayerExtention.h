#pragma once
// Scene-layer extensions: one object per registered type on every layer of
// a scene, for the data an area keeps per layer (a tile map's grid, say).
// The typed template in SceneLayerExtention.h gives each type its index and
// declaration; layer extensions have no declaration type of their own.

#include "engine/Core/AttributeDeclaration.h"
#include "engine/Core/AttributeReferenceEntry.h"

namespace vl::file
{
	class InFileStream;
	class OutFileStream;
}

namespace vl::yaml
{
	class MapNode;
}

namespace vl::game
{
	class Game;
	class Scene;
	class SceneLayer;

	class BaseSceneLayerExtention
	{
	public:
		using Declaration = core::BaseReferenceDeclaration<core::ReferenceAttributeEntry<BaseSceneLayerExtention>>;

		virtual const Declaration& GetDeclaration() const = 0;
		virtual ~BaseSceneLayerExtention() = default;

		virtual void OnLoad(const yaml::MapNode& map) = 0;
		virtual void OnLoadBinary(file::InFileStream& stream) = 0;
		virtual void OnUnload() = 0;
		virtual void OnSave(yaml::MapNode& map) const = 0;
		virtual void OnSaveBinary(file::OutFileStream& stream) const = 0;

		// Stores the layer, then hands the game to OnSetup.
		void Setup(const SceneLayer& layer, const Game& game)
		{
			m_pLayer = &layer;
			OnSetup(game);
		}
		// Null until set up.
		const SceneLayer* GetLayer() const noexcept { return m_pLayer; }
		// Only the very layer object that was set up, not one of the same name.
		bool BelongsToLayer(const SceneLayer& layer) const noexcept { return m_pLayer == &layer; }

	protected:
		BaseSceneLayerExtention() noexcept = default;
		BaseSceneLayerExtention(const BaseSceneLayerExtention&) noexcept = default;
		BaseSceneLayerExtention& operator=(const BaseSceneLayerExtention&) noexcept = default;

		// The scene of the layer; only once set up.
		const Scene& GetScene() const noexcept;

	private:
		virtual void OnSetup(const Game& game);

		const SceneLayer* m_pLayer = nullptr;
	};
}
