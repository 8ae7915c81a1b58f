#include "engine/Render/Package.h"

#include "engine/Render/PlayerSystem.h"

#include <utility>

namespace vl::render
{
	Package::Package(sys::Pointer<Renderer>&& renderer, gfx::LoadContext& loadContext)
		: m_pRenderer(std::move(renderer)), m_context{*m_pRenderer}
	{
		m_pRenderer->StartJobs();
		m_pRenderer->SetLoadContext(loadContext);
	}

	void Package::OnAddExtentions(const core::BaseContext& context)
	{
		PlayerSystem::Register(context, u"Engine\\Render");
	}
}
