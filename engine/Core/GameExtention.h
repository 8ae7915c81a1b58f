#pragma once
// The project's list of plug-ins, kept as the game extension "Plugins".
// Loading the project loads every plug-in of the list (in the
// pre-construction pass, so that the game extension types the plug-ins
// register exist when the other extensions are created) and keeps them as
// one module instance; saving writes the list back. Each new set replaces
// the previous one only once it is completely loaded, and is announced
// through onModulesLoaded.

#include "engine/Core/ModuleIO.h"
#include "engine/Core/Signal.h"
#include "engine/Game/GameExtention.h"
#include "sdk/System/Pointer.h"

#include <string>

namespace vl::core
{
	struct BaseContext;
	class ModuleInstance;

	class GameExtention final : public game::GameExtention<GameExtention>
	{
	public:
		explicit GameExtention(const BaseContext& context) noexcept : m_io(context) {}
		GameExtention(GameExtention&& other) noexcept;
		// Unloads the plug-ins.
		~GameExtention() override;

		// Only after the first OnNew, OnLoad or OnLoadBinary.
		const ModuleInstance& GetInstance() const noexcept { return *m_pInstance; }

		static game::GameExtentionDeclaration GenerateDeclaration();

		// A new project: creates "../Plugins" and starts with no plug-ins.
		void OnNew() override;
		// The text form, with the plug-ins in "../Plugins/" (the working
		// directory is the project's data folder).
		void OnLoad(sys::StringView text) override;
		// The binary form, with the data files in "Plugins" (the working
		// directory is the built game's folder).
		void OnLoadBinary(file::InFileStream& stream) override;
		// The plug-ins stay loaded until the set is replaced or the extension goes.
		void OnUnload() override {}
		std::string OnSave() const override;
		void OnSaveBinary(file::OutFileStream& stream, BuildTarget target) const override;

		Signal<const ModuleInstance&> onModulesLoaded;

	private:
		ModuleIO m_io;
		sys::Pointer<ModuleInstance> m_pInstance;
	};
}
