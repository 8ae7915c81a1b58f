#pragma once
// The typed template of scene extensions:
//
//     class Weather final : public SceneExtention<Weather> { ... static SceneExtentionDeclaration GenerateDeclaration(); };
//     Weather::Register(context);                 // in the area's or plug-in's registration
//     Weather& weather = Weather::Get(scene);
//
// SceneExtention<T> gives T a one-byte type index, taken from the family's
// counter on first use and fixed for the process, and its static
// declaration, built once by T::GenerateDeclaration.

#include "engine/Core/BaseContext.h"
#include "engine/Game/BaseSceneExtention.h"
#include "engine/Game/Context.h"
#include "engine/Game/Scene.h"
#include "engine/Game/SceneContext.h"
#include "engine/Game/SceneManager.h"
#include "engine/Game/SceneRuntime.h"
#include "engine/Game/TypeStatics.h"
#include "sdk/System/Pointer.h"

#include <cstdint>
#include <type_traits>

namespace vl::game
{
	template <class T>
	class SceneExtention : public BaseSceneExtention, public impl::TypeStatics<T, BaseSceneExtention, SceneExtentionDeclaration>
	{
		using Statics = impl::TypeStatics<T, BaseSceneExtention, SceneExtentionDeclaration>;

	public:
		using Statics::EnsureStaticType;
		using Statics::GetStaticDeclaration;
		using Statics::GetStaticType;

		const SceneExtentionDeclaration& GetDeclaration() const override { return GetStaticDeclaration(); }

		// The scene's extension of this type.
		static T& Get(const Scene& scene) { return static_cast<T&>(*scene.GetExtentions()[GetStaticType()]); }
		// The same for the scene that the context's scene runtime runs; the context must be valid.
		static T& Get(const SceneContext& context) { return Get(context.GetSceneRuntime()->GetScene()); }
		// Null for a null scene.
		static T* GetSafe(const Scene* scene) { return scene ? &Get(*scene) : nullptr; }
		// Null when the context is not valid.
		static T* GetSafe(const SceneContext& context) { return context.IsValid() ? &Get(context) : nullptr; }

		// Takes the index, then adds the type's creator and declaration to the
		// scene manager of the context.
		static void Register(const core::BaseContext& context)
		{
			EnsureStaticType();
			context.game->sceneManager.AddSceneExtention(&create, GetStaticDeclaration());
		}

	protected:
		SceneExtention() noexcept = default;
		SceneExtention(const SceneExtention&) noexcept = default;
		SceneExtention& operator=(const SceneExtention&) noexcept = default;

	private:
		// T is built from the engine context when its constructor takes one.
		static sys::Pointer<BaseSceneExtention> create(const core::BaseContext& context)
		{
			if constexpr (std::is_constructible_v<T, const core::BaseContext&>)
				return sys::makePointer<T>(context);
			else
				return sys::makePointer<T>();
		}
	};
}
