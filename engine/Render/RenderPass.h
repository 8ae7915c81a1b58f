#pragma once
// The unit of drawing work of a render view: once per frame a pass records
// its draw items into its own stage and the stage is submitted. Concrete
// passes derive from RenderPass, give the constructor the size of their own
// constant buffer (in 16-byte registers, 0 for none) and implement OnRender.
// Input textures, render targets, iteration counts and graphics resources
// join it with the render graph.

#include "engine/Math/Vector2.h"
#include "sdk/System/Pointer.h"

#include <cstdint>

namespace vl::game
{
	class SceneContext;
}

namespace vl::gfx
{
	class Camera;
	class Camera2D;
}

namespace vl::render
{
	class BaseRenderView;
	class Stage;

	class RenderPass
	{
	public:
		RenderPass(const RenderPass&) = delete;
		RenderPass& operator=(const RenderPass&) = delete;
		virtual ~RenderPass();

		// The view's scene changed.
		virtual void SetScene(const game::SceneContext& scene);
		virtual void Update(float timeStep);
		// Sets the stage's viewport to the size, once there is a stage.
		virtual void Resize(math::Vector2<int> size);

		// OnRender, then the stage is submitted. Only once the stage is set up.
		void Render(double alpha) const;
		// A new stage from the view, then SetView and OnSetup.
		void SetupStage(BaseRenderView& view, bool sorted);

		// Null until SetupStage.
		Stage* GetStage() const noexcept { return m_pStage.Get(); }
		void SetCamera(const gfx::Camera* camera) noexcept { m_pCamera = camera; }
		std::uint16_t GetCBufferSize() const noexcept { return m_cbufferSize; }

		// The runtime has no editor preview.
		static bool IsPreview() noexcept { return false; }
		static const gfx::Camera2D* GetPreviewCamera2D() noexcept { return nullptr; }

	protected:
		explicit RenderPass(std::uint16_t cbufferSize) noexcept;

		const gfx::Camera* GetCamera() const noexcept { return m_pCamera; }
		// The camera when it is two-dimensional, else null.
		const gfx::Camera2D* GetCamera2D() const noexcept;

	private:
		// Tells the pass which view it renders for.
		virtual void SetView(BaseRenderView& view);
		virtual void OnRender(double alpha) const = 0;
		// The end of every SetupStage.
		virtual void OnSetup();

		sys::Pointer<Stage> m_pStage;
		const gfx::Camera* m_pCamera = nullptr;
		std::uint16_t m_cbufferSize;
	};
}
