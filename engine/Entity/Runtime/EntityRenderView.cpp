#include "engine/Entity/Runtime/EntityRenderView.h"

#include "engine/Entity/Runtime/SceneSystem.h"
#include "engine/Entity/Runtime/SystemManager.h"

namespace vl::ecs
{
	EntityRenderView::EntityRenderView() noexcept = default;

	EntityRenderView::~EntityRenderView()
	{
		m_pWorldView = nullptr;
	}

	void EntityRenderView::RegisterNotifyView(NotifyAction action)
	{
		action(m_pWorldView.Get());
		for (const NotifyAction& registered : m_vNotifyViews)
			if (registered == action)
				return;
		m_vNotifyViews.EmplaceBack(action);
	}

	void EntityRenderView::OnSceneChanged(const game::SceneContext& scene)
	{
		// A runtime made without an entity scene system shows no world.
		SceneSystem* system = scene.IsValid() ? impl::findSceneSystem(scene) : nullptr;
		// The old view's render systems leave the message manager before the new ones join.
		m_pWorldView = nullptr;
		m_pWorld = nullptr;
		if (system)
		{
			m_pWorldView = system->CreateView(scene);
			m_pWorldView->OnResizeView(GetSize());
			m_pWorld = &system->GetWorld();
		}
		OnViewSceneChanged(scene);
		OnViewChanged(m_pWorldView.Get());
		for (std::uint32_t i = 0; i < m_vNotifyViews.Size(); ++i)
			m_vNotifyViews[i](m_pWorldView.Get());
	}

	void EntityRenderView::OnResize(math::Vector2<int> size)
	{
		if (m_pWorldView)
			m_pWorldView->OnResizeView(size);
	}

	void EntityRenderView::OnUpdate(float timeStep)
	{
		if (m_pWorldView)
			m_pWorldView->Update(timeStep);
		OnUpdateEntities(timeStep);
	}

	void EntityRenderView::OnRefreshed()
	{
		m_vNotifyViews.Clear();
	}

	void EntityRenderView::OnPostRefreshed()
	{
		if (m_pWorldView)
			m_pWorldView->Refresh();
	}

	void EntityRenderView::OnRenderView(double alpha)
	{
		if (!m_pWorldView)
			return;
		// The runtime renders only with a camera.
		m_pWorldView->PrepareFrame(alpha, *GetCamera());
		OnPrepareFrame(alpha);
	}

	void EntityRenderView::OnUpdateEntities(float) {}

	void EntityRenderView::OnViewChanged(WorldView*) {}

	void EntityRenderView::OnViewSceneChanged(const game::SceneContext&) {}
}
