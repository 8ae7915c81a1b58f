#include "engine/Game/ObjectAccessors.h"

#include "engine/Core/ObjectRegistry.h"
#include "engine/Game/BaseGameExtention.h"
#include "engine/Game/Game.h"
#include "engine/Game/GlobalLayer.h"
#include "engine/Game/Log.h"
#include "engine/Game/Scene.h"
#include "engine/Game/SceneGameExtention.h"
#include "engine/Game/SceneLayer.h"
#include "engine/Game/SceneStorage.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/StringConversion.h"

namespace vl::game
{
	std::u16string SceneAccessor::OnGetKey(const Scene& scene) const
	{
		return scene.GetUIDString().ToString();
	}

	Scene* SceneAccessor::OnGetObject(sys::WStringView key, const core::VariableParseContext&) const
	{
		if (key.IsEmpty() || !m_pStorage)
			return nullptr;
		const std::uint64_t uid = sys::parseHex64(key);
		if (Scene* scene = m_pStorage->GetScene(uid))
			return scene;
		sys::Pointer<Scene> placeholder = sys::makePointer<Scene>(UNKNOWN_NAME.ToString(), std::u16string());
		placeholder->SetUID(uid);
		return &m_pStorage->AddScene(std::move(placeholder));
	}

	std::u16string SceneAccessor::OnDisplayStringFromObject(const Scene& scene) const
	{
		return scene.GetName().ToString();
	}

	void GlobalLayerAccessor::OnChangeGame(const Game& game)
	{
		m_pSceneExtention = static_cast<SceneGameExtention*>(game.FindExtention(SceneGameExtention::GetStaticType()));
	}

	void GlobalLayerAccessor::OnSceneSettingsDestroyed(const SceneGameExtention& settings) noexcept
	{
		if (m_pSceneExtention == &settings)
			m_pSceneExtention = nullptr;
	}


	namespace
	{
		template <class Accessor, class Object>
		Accessor* registeredAccessor() noexcept
		{
			return dynamic_cast<Accessor*>(core::ObjectRegistry::GetObjectAccessor(core::ObjectHelper<Object>::GetStaticType()));
		}
	}

	void impl::bindSceneStorage(SceneStorage& storage) noexcept
	{
		if (auto* scenes = registeredAccessor<SceneAccessor, Scene>())
			scenes->SetStorage(&storage);
		if (auto* layers = registeredAccessor<SceneLayerAccessor, SceneLayer>())
			layers->SetStorage(&storage);
	}

	void impl::onSceneStorageDestroyed(const SceneStorage& storage) noexcept
	{
		if (auto* scenes = registeredAccessor<SceneAccessor, Scene>(); scenes && scenes->GetStorage() == &storage)
			scenes->SetStorage(nullptr);
		if (auto* layers = registeredAccessor<SceneLayerAccessor, SceneLayer>(); layers && layers->GetStorage() == &storage)
			layers->SetStorage(nullptr);
	}

	void impl::onSceneSettingsDestroyed(const SceneGameExtention& settings) noexcept
	{
		if (auto* layers = registeredAccessor<GlobalLayerAccessor, GlobalLayer>())
			layers->OnSceneSettingsDestroyed(settings);
	}

	std::int32_t GlobalLayerAccessor::OnGetKey(const GlobalLayer& layer) const
	{
		return layer.GetUID();
	}

	GlobalLayer* GlobalLayerAccessor::OnGetObject(std::int32_t key, const core::VariableParseContext&) const
	{
		if (!m_pSceneExtention || key < 0 || key > 255)
			return nullptr;
		return m_pSceneExtention->GetGlobalLayer(static_cast<std::uint8_t>(key));
	}

	std::u16string GlobalLayerAccessor::OnDisplayStringFromObject(const GlobalLayer& layer) const
	{
		return layer.GetDisplayName();
	}

	std::u16string SceneLayerAccessor::OnGetKey(const SceneLayer& layer) const
	{
		return layer.MakeKey();
	}

	SceneLayer* SceneLayerAccessor::OnGetObject(sys::WStringView key, const core::VariableParseContext&) const
	{
		constexpr sys::WStringView separator = u"::";
		if (!m_pStorage)
			return nullptr;
		const std::size_t at = key.Find(separator);
		const sys::WStringView sceneKey = at == sys::WStringView::npos ? key : key.SubView(0, at);
		const Scene* scene = m_pStorage->GetScene(sceneKey);
		if (!scene)
		{
			Log::Error(nullptr, "No scene with UID '{}' exists trying to access layer '{}'", sceneKey, key);
			return nullptr;
		}
		if (at == sys::WStringView::npos)
			return nullptr;
		return scene->TryGetLayer(key.SubView(at + separator.Size()));
	}

	std::u16string SceneLayerAccessor::OnDisplayStringFromObject(const SceneLayer& layer) const
	{
		return layer.MakeDisplayString();
	}
}
