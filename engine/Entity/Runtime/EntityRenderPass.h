#pragma once
// A render pass of an entity render view: it hands its stage and its pass id
// to the render systems of one render data type in the view's world view,
// and draws only while there is a world view. A concrete pass derives from
// EntityRenderPass over its render data type and calls SetPass in its own
// constructor with that type's id and pass id 0, so that both are set before
// any world view arrives.

#include "engine/Render/RenderPass.h"

#include <cstdint>

namespace vl::ecs
{
	class WorldView;

	class BaseEntityRenderPass : public render::RenderPass
	{
	public:
		static constexpr std::uint32_t NO_SYSTEM_LIST = 0xFFFFFFFF;
		static constexpr std::uint8_t NO_PASS = 255;

		// With a world view, the render systems of the list get the pass id
		// and the stage at once; the values are stored either way.
		void SetPass(std::uint32_t systemList, std::uint8_t passId);

		std::uint32_t GetSystemList() const noexcept { return m_systemList; }
		std::uint8_t GetPassId() const noexcept { return m_passId; }

	protected:
		explicit BaseEntityRenderPass(std::uint16_t cbufferSize) noexcept : RenderPass(cbufferSize) {}

		// The world view of the entity render view; null while there is none.
		WorldView* GetWorldView() const noexcept { return m_pWorldView; }

	private:
		// Registers with the view, an entity render view, for its world views.
		void SetView(render::BaseRenderView& view) override;
		// Draws through OnRenderEntities only while there is a world view.
		void OnRender(double alpha) const override;

		virtual void OnChangeView(WorldView* view);
		virtual void OnChangeRenderView(render::BaseRenderView& view);
		virtual void OnRenderEntities(double alpha) const = 0;

		void SetWorldView(WorldView* view);
		// A list that the world view does not have (one never set among them)
		// reaches no render system.
		void StageRenderSystems() const;

		WorldView* m_pWorldView = nullptr;
		std::uint32_t m_systemList = NO_SYSTEM_LIST;
		std::uint8_t m_passId = NO_PASS;
	};

	// The pass of the render systems of render data type T.
	template <class T>
	class EntityRenderPass : public BaseEntityRenderPass
	{
	protected:
		using BaseEntityRenderPass::BaseEntityRenderPass;
	};
}
