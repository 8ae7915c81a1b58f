#pragma once
// The typed template of scene systems:
//
//     class Weather final : public SceneSystem<Weather> { ... static Declaration GenerateDeclaration(); };
//     Weather::Register(context, u"Engine\\Game");   // in the area's registration
//     Weather& weather = Weather::Get(sceneContext);
//
// SceneSystem<T> gives T a one-byte type index, taken from the family's
// counter on first use and fixed for the process, and its static
// declaration, built once by T::GenerateDeclaration. A runtime keeps the
// system of index i at position i, which holds as long as every type takes
// its index in its Register call, before any runtime exists.

#include "engine/Core/BaseContext.h"
#include "engine/Core/RegisterStorage.h"
#include "engine/Game/BaseSceneSystem.h"
#include "engine/Game/Context.h"
#include "engine/Game/ISaveStateIO.h"
#include "engine/Game/SceneContext.h"
#include "engine/Game/SceneManager.h"
#include "engine/Game/SceneRuntime.h"
#include "engine/Game/TypeStatics.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/StringView.h"

#include <type_traits>

namespace vl::game
{
	template <class T>
	class SceneSystem : public BaseSceneSystem, public impl::TypeStatics<T, BaseSceneSystem, BaseSceneSystem::Declaration>
	{
		using Statics = impl::TypeStatics<T, BaseSceneSystem, BaseSceneSystem::Declaration>;

	public:
		using Statics::EnsureStaticType;
		using Statics::GetStaticDeclaration;
		using Statics::GetStaticType;

		const Declaration& GetDeclaration() const override { return GetStaticDeclaration(); }

		ISaveStateIO* GetIO() override
		{
			if constexpr (std::is_base_of_v<ISaveStateIO, T>)
				return static_cast<T*>(this);
			else
				return nullptr;
		}

		// The runtime's system of this type; nothing is checked.
		static T& Get(const SceneRuntime& runtime) { return static_cast<T&>(*runtime.GetSystems()[GetStaticType()]); }
		// The same through the context's scene runtime, which must be set.
		static T& Get(const SceneContext& context) { return Get(*context.GetSceneRuntime()); }
		// Throws VLRuntimeError when the context has no scene runtime.
		static T& GetChecked(const SceneContext& context)
		{
			if (!context.GetSceneRuntime())
				impl::onSceneSystemMissing(GetStaticDeclaration());
			return Get(context);
		}
		// Null when the context is not valid.
		static T* GetSafe(const SceneContext& context) { return context.IsValid() ? &Get(context) : nullptr; }

		// Queues T's script registration (a static OnRegister, when T has
		// one) under the source name for the deferred registration phase,
		// takes the index, and adds T's creator and declaration to the scene
		// manager.
		static void Register(SceneManager& manager, sys::WStringView sourceName)
		{
			if constexpr (requires(sys::WStringView path) { T::OnRegister(path); })
				core::RegisterStorage::Register(sourceName, core::RegisterStorage::RegisterAction(&T::OnRegister));
			EnsureStaticType();
			manager.AddSystem(&create, GetStaticDeclaration());
		}
		static void Register(const core::BaseContext& context, sys::WStringView sourceName)
		{
			Register(context.game->sceneManager, sourceName);
		}

	protected:
		SceneSystem() noexcept = default;
		SceneSystem(const SceneSystem&) noexcept = default;
		SceneSystem& operator=(const SceneSystem&) noexcept = default;

	private:
		static sys::Pointer<BaseSceneSystem> create() { return sys::makePointer<T>(); }
	};
}
