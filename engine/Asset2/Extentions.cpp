#include "engine/Asset2/Extentions.h"

#include "engine/Asset2/Context.h"
#include "engine/Asset2/Package.h"
#include "engine/Core/BaseContext.h"
#include "engine/Core/Context.h"
#include "engine/Core/ModuleManager.h"
#include "engine/Game/Scene.h"
#include "sdk/File/WorkingDirectory.h"
#include "sdk/System/Format.h"

namespace vl::asset2
{
	IO& impl::getIOFromContext(const core::BaseContext& context) { return *context.asset2->io; }

	void EngineExtention::Load()
	{
		m_handler.Load();
		m_handler.PostLoad();
	}

	void EngineExtention::Save() { m_handler.Save(); }

	void EngineExtention::LoadBinary(file::InFileStream& stream)
	{
		m_handler.LoadBinary(stream);
		m_handler.PostLoad();
	}

	void EngineExtention::SaveBinary(file::OutFileStream& stream) { m_handler.SaveBinary(stream); }

	GameExtention::GameExtention(const core::BaseContext& context)
		: m_handler(impl::getIOFromContext(context), core::Scope::Game, false, u"Game")
	{
	}

	game::GameExtentionDeclaration GameExtention::GenerateDeclaration() { return game::GameExtentionDeclaration(u"Assets", {}, false); }

	void GameExtention::OnNew()
	{
		// The project reader stands in "Game/Data/"; the block lies in "Game/Assets/".
		file::WorkingDirectory inGame(u"..\\", true);
		m_handler.New();
		m_handler.PostLoad();
	}

	void GameExtention::OnLoad(sys::StringView)
	{
		file::WorkingDirectory inGame(u"..\\", true);
		m_handler.Load();
		m_handler.PostLoad();
	}

	void GameExtention::OnLoadBinary(file::InFileStream& stream)
	{
		m_handler.LoadBinary(stream);
		m_handler.PostLoad();
	}

	void GameExtention::OnUnload() { m_handler.Unload(); }

	std::string GameExtention::OnSave() const
	{
		m_handler.Save();
		return {};
	}

	void GameExtention::OnSaveBinary(file::OutFileStream& stream, core::BuildTarget) const { m_handler.SaveBinary(stream); }

	SceneExtention::SceneExtention(const core::BaseContext& context)
		: m_handler(impl::getIOFromContext(context), core::Scope::Scene, false)
	{
		m_handler.RegisterDisplayNameQuery(core::bind<&SceneExtention::QueryDisplayName>(this));
	}

	game::SceneExtentionDeclaration SceneExtention::GenerateDeclaration()
	{
		return game::SceneExtentionDeclaration(u"Assets", {}, true);
	}

	std::u16string SceneExtention::QueryDisplayName() const
	{
		const game::Scene* scene = GetScene();
		return sys::format(u"Scene ({0})", scene ? scene->GetName() : sys::WStringView());
	}

	void SceneExtention::OnNew()
	{
		if (BlockHandler::DirExists())
			m_handler.Load();
		else
			m_handler.New();
	}

	void SceneExtention::OnLoad(const yaml::MapNode&) { m_handler.Load(); }
	void SceneExtention::OnLoadBinary(file::InFileStream& stream) { m_handler.LoadBinary(stream); }
	void SceneExtention::OnPostLoad() { m_handler.PostLoad(); }
	void SceneExtention::OnUnload() { m_handler.Unload(); }
	void SceneExtention::OnSave(yaml::MapNode&) const { m_handler.Save(); }
	void SceneExtention::OnSaveBinary(file::OutFileStream& stream) const { m_handler.SaveBinary(stream); }
	void SceneExtention::OnChangeScene(const game::Scene& scene) { m_handler.SetName(game::makeSceneAssetBlockName(scene)); }

	PluginExtention::PluginExtention(const core::BaseContext& context, bool editor)
		: m_handler(impl::getIOFromContext(context), core::Scope::Plugin, editor)
	{
	}

	void PluginExtention::OnLoad(sys::WStringView pluginName, sys::StringView)
	{
		m_handler.SetName(pluginName.ToString());
		m_handler.Load();
		m_handler.PostLoad();
	}

	void PluginExtention::OnLoadBinary(sys::WStringView pluginName, file::InFileStream& stream)
	{
		m_handler.SetName(pluginName.ToString());
		m_handler.LoadBinary(stream);
		m_handler.PostLoad();
	}

	void PluginExtention::OnUnload(sys::WStringView) { m_handler.Unload(); }

	std::string PluginExtention::OnSave()
	{
		m_handler.Save();
		return {};
	}

	void PluginExtention::OnSaveBinary(file::OutFileStream& stream) { m_handler.SaveBinary(stream); }

	void Package::OnAddExtentions(const core::BaseContext& context)
	{
		context.core->moduleManager->AddPluginExtention<PluginExtention>(u"Assets2");
		GameExtention::Register(context, false);
		SceneExtention::Register(context);
		core::impl::getEngineIOFromContext(context).AddExtention(u"Assets2", sys::makePointer<EngineExtention>(m_io));
	}
}
