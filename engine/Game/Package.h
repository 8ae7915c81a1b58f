#pragma once
// The game area's package: owns the engine-wide game services (scene
// storage, scene manager, scene reader and writer, game manager) and
// publishes them as the game entry of the engine context. It registers the
// game area's script types (ScriptTypes.h), the game extensions "Scenes" and
// "Save", the scene and save-state game systems, the layer scene system, and
// the scene and developer player systems.

#include "engine/Core/BasePackage.h"
#include "engine/Game/Context.h"
#include "engine/Game/GameManager.h"
#include "engine/Game/SceneIO.h"
#include "engine/Game/SceneManager.h"
#include "engine/Game/SceneStorage.h"

namespace vl::game
{
	class Package : public core::BasePackage
	{
	public:
		Package() noexcept = default;
		Package(const Package&) = delete;
		Package& operator=(const Package&) = delete;

		Context& GetContext() noexcept { return m_context; }
		const Context& GetContext() const noexcept { return m_context; }

		// The object types "Scene", "GlobalLayer" and "SceneLayer", the enum
		// "ReleaseStage" and the struct "SaveVersion"; reads nothing of the context.
		void OnRegisterTypes(const core::BaseContext& context) override;
		void OnRegisterEvents() override {}
		void OnAddExtentions(const core::BaseContext& context) override;

	private:
		// Destroyed in reverse order: the game manager first, the scene storage last.
		SceneStorage m_sceneStorage;
		SceneManager m_sceneManager;
		SceneIO m_sceneIO{m_sceneManager, m_sceneStorage};
		GameManager m_gameManager;
		Context m_context{m_sceneStorage, m_sceneManager, m_sceneIO, m_gameManager};
	};
}
