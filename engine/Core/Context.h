#pragma once
// The core area's entry of the engine context (BaseContext::core): the
// engine-wide services of the core package. Every area and plug-in reaches
// the plug-in module manager, the message handler and the main window
// module through it.

namespace vl::core
{
	class ModuleManager;
	class MessageHandler;
	class WindowModule;

	struct Context
	{
		ModuleManager* moduleManager = nullptr;
		MessageHandler* messageHandler = nullptr;
		WindowModule* windowModule = nullptr;
	};
}
