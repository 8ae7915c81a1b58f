#include "engine/Render/Package.h"

#include <utility>

namespace vl::render
{
	Package::Package(sys::Pointer<Renderer>&& renderer, gfx::LoadContext& loadContext)
		: m_pRenderer(std::move(renderer)), m_context{*m_pRenderer}
	{
		m_pRenderer->StartJobs();
		m_pRenderer->SetLoadContext(loadContext);
	}
}
