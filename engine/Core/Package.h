#pragma once
// The core area's package: owns the engine-wide message handler, the main
// window module and the plug-in module manager, which every area reaches
// through the context; registers the base value types before any other type,
// and adds the plug-in list and time settings game extensions, the game time
// system and the window player system.

#include "engine/Core/BasePackage.h"
#include "engine/Core/Context.h"
#include "engine/Core/MessageHandler.h"
#include "engine/Core/ModuleManager.h"
#include "engine/Core/WindowModule.h"
#include "platform/window/WindowTypes.h"

namespace vl::core
{
	class Package final : public BasePackage
	{
	public:
		explicit Package(platform::InstanceHandle instance);
		Package(const Package&) = delete;
		Package& operator=(const Package&) = delete;
		// The module manager goes first, the message handler last.
		~Package() override;

		// The default plug-in folder: the absolute form of "../Game/Plugins/"
		// against the working directory now. The engine calls it once its
		// context exists, before the first package pass.
		void SetupDefaultModulesPath();

		Context& GetContext() noexcept { return m_context; }

		// "Bool", "Float", "Int", "String", "Byte" and the enumeration "ClassUsage".
		void OnRegisterTypes(const BaseContext& context) override;
		void OnRegisterEvents() override;
		// The game extensions "Plugins" (pre-construction) and the time
		// settings, the game time system under "Application\Core", and the
		// window player system.
		void OnAddExtentions(const BaseContext& context) override;

	private:
		MessageHandler m_messageHandler;
		WindowModule m_windowModule;
		ModuleManager m_moduleManager;
		Context m_context;
	};
}
