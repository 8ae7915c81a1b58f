#pragma once
// The keys by which files, values and scripts name the game area's objects:
//
//     Scene        its UID text (16 hexadecimal digits)      null: "NULL"
//     GlobalLayer  its one-byte key, as an integer          null: -1
//     SceneLayer   "SCENE_UID::LAYER_NAME"                   null: "NULL"
//
// A scene UID that the storage does not hold yet gives a placeholder scene
// "<UNKNOWN_NAME>" with that UID, which the storage keeps: references are
// read before the scene list is, and the list fills the placeholder in.
// Global layers are looked up in the current game's scene settings, which
// the object registry hands over with every new game.

#include "engine/Core/ObjectAccessor.h"

#include <cstdint>
#include <string>

namespace vl::game
{
	class GlobalLayer;
	class Scene;
	class SceneGameExtention;
	class SceneLayer;
	class SceneStorage;

	class SceneAccessor final : public core::ObjectAccessor<std::u16string, Scene, SceneAccessor>
	{
	public:
		static constexpr sys::WStringView UNKNOWN_NAME = u"<UNKNOWN_NAME>";

		explicit SceneAccessor(SceneStorage& storage) noexcept : m_storage(storage) {}

	protected:
		std::u16string OnGetKey(const Scene& scene) const override;
		Scene* OnGetObject(sys::WStringView key, const core::VariableParseContext& context) const override;
		std::u16string OnDisplayStringFromObject(const Scene& scene) const override;

	private:
		SceneStorage& m_storage;
	};

	class GlobalLayerAccessor final : public core::ObjectAccessor<std::int32_t, GlobalLayer, GlobalLayerAccessor>
	{
	public:
		GlobalLayerAccessor() noexcept = default;

		// Takes the game's scene settings; none when the game has no "Scenes" extension.
		void OnChangeGame(const Game& game) override;
		// The settings are being destroyed: a later lookup must not reach them.
		void OnSceneSettingsDestroyed(const SceneGameExtention& settings) noexcept;

	protected:
		std::int32_t OnGetKey(const GlobalLayer& layer) const override;
		// Only once a game was handed over.
		GlobalLayer* OnGetObject(std::int32_t key, const core::VariableParseContext& context) const override;
		std::u16string OnDisplayStringFromObject(const GlobalLayer& layer) const override;

	private:
		SceneGameExtention* m_pSceneExtention = nullptr;
	};

	namespace impl
	{
		// Tells the registered global-layer accessor, if any, that the settings go.
		void onSceneSettingsDestroyed(const SceneGameExtention& settings) noexcept;
	}

	class SceneLayerAccessor final : public core::ObjectAccessor<std::u16string, SceneLayer, SceneLayerAccessor>
	{
	public:
		explicit SceneLayerAccessor(SceneStorage& storage) noexcept : m_storage(storage) {}

	protected:
		std::u16string OnGetKey(const SceneLayer& layer) const override;
		// A key without "::" names no layer; a scene UID that no stored scene
		// has is logged as an error.
		SceneLayer* OnGetObject(sys::WStringView key, const core::VariableParseContext& context) const override;
		std::u16string OnDisplayStringFromObject(const SceneLayer& layer) const override;

	private:
		SceneStorage& m_storage;
	};
}
