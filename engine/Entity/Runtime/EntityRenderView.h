#pragma once
// A render view over the entity world of the scene it shows. It owns the
// world view of that scene (the render systems made for this view), makes a
// new one whenever the scene changes and forwards update, resize, refresh and
// per-frame preparation to all of its render systems. Entity passes register
// here to hear of every new world view; registrations last until the view is
// refreshed, when the passes set up again register anew.
//
// Modules derive their views from it and supply the per-frame preparation
// (OnPrepareFrame, for example their shader constants) and the view's
// constant buffer size.

#include "engine/Core/Delegate.h"
#include "engine/Render/RenderViewRuntime.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/Vector.h"

#include <cstdint>

namespace vl::ecs
{
	class World;
	class WorldView;

	class EntityRenderView : public render::RenderViewRuntime
	{
	public:
		using NotifyAction = core::Action<WorldView*>;

		// The world view goes before the passes do.
		~EntityRenderView() override;

		// Null while the view shows no valid scene.
		World* GetWorld() const noexcept { return m_pWorld; }
		// Calls the action at once with the current world view (null when
		// there is none), then keeps it, once, for every later change.
		void RegisterNotifyView(NotifyAction action);

	protected:
		EntityRenderView() noexcept;

	private:
		// A valid scene gets a new world view of the scene's own size, an
		// invalid one none; then the view's hooks and the registered actions
		// hear of it.
		void OnSceneChanged(const game::SceneContext& scene) override;
		void OnResize(math::Vector2<int> size) override;
		void OnUpdate(float timeStep) override;
		// The passes about to be set up again register anew.
		void OnRefreshed() override;
		void OnPostRefreshed() override;
		void OnRenderView(double alpha) override;

		virtual void OnUpdateEntities(float timeStep);
		virtual void OnPrepareFrame(double alpha) = 0;
		virtual void OnViewChanged(WorldView* view);
		virtual void OnViewSceneChanged(const game::SceneContext& scene);

		World* m_pWorld = nullptr;
		sys::Pointer<WorldView> m_pWorldView;
		sys::Vector<NotifyAction, std::uint32_t> m_vNotifyViews;
	};
}
