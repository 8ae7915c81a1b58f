#pragma once
// The render area's package, made by the engine's set-up once the render
// back end exists: it owns the renderer and registers the render player
// system (under "Engine\Render"). Render nodes and passes join it with the
// renderer.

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
		void OnAddExtentions(const core::BaseContext& context) override;

	private:
		sys::Pointer<Renderer> m_pRenderer;
		Context m_context;
	};
}
