#include "engine/Entity/Runtime/EntityRenderPass.h"

#include "engine/Entity/Runtime/EntityRenderView.h"
#include "engine/Entity/Runtime/SystemManager.h"

namespace vl::ecs
{
	void BaseEntityRenderPass::SetPass(std::uint32_t systemList, std::uint8_t passId)
	{
		m_systemList = systemList;
		m_passId = passId;
		StageRenderSystems();
	}

	void BaseEntityRenderPass::SetView(render::BaseRenderView& view)
	{
		if (auto* entityView = dynamic_cast<EntityRenderView*>(&view))
			entityView->RegisterNotifyView(core::bind<&BaseEntityRenderPass::SetWorldView>(this));
		OnChangeRenderView(view);
	}

	void BaseEntityRenderPass::SetWorldView(WorldView* view)
	{
		m_pWorldView = view;
		StageRenderSystems();
		OnChangeView(view);
	}

	void BaseEntityRenderPass::StageRenderSystems() const
	{
		if (m_pWorldView && m_systemList < m_pWorldView->GetGroups().Size())
			m_pWorldView->SetPassStage(static_cast<std::uint8_t>(m_systemList), m_passId, GetStage());
	}

	void BaseEntityRenderPass::OnRender(double alpha) const
	{
		if (m_pWorldView)
			OnRenderEntities(alpha);
	}

	void BaseEntityRenderPass::OnChangeView(WorldView*) {}

	void BaseEntityRenderPass::OnChangeRenderView(render::BaseRenderView&) {}
}
