#pragma once
// Registration work that has to wait until all packages, or one plug-in's
// module, have registered their types: queued under a source path
// ("Application\Core", "Plugin\Plavin") and run once by ExecuteRegister.

#include "engine/Core/Delegate.h"
#include "sdk/System/StringView.h"

namespace vl::core
{
	class RegisterStorage
	{
	public:
		using RegisterAction = Action<sys::WStringView>;

		// Queues the action under the name, after those queued before.
		static void Register(sys::WStringView name, RegisterAction action);
		// Runs every queued action once, in queue order per name, handing it
		// the name, and empties the queue. Actions queued while it runs wait
		// for the next call. When an action throws, the call ends and the
		// actions that did not run stay queued.
		static void ExecuteRegister();
	};
}
