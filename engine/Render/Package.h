#pragma once
// The render area's package, made by the engine's set-up once the render
// back end exists: it owns the renderer. Render nodes, passes and the render
// player system join it with the renderer; until then its passes register
// nothing.

#include "engine/Core/BasePackage.h"
#include "engine/Render/Context.h"
#include "engine/Render/Renderer.h"
#include "sdk/System/Pointer.h"

namespace vl::gfx
{
	class LoadContext;
}

namespace vl::render
{
	class Package : public core::BasePackage
	{
	public:
		// Takes the renderer, starts its jobs and gives it the load context.
		Package(sys::Pointer<Renderer>&& renderer, gfx::LoadContext& loadContext);

		Context& GetContext() noexcept { return m_context; }

		void OnRegisterTypes(const core::BaseContext&) override {}
		void OnRegisterEvents() override {}
		void OnAddExtentions(const core::BaseContext&) override {}

	private:
		sys::Pointer<Renderer> m_pRenderer;
		Context m_context;
	};
}
