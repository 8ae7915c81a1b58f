#include "engine/Core/GameExtention.h"

#include "engine/Core/ModuleInstance.h"
#include "sdk/File/FileSystem.h"

#include <utility>

namespace vl::core
{
	GameExtention::GameExtention(GameExtention&& other) noexcept
		: game::GameExtention<GameExtention>(other), onModulesLoaded(std::move(other.onModulesLoaded)), m_io(other.m_io),
		  m_pInstance(std::move(other.m_pInstance))
	{
	}

	GameExtention::~GameExtention() = default;

	game::GameExtentionDeclaration GameExtention::GenerateDeclaration()
	{
		return game::GameExtentionDeclaration(u"Plugins", {}, true);
	}

	void GameExtention::OnNew()
	{
		file::createDirectories(u"../Plugins");
		m_pInstance = sys::makePointer<ModuleInstance>(ModuleInstance::Storages());
	}

	void GameExtention::OnLoad(sys::StringView text)
	{
		// The new set is complete before the assignment unloads the old one.
		m_pInstance = m_io.LoadFromFileData(text, u"../Plugins/");
		onModulesLoaded.Emit(*m_pInstance);
	}

	void GameExtention::OnLoadBinary(file::InFileStream& stream)
	{
		m_pInstance = m_io.LoadFromFileDataBinary(stream, u"Plugins");
		onModulesLoaded.Emit(*m_pInstance);
	}

	std::string GameExtention::OnSave() const
	{
		return m_io.SaveData(*m_pInstance);
	}

	void GameExtention::OnSaveBinary(file::OutFileStream& stream, BuildTarget target) const
	{
		m_io.SaveDataBinary(*m_pInstance, stream, target);
	}
}
