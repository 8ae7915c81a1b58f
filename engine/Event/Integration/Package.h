#pragma once
// The script area's package. Its construction registers the global scope and
// the root of the script block tree; its type registration adds the
// enumerations of the script class model. Script types, script function
// bindings and the script game system join it with the script area.

#include "engine/Core/BasePackage.h"
#include "engine/Event/Context.h"

namespace vl::event
{
	class Package : public core::BasePackage
	{
	public:
		Package();

		Context& GetContext() noexcept { return m_context; }

		void OnRegisterTypes(const core::BaseContext&) override;
		void OnRegisterEvents() override {}
		void OnAddExtentions(const core::BaseContext&) override {}

	private:
		Context m_context;
	};

	// "EventVisibility", "GetterVisibility" and "MethodType"; registered once per process.
	void registerScriptClassEnums();
}
