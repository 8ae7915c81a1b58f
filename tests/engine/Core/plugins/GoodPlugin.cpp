// A plug-in with a module object. Every call it receives, and the loading
// and closing of its library, is written to the log as a "TRACE" line, so
// that the tests can check the order of calls across engine and plug-in.

#include "engine/Core/Log.h"
#include "engine/Core/Module.h"
#include "engine/Core/RegisterStorage.h"

namespace
{
	void trace(const char* event)
	{
		vl::core::Log::Info(nullptr, "TRACE VlTestGood {}", event);
	}

	// Constructed when the library is loaded, destroyed when it is closed.
	struct LibraryLifetime
	{
		LibraryLifetime() { trace("library loaded"); }
		~LibraryLifetime() { trace("library closed"); }
	} s_lifetime;

	class GoodModule final : public vl::core::IModule
	{
	public:
		~GoodModule() override { trace("module destroyed"); }

		void Register(const vl::core::BaseContext&) override
		{
			trace("Register");
			vl::core::RegisterStorage::Register(u"Plugin\\VlTestGood", [](vl::sys::WStringView) { trace("deferred"); });
		}

		void OnPostLoad(const vl::core::BaseContext&) override { trace("OnPostLoad"); }
	};
}

extern "C" vl::core::IModule* CreateModule()
{
	return new GoodModule();
}
