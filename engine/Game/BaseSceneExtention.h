#pragma once
// Scene extensions: every engine area and plug-in attaches its per-scene
// settings and data to each scene as one extension object per registered
// type. The scene loader creates, loads and saves them; the typed template in
// SceneExtention.h gives each type its index and declaration.

#include "engine/Core/AttributeDeclaration.h"
#include "engine/Core/AttributeReferenceEntry.h"

#include <string>
#include <utility>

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
	class SceneExtentionDeclaration;

	class BaseSceneExtention
	{
	public:
		virtual const SceneExtentionDeclaration& GetDeclaration() const = 0;
		virtual ~BaseSceneExtention() = default;

		// The scene holds no data for this extension.
		virtual void OnNew() = 0;
		virtual void OnPreLoad(const yaml::MapNode& map);
		virtual void OnPreLoadBinary(file::InFileStream& stream);
		virtual void OnBeginLoad();
		virtual void OnLoad(const yaml::MapNode& map) = 0;
		virtual void OnLoadBinary(file::InFileStream& stream) = 0;
		virtual void OnPostLoadBinary(file::InFileStream& stream);
		virtual void OnPostLoad() = 0;
		virtual void OnUnload() = 0;
		virtual void OnSave(yaml::MapNode& map) const = 0;
		virtual void OnPreSaveBinary(file::OutFileStream& stream) const;
		virtual void OnSaveBinary(file::OutFileStream& stream) const = 0;
		virtual void OnPostSaveBinary(file::OutFileStream& stream) const;

		void SetGame(const Game& game) noexcept { m_pGame = &game; }
		// OnChangeScene sees the new scene while GetScene still gives the old one.
		void SetScene(const Scene& scene)
		{
			OnChangeScene(scene);
			m_pScene = &scene;
		}

	protected:
		BaseSceneExtention() noexcept = default;
		BaseSceneExtention(const BaseSceneExtention&) noexcept = default;
		BaseSceneExtention& operator=(const BaseSceneExtention&) noexcept = default;

		// Null until set.
		const Game* GetGame() const noexcept { return m_pGame; }
		const Scene* GetScene() const noexcept { return m_pScene; }

	private:
		virtual void OnChangeScene(const Scene& scene);

		const Game* m_pGame = nullptr;
		const Scene* m_pScene = nullptr;
	};

	// Names a scene extension type and lists its settings. SavesExternal:
	// the scene files keep the extension's data apart from the scene document.
	class SceneExtentionDeclaration : public core::BaseReferenceDeclaration<core::ReferenceAttributeEntry<BaseSceneExtention>>
	{
	public:
		SceneExtentionDeclaration(std::u16string name, Entries entries, bool savesExternal) noexcept
			: BaseReferenceDeclaration(std::move(name), std::move(entries)), m_savesExternal(savesExternal)
		{
		}

		bool SavesExternal() const noexcept { return m_savesExternal; }

	private:
		bool m_savesExternal;
	};
}
