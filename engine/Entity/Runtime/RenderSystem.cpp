#include "engine/Entity/Runtime/RenderSystem.h"

#include "engine/Entity/Runtime/MessageContext.h"
#include "engine/Entity/Runtime/SystemManager.h"
#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"

namespace vl::ecs
{
	void BaseRenderSystem::SetPassStage(std::uint8_t, render::Stage*) {}

	void BaseRenderSystem::Refresh() {}

	void BaseRenderSystem::PrepareFrame(double, const gfx::Camera&) {}

	void BaseRenderSystem::Update(float) {}

	void BaseRenderSystem::OnResizeView(math::Vector2<int>) {}

	void BaseRenderSystem::OnRegisterMessages(MessageRegistrationContext) {}

	void BaseRenderSystem::RegisterMessages(MessageRegistrationContext& context)
	{
		OnRegisterMessages(context);
	}

	namespace impl
	{
		// A view keeps its groups at the data type's position, so the table
		// grows by exactly one entry per new data type.
		std::uint8_t addRenderDataType(std::uint8_t type)
		{
			const std::uint8_t next = SystemManager::m_vRenderSystemFactories.Size();
			if (type != next)
				throw VLRuntimeError(sys::format("Cannot register render data type {}: it is not the next free position {}.",
					static_cast<unsigned>(type), static_cast<unsigned>(next)));
			SystemManager::m_vRenderSystemFactories.EmplaceBack();
			return type;
		}

		void addRenderSystemCreator(std::uint8_t type, RenderSystemCreator creator)
		{
			SystemManager::m_vRenderSystemFactories[type].Add(creator);
		}
	}
}
