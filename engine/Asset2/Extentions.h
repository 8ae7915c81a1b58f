#pragma once
// The owners of the asset blocks: the engine extension (block "Engine", read
// with the engine data), the game extension (block "Game", read with the
// project), the scene extension (one block per scene, "Scene_{uid}") and the
// plug-in extension (one block per plug-in, named after it). Each embeds one
// block handler and forwards its host's load, save and unload calls to it.

#include "engine/Asset2/BlockHandler.h"
#include "engine/Core/BuildTarget.h"
#include "engine/Core/EngineIO.h"
#include "engine/Core/PluginExtention.h"
#include "engine/Game/GameExtention.h"
#include "engine/Game/SceneExtention.h"
#include "sdk/System/StringView.h"

#include <string>

namespace vl::core
{
	struct BaseContext;
}

namespace vl::asset2
{
	class IO;

	namespace impl
	{
		IO& getIOFromContext(const core::BaseContext& context);
	}

	class EngineExtention final : public core::EngineExtention<EngineExtention>
	{
	public:
		explicit EngineExtention(IO& io) : m_handler(io, core::Scope::Engine, false, u"Engine") {}

		void Load() override;
		void Save() override;
		void LoadBinary(file::InFileStream& stream) override;
		void SaveBinary(file::OutFileStream& stream) override;

		const BlockHandler& GetHandler() const noexcept { return m_handler; }

	private:
		BlockHandler m_handler;
	};

	class GameExtention final : public game::GameExtention<GameExtention>
	{
	public:
		explicit GameExtention(const core::BaseContext& context);

		static game::GameExtentionDeclaration GenerateDeclaration();
		const BlockHandler& GetHandler() const noexcept { return m_handler; }

		void OnNew() override;
		void OnLoad(sys::StringView text) override;
		void OnLoadBinary(file::InFileStream& stream) override;
		void OnUnload() override;
		std::string OnSave() const override;
		void OnSaveBinary(file::OutFileStream& stream, core::BuildTarget target) const override;

	private:
		BlockHandler m_handler;
	};

	class SceneExtention final : public game::SceneExtention<SceneExtention>
	{
	public:
		explicit SceneExtention(const core::BaseContext& context);

		static game::SceneExtentionDeclaration GenerateDeclaration();
		const BlockHandler& GetHandler() const noexcept { return m_handler; }

		void OnNew() override;
		void OnLoad(const yaml::MapNode& map) override;
		void OnLoadBinary(file::InFileStream& stream) override;
		void OnPostLoad() override;
		void OnUnload() override;
		void OnSave(yaml::MapNode& map) const override;
		void OnSaveBinary(file::OutFileStream& stream) const override;

	private:
		void OnChangeScene(const game::Scene& scene) override;
		// "Scene ({name})" of the extension's scene.
		std::u16string QueryDisplayName() const;

		BlockHandler m_handler;
	};

	class PluginExtention final : public core::PluginExtention<PluginExtention>
	{
	public:
		PluginExtention(const core::BaseContext& context, bool editor);

		const BlockHandler& GetHandler() const noexcept { return m_handler; }

		void OnLoad(sys::WStringView pluginName, sys::StringView text) override;
		void OnLoadBinary(sys::WStringView pluginName, file::InFileStream& stream) override;
		void OnUnload(sys::WStringView pluginName) override;
		std::string OnSave() override;
		void OnSaveBinary(file::OutFileStream& stream) override;

	private:
		BlockHandler m_handler;
	};
}
