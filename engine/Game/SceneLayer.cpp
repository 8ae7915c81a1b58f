#include "engine/Game/SceneLayer.h"

#include "engine/Game/GlobalLayer.h"
#include "engine/Game/Scene.h"
#include "sdk/System/Format.h"

#include <utility>

namespace vl::game
{
	SceneLayer::SceneLayer(Scene& scene, std::u16string name) noexcept : m_pScene(&scene), m_name(std::move(name)) {}

	SceneLayer::~SceneLayer()
	{
		m_vExtentions.Clear();
	}

	void SceneLayer::SetName(std::u16string name) noexcept
	{
		m_name = std::move(name);
	}

	std::uint8_t SceneLayer::GetGlobalLayerKey() const noexcept
	{
		return m_pGlobalLayer ? m_pGlobalLayer->GetUID() : NO_GLOBAL_LAYER;
	}

	void SceneLayer::SetExtentions(Extentions extentions) noexcept
	{
		m_vExtentions = std::move(extentions);
	}

	std::u16string SceneLayer::MakeKey() const
	{
		return sys::format(u"{}::{}", m_pScene->GetUIDString(), m_name);
	}

	std::u16string SceneLayer::MakeDisplayString() const
	{
		return sys::format(u"{} - {}", m_pScene->GetName(), m_name);
	}
}
