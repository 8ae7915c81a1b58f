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
//
// The object registry keeps the first accessor of a type for the rest of the
// process, while engines (and with them the game package's scene storage and
// the games' settings) may come and go: the accessors follow the storage of
// the latest registration and forget storages and settings that are
// destroyed, so that a lookup never reaches freed memory; without a storage
// or settings a lookup finds nothing.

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

		explicit SceneAccessor(SceneStorage& storage) noexcept : m_pStorage(&storage) {}

		void SetStorage(SceneStorage* storage) noexcept { m_pStorage = storage; }
		SceneStorage* GetStorage() const noexcept { return m_pStorage; }

	protected:
		std::u16string OnGetKey(const Scene& scene) const override;
		Scene* OnGetObject(sys::WStringView key, const core::VariableParseContext& context) const override;
		std::u16string OnDisplayStringFromObject(const Scene& scene) const override;

	private:
		SceneStorage* m_pStorage;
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
		// The registered scene and scene-layer accessors resolve in this storage from now on.
		void bindSceneStorage(SceneStorage& storage) noexcept;
		// Those bound to the storage forget it.
		void onSceneStorageDestroyed(const SceneStorage& storage) noexcept;
	}

	class SceneLayerAccessor final : public core::ObjectAccessor<std::u16string, SceneLayer, SceneLayerAccessor>
	{
	public:
		explicit SceneLayerAccessor(SceneStorage& storage) noexcept : m_pStorage(&storage) {}

		void SetStorage(SceneStorage* storage) noexcept { m_pStorage = storage; }
		SceneStorage* GetStorage() const noexcept { return m_pStorage; }

	protected:
		std::u16string OnGetKey(const SceneLayer& layer) const override;
		// A key without "::" names no layer; a scene UID that no stored scene
		// has is logged as an error.
		SceneLayer* OnGetObject(sys::WStringView key, const core::VariableParseContext& context) const override;
		std::u16string OnDisplayStringFromObject(const SceneLayer& layer) const override;

	private:
		SceneStorage* m_pStorage;
	};
}
