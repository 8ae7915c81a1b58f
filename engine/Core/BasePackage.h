#pragma once
// An engine area's entry into start-up. The engine runs each operation as a
// whole pass over its package list, in the order of the declarations below
// (the message handler pass comes last), so a package can rely on every
// other package's types when it registers assets, and so on.

#include "engine/Core/MessageHandler.h"
#include "sdk/System/Pointer.h"

namespace vl::asset2
{
	class Registry;
}

namespace vl::core
{
	struct BaseContext;

	class BasePackage
	{
	public:
		BasePackage() noexcept = default;
		BasePackage(const BasePackage&) noexcept {}
		// A package carries no data: copying copies nothing.
		BasePackage& operator=(const BasePackage&) noexcept { return *this; }
		virtual ~BasePackage() = 0;

		virtual void OnRegisterTypes(const BaseContext& context) = 0;
		// Does nothing unless the area has asset kinds.
		virtual void OnRegisterAssets2(asset2::Registry& registry);
		virtual void OnRegisterEvents() = 0;
		// The area's user message handler; empty unless the area listens to messages.
		virtual sys::Pointer<UserMessageHandler> OnCreateMessageHandler();
		virtual void OnAddExtentions(const BaseContext& context) = 0;
	};
}
