#pragma once
// The input area's package: owns the input module, which the GUI package is
// built with, registers the input game system (under "Engine\Input") and
// makes the message handler that feeds the module the window's keys. Key
// names, input handler assets and the other input systems join it with the
// input area.

#include "engine/Core/BasePackage.h"
#include "engine/Input/Context.h"
#include "engine/Input/Module.h"

namespace vl::input
{
	class Package : public core::BasePackage
	{
	public:
		Package() noexcept = default;

		Context& GetContext() noexcept { return m_context; }
		Module& GetModule() noexcept { return m_module; }

		void OnRegisterTypes(const core::BaseContext&) override {}
		void OnRegisterEvents() override {}
		void OnAddExtentions(const core::BaseContext& context) override;
		sys::Pointer<core::UserMessageHandler> OnCreateMessageHandler() override;

	private:
		Module m_module;
		Context m_context{m_module};
	};
}
