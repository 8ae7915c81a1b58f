#pragma once
// The live form of a render view: the scene and camera it shows and the
// passes that draw for it, some before and the others after its own
// rendering. Derived views (the entity render view) add what they draw
// through the hooks below. The render graph's node runtimes, render targets,
// depth buffer and configuration join it with the render graph; until then a
// view's passes are the ones added to it.
//
// Per frame: Update (a pending rebuild first: OnRefreshed, every pass set up
// again, the scene set again, OnPostRefreshed; then OnUpdate and the passes'
// updates), then Render: with a camera and a scene runtime, OnRenderView,
// the passes added to go first, then the others.

#include "engine/Game/SceneContext.h"
#include "engine/Math/Vector2.h"
#include "engine/Render/BaseRenderView.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/Vector.h"

#include <cstdint>

namespace vl::gfx
{
	class Camera;
	class Camera2D;
}

namespace vl::render
{
	class RenderPass;

	class RenderViewRuntime : public BaseRenderView
	{
	public:
		struct ExtraPass
		{
			sys::Pointer<RenderPass> pass;
			bool renderFirst;
			bool sorted;
		};

		// Resizes every pass, then OnResize; the new size is stored last.
		void Resize(math::Vector2<int> size) override;
		math::Vector2<int> GetSize() const override { return m_size; }
		// The passes go first, the last one first.
		~RenderViewRuntime() override;
		// 16-byte registers of the view's constant buffer; 0 for none.
		virtual std::uint16_t GetCBufferSize() const = 0;

		void Update(float timeStep);
		// An invalid scene keeps the engine context of the one held; every
		// pass and OnSceneChanged receive the scene passed in.
		void SetScene(const game::SceneContext& scene);
		// Nothing when the camera is the one held.
		void SetCamera(const gfx::Camera* camera);

		// Sets the pass up for this view (its stage, camera and scene) and
		// keeps it; `renderFirst` passes draw before the others.
		void AddPass(sys::Pointer<RenderPass>&& pass, bool renderFirst, bool sorted);
		// A pass the view does not hold changes nothing.
		void RemovePass(const RenderPass& pass);
		void ClearPasses();

		// The view must be rebuilt at the next update.
		void OnDirty() noexcept { m_dirty = true; }
		bool IsDirty() const noexcept { return m_dirty; }

		const gfx::Camera* GetCamera() const noexcept { return m_pCamera; }
		// The camera when it is two-dimensional, else null.
		const gfx::Camera2D* GetCamera2D() const noexcept;
		const game::SceneContext& GetScene() const noexcept { return m_scene; }
		const core::BaseContext* GetContext() const noexcept { return m_scene.GetBaseContext(); }
		// The scene context is valid.
		bool IsValid() const noexcept { return m_scene.IsValid(); }

	protected:
		RenderViewRuntime() noexcept;

	private:
		void OnRender(double alpha) override;

		virtual void OnSceneChanged(const game::SceneContext& scene);
		virtual void OnResize(math::Vector2<int> size);
		virtual void OnUpdate(float timeStep) = 0;
		// First in a rebuild.
		virtual void OnRefreshed();
		// Last in a rebuild.
		virtual void OnPostRefreshed();
		// The derived view's own rendering, before the passes.
		virtual void OnRenderView(double alpha) = 0;

		sys::Vector<ExtraPass, std::uint8_t> m_vExtraPasses;
		game::SceneContext m_scene;
		const gfx::Camera* m_pCamera = nullptr;
		bool m_dirty = false;
		math::Vector2<int> m_size;
	};
}
