#pragma once
// One named part of a scene: its order in the scene, whether its switched
// state outlives the scene's unloading, the project-wide global layer it
// follows (if any) and one instance of every registered layer extension (at
// the extension's type index), which hold the layer's content. Layers are
// made by SceneManager::CreateSceneLayer and owned by their scene.

#include "engine/Game/BaseSceneLayerExtention.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <string>

namespace vl::game
{
	class GlobalLayer;
	class Scene;

	class SceneLayer
	{
	public:
		using Extentions = sys::Vector<sys::Pointer<BaseSceneLayerExtention>, std::uint8_t>;

		// The order a layer has until its scene numbers it.
		static constexpr std::uint8_t NO_ORDER = 255;
		// The global-layer key of a layer that follows none.
		static constexpr std::uint8_t NO_GLOBAL_LAYER = 255;

		SceneLayer(Scene& scene, std::u16string name) noexcept;
		SceneLayer(const SceneLayer&) = delete;
		SceneLayer& operator=(const SceneLayer&) = delete;
		// The extensions go from the last to the first.
		~SceneLayer();

		Scene& GetScene() noexcept { return *m_pScene; }
		const Scene& GetScene() const noexcept { return *m_pScene; }
		sys::WStringView GetName() const noexcept { return m_name; }
		// Only through Scene::RenameLayer, which also re-keys the scene's layer map.
		void SetName(std::u16string name) noexcept;

		std::uint8_t GetOrder() const noexcept { return m_order; }
		void SetOrder(std::uint8_t order) noexcept { m_order = order; }

		bool IsSerializable() const noexcept { return m_serializable; }
		void SetSerializable(bool serializable) noexcept { m_serializable = serializable; }

		// Null when the layer follows no global layer.
		const GlobalLayer* GetGlobalLayer() const noexcept { return m_pGlobalLayer; }
		void SetGlobalLayer(const GlobalLayer* globalLayer) noexcept { m_pGlobalLayer = globalLayer; }
		bool IsGlobal() const noexcept { return m_pGlobalLayer != nullptr; }
		// The global layer's key, or NO_GLOBAL_LAYER.
		std::uint8_t GetGlobalLayerKey() const noexcept;

		// One extension per registered type, in type-index order.
		void SetExtentions(Extentions extentions) noexcept;
		sys::ArrayView<const sys::Pointer<BaseSceneLayerExtention>, std::uint8_t> GetExtentions() const noexcept { return m_vExtentions; }

		// "SCENE_UID::NAME": how data and scripts name the layer.
		std::u16string MakeKey() const;
		// "SCENE_NAME - NAME", for messages.
		std::u16string MakeDisplayString() const;

	private:
		Extentions m_vExtentions;
		Scene* m_pScene;
		std::u16string m_name;
		bool m_serializable = true;
		std::uint8_t m_order = NO_ORDER;
		const GlobalLayer* m_pGlobalLayer = nullptr;
	};
}
