#include "engine/Render/RenderViewRuntime.h"

#include "engine/Gfx/Camera.h"
#include "engine/Render/RenderPass.h"

#include <utility>

namespace vl::render
{
	RenderViewRuntime::RenderViewRuntime() noexcept = default;

	RenderViewRuntime::~RenderViewRuntime()
	{
		ClearPasses();
	}

	void RenderViewRuntime::Resize(math::Vector2<int> size)
	{
		for (ExtraPass& extra : m_vExtraPasses)
			extra.pass->Resize(size);
		OnResize(size);
		m_size = size;
	}

	void RenderViewRuntime::Update(float timeStep)
	{
		if (m_dirty)
		{
			OnRefreshed();
			m_dirty = false;
			for (ExtraPass& extra : m_vExtraPasses)
				extra.pass->SetupStage(*this, extra.sorted);
			// A copy: setting the scene may replace the one held.
			const game::SceneContext scene = m_scene;
			SetScene(scene);
			OnPostRefreshed();
		}
		OnUpdate(timeStep);
		for (ExtraPass& extra : m_vExtraPasses)
			extra.pass->Update(timeStep);
	}

	void RenderViewRuntime::OnRender(double alpha)
	{
		if (!m_pCamera || !m_scene.GetSceneRuntime())
			return;
		OnRenderView(alpha);
		for (const ExtraPass& extra : m_vExtraPasses)
			if (extra.renderFirst)
				extra.pass->Render(alpha);
		for (const ExtraPass& extra : m_vExtraPasses)
			if (!extra.renderFirst)
				extra.pass->Render(alpha);
	}

	void RenderViewRuntime::SetScene(const game::SceneContext& scene)
	{
		if (scene.IsValid() || !m_scene.GetBaseContext())
			m_scene = scene;
		else
			m_scene = game::SceneContext(m_scene.GetBaseContext(), nullptr, nullptr);
		for (ExtraPass& extra : m_vExtraPasses)
			extra.pass->SetScene(scene);
		OnSceneChanged(scene);
	}

	void RenderViewRuntime::SetCamera(const gfx::Camera* camera)
	{
		if (camera == m_pCamera)
			return;
		m_pCamera = camera;
		for (ExtraPass& extra : m_vExtraPasses)
			extra.pass->SetCamera(camera);
	}

	void RenderViewRuntime::AddPass(sys::Pointer<RenderPass>&& pass, bool renderFirst, bool sorted)
	{
		pass->SetupStage(*this, sorted);
		pass->SetCamera(m_pCamera);
		pass->SetScene(m_scene);
		m_vExtraPasses.EmplaceBack(ExtraPass{std::move(pass), renderFirst, sorted});
	}

	void RenderViewRuntime::RemovePass(const RenderPass& pass)
	{
		for (std::uint8_t i = 0; i < m_vExtraPasses.Size(); ++i)
			if (m_vExtraPasses[i].pass.Get() == &pass)
			{
				m_vExtraPasses.Erase(i);
				return;
			}
	}

	void RenderViewRuntime::ClearPasses()
	{
		while (!m_vExtraPasses.IsEmpty())
			m_vExtraPasses.PopBack();
	}

	const gfx::Camera2D* RenderViewRuntime::GetCamera2D() const noexcept
	{
		return gfx::Camera2D::Cast(m_pCamera);
	}

	void RenderViewRuntime::OnSceneChanged(const game::SceneContext&) {}

	void RenderViewRuntime::OnResize(math::Vector2<int>) {}

	void RenderViewRuntime::OnRefreshed() {}

	void RenderViewRuntime::OnPostRefreshed() {}
}
