#include "engine/Render/RenderPass.h"

#include "engine/Gfx/Camera.h"
#include "engine/Render/BaseRenderView.h"
#include "engine/Render/Stage.h"

namespace vl::render
{
	RenderPass::RenderPass(std::uint16_t cbufferSize) noexcept : m_cbufferSize(cbufferSize) {}

	RenderPass::~RenderPass() = default;

	void RenderPass::SetScene(const game::SceneContext&) {}

	void RenderPass::Update(float) {}

	void RenderPass::Resize(math::Vector2<int> size)
	{
		if (m_pStage)
			m_pStage->SetViewport(size);
	}

	void RenderPass::Render(double alpha) const
	{
		OnRender(alpha);
		m_pStage->Submit();
	}

	void RenderPass::SetupStage(BaseRenderView& view, bool sorted)
	{
		m_pStage = view.CreateStage(sorted);
		SetView(view);
		OnSetup();
	}

	const gfx::Camera2D* RenderPass::GetCamera2D() const noexcept
	{
		return gfx::Camera2D::Cast(m_pCamera);
	}

	void RenderPass::SetView(BaseRenderView&) {}

	void RenderPass::OnSetup() {}
}
