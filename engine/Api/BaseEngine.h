#pragma once
// The engine object. This form holds the package list and the package passes
// of set-up; window, render interface, loading and the game loop join it with
// the engine runtime.

#include "sdk/System/FunctionRef.h"
#include "sdk/System/Vector.h"

#include <cstdint>

namespace vl::asset2
{
	class Registry;
}

namespace vl::core
{
	struct BaseContext;
	class BasePackage;
	class MessageHandler;
	class Window;
}

namespace vl::api
{
	class BaseEngine
	{
	public:
		BaseEngine(const BaseEngine&) = delete;
		BaseEngine& operator=(const BaseEngine&) = delete;
		virtual ~BaseEngine();

		// The main window; the engine's construction creates it.
		core::Window& GetWindow() noexcept { return *m_pMainWindow; }

	protected:
		BaseEngine() noexcept = default;

		// Appends the package to the list; the list owns nothing and holds at
		// most 255 packages.
		void AddPackage(core::BasePackage& package);

		// The registration passes of set-up, each over the whole package list
		// before the next: types, asset kinds, script functions, then the system
		// script functions, extensions, and last the user message handlers, which
		// go to the message handler with their ownership.
		void RunPackagePasses(const core::BaseContext& context, asset2::Registry& assetRegistry,
			core::MessageHandler& messageHandler, sys::FunctionRef<void()> registerSystemScriptFunctions);

		// Registration order; not owning.
		sys::Vector<core::BasePackage*, std::uint8_t> m_vPackages;
		// Owned by the core package's window module.
		core::Window* m_pMainWindow = nullptr;
	};
}
