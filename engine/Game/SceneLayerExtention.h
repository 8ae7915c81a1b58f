#pragma once
// The typed template of scene-layer extensions:
//
//     class Grid final : public SceneLayerExtention<Grid> { ... static Declaration GenerateDeclaration(); };
//     Grid::Register(context);
//     for (Grid& grid : Grid::GetAll(scene)) ...
//
// SceneLayerExtention<T> gives T a one-byte type index, taken from the
// family's counter on first use and fixed for the process, and its static
// declaration, built once by T::GenerateDeclaration.

#include "engine/Core/BaseContext.h"
#include "engine/Game/BaseSceneLayerExtention.h"
#include "engine/Game/Context.h"
#include "engine/Game/Scene.h"
#include "engine/Game/SceneLayer.h"
#include "engine/Game/SceneManager.h"
#include "engine/Game/TypeStatics.h"
#include "sdk/System/Generator.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/StringView.h"

#include <cstdint>
#include <type_traits>

namespace vl::game
{
	template <class T>
	class SceneLayerExtention : public BaseSceneLayerExtention,
								public impl::TypeStatics<T, BaseSceneLayerExtention, BaseSceneLayerExtention::Declaration>
	{
		using Statics = impl::TypeStatics<T, BaseSceneLayerExtention, BaseSceneLayerExtention::Declaration>;

	public:
		using Statics::EnsureStaticType;
		using Statics::GetStaticDeclaration;
		using Statics::GetStaticType;

		const Declaration& GetDeclaration() const override { return GetStaticDeclaration(); }

		// The layer's extension of this type.
		static T& Get(const SceneLayer& layer) { return static_cast<T&>(*layer.GetExtentions()[GetStaticType()]); }
		// Null for a null layer.
		static T* GetSafe(const SceneLayer* layer) { return layer ? &Get(*layer) : nullptr; }
		// The extension of the scene's layer of that name; null when the scene has no such layer.
		static T* GetByName(const Scene& scene, sys::WStringView layerName) { return GetSafe(scene.TryGetLayer(layerName)); }
		// This extension of every layer of the scene, in layer order.
		static sys::Generator<T&> GetAll(const Scene& scene)
		{
			for (const Scene::LayerEntry& layer : scene.GetLayers())
				co_yield Get(*layer.second);
		}

		// Takes the index, then adds the type's creator and declaration to the
		// scene manager of the context.
		static void Register(const core::BaseContext& context)
		{
			EnsureStaticType();
			context.game->sceneManager.AddLayerExtention(&create, GetStaticDeclaration());
		}

	protected:
		SceneLayerExtention() noexcept = default;
		SceneLayerExtention(const SceneLayerExtention&) noexcept = default;
		SceneLayerExtention& operator=(const SceneLayerExtention&) noexcept = default;

	private:
		// T is built from the engine context when its constructor takes one.
		static sys::Pointer<BaseSceneLayerExtention> create(const core::BaseContext& context)
		{
			if constexpr (std::is_constructible_v<T, const core::BaseContext&>)
				return sys::makePointer<T>(context);
			else
				return sys::makePointer<T>();
		}
	};
}
