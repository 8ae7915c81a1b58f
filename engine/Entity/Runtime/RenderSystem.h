#pragma once
// Render systems: created per world view by the scene's system manager,
// grouped by the render data type they draw, and called by the render view
// that shows the scene.
//
//     struct SpriteData;                                         // a render data type
//     class SpriteSystem final : public RenderSystem<SpriteData, SpriteSystem> { ... };
//     SpriteSystem::Register();                                  // during registration
//
// A render data type takes its id from the family's counter on first use,
// and with it the next entry of the system manager's render-system table.

#include "engine/Core/TypeSupplier.h"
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
	class Stage;
}

namespace vl::ecs
{
	class EntityManager;
	class MessageRegistrationContext;

	class BaseRenderSystem
	{
	public:
		virtual std::uint8_t GetDynamicDataType() const = 0;
		virtual ~BaseRenderSystem() = default;
		virtual void SetPassStage(std::uint8_t pass, render::Stage* stage);
		virtual void Refresh();
		virtual void PrepareFrame(double alpha, const gfx::Camera& camera);
		virtual void Update(float timeStep);
		virtual void OnResizeView(math::Vector2<int> size);

		void Init(EntityManager& entities) noexcept { m_pEntities = &entities; }
		void RegisterMessages(MessageRegistrationContext& context);

		// Views of the player have no preview camera.
		static const gfx::Camera2D* GetPreviewCamera2D() noexcept { return nullptr; }

	protected:
		BaseRenderSystem() noexcept = default;
		BaseRenderSystem(const BaseRenderSystem&) noexcept = default;
		BaseRenderSystem& operator=(const BaseRenderSystem&) noexcept = default;

		EntityManager& GetEntities() const noexcept { return *m_pEntities; }

	private:
		virtual void OnRegisterMessages(MessageRegistrationContext context);

		EntityManager* m_pEntities = nullptr;
	};

	namespace impl
	{
		using RenderSystemCreator = sys::Pointer<BaseRenderSystem> (*)(const game::SceneContext&);
		// Appends the next render data type's (empty) entry; returns its id.
		std::uint8_t addRenderDataType(std::uint8_t type);
		void addRenderSystemCreator(std::uint8_t type, RenderSystemCreator creator);
	}

	// The render systems of one render data type T.
	template <class T>
	class DataRenderSystem : public BaseRenderSystem
	{
	public:
		static std::uint8_t GetStaticDataType()
		{
			static const std::uint8_t type = impl::addRenderDataType(core::TypeSupplier<BaseRenderSystem>::GenerateNextTypeId());
			return type;
		}
		std::uint8_t GetDynamicDataType() const override { return GetStaticDataType(); }

	protected:
		DataRenderSystem() noexcept = default;
	};

	template <class T, class S>
	class RenderSystem : public DataRenderSystem<T>
	{
	public:
		// Appends S's creator to the entry of T.
		static void Register() { impl::addRenderSystemCreator(DataRenderSystem<T>::GetStaticDataType(), &create); }

	protected:
		RenderSystem() noexcept = default;

	private:
		static sys::Pointer<BaseRenderSystem> create(const game::SceneContext& context)
		{
			if constexpr (requires { S(context); })
				return sys::makePointer<S>(context);
			else
				return sys::makePointer<S>();
		}
	};
}
