#include "engine/Game/Scene.h"

#include <utility>

namespace vl::game
{
	Scene::Scene(std::u16string name, std::u16string path) noexcept : m_name(std::move(name)), m_path(std::move(path)) {}

	// The layers go before the extensions: layer extensions may still look at the scene.
	Scene::~Scene()
	{
		m_vLayers.Clear();
		m_vExtentions.Clear();
	}

	SceneLayer& Scene::AddLayer(sys::Pointer<SceneLayer> layer)
	{
		SceneLayer& added = *layer;
		m_vLayers.EmplaceBack(std::move(layer));
		return added;
	}

	SceneLayer* Scene::GetLayer(sys::WStringView name) const noexcept
	{
		for (const sys::Pointer<SceneLayer>& layer : m_vLayers)
			if (layer->GetName() == name)
				return layer.Get();
		return nullptr;
	}
}
