#pragma once
// The typed template of player systems:
//
//     class Window final : public PlayerSystem<Window> { ... static Declaration GenerateDeclaration(); };
//     Window::Register(context, u"Application\\Core");   // in the area's registration
//
// PlayerSystem<T> gives T a one-byte type index, taken from the family's
// counter on first use and fixed for the process, and its static
// declaration, built once by T::GenerateDeclaration. A runtime keeps the
// system of index i at position i, which holds as long as every type takes
// its index in its Register call, before any runtime exists.
//
//     Window& window = Window::Get(playerContext);          // no check
//     Window* window = Window::TryGet(sceneContext);         // null outside a player

#include "engine/Core/AttributeDeclaration.h"
#include "engine/Core/AttributeReferenceEntry.h"
#include "engine/Core/BaseContext.h"
#include "engine/Core/RegisterStorage.h"
#include "engine/Core/TypeSupplier.h"
#include "engine/Player/BasePlayerSystem.h"
#include "engine/Player/Context.h"
#include "engine/Player/PlayerRegistry.h"
#include "engine/Player/PlayerRuntime.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/StringView.h"

#include <cstdint>
#include <type_traits>

namespace vl::game
{
	class GameContext;
	class SceneContext;
}

namespace vl::player
{
	namespace impl
	{
		// The player runtime above the scene context's game runtime: null when
		// the context has no game runtime or that runtime was not made by a
		// player runtime.
		PlayerRuntime* tryGetRuntimeFromScene(const game::SceneContext& context) noexcept;
		// The same without any check: the context must belong to a player's game.
		PlayerRuntime& getRuntimeFromScene(const game::SceneContext& context) noexcept;
		// The player runtime above the context's game runtime, or null.
		PlayerRuntime* tryGetRuntimeFromGame(const game::GameContext& context) noexcept;
		// Throws VLRuntimeError "No game is active when trying to access PlayerSystem 'NAME'.".
		[[noreturn]] void throwMissingPlayerRuntime(const BasePlayerSystem::Declaration& declaration);
	}

	template <class T>
	class PlayerSystem : public BasePlayerSystem
	{
	public:
		static std::uint8_t GetStaticType() noexcept
		{
			static const std::uint8_t type = core::TypeSupplier<BasePlayerSystem>::GenerateNextTypeId();
			return type;
		}
		// Takes the index now when it was not taken yet.
		static void EnsureStaticType() noexcept { (void)GetStaticType(); }

		static const Declaration& GetStaticDeclaration()
		{
			static const Declaration declaration = T::GenerateDeclaration();
			return declaration;
		}

		const Declaration& GetDeclaration() const override { return GetStaticDeclaration(); }

		// The runtime's system of this type; nothing is checked.
		static T& Get(const PlayerRuntime& runtime) noexcept { return static_cast<T&>(*runtime.GetSystems()[GetStaticType()]); }
		static T& Get(const PlayerContext& context) noexcept { return Get(static_cast<const PlayerRuntime&>(context)); }
		static T& Get(const game::SceneContext& context) noexcept { return Get(impl::getRuntimeFromScene(context)); }
		// Throws VLRuntimeError when no player runtime runs the scene's game.
		static T& GetChecked(const game::SceneContext& context)
		{
			const PlayerRuntime* runtime = impl::tryGetRuntimeFromScene(context);
			if (!runtime)
				impl::throwMissingPlayerRuntime(GetStaticDeclaration());
			return Get(*runtime);
		}
		// Null when no player runtime runs the scene's game.
		static T* TryGet(const game::SceneContext& context) noexcept
		{
			const PlayerRuntime* runtime = impl::tryGetRuntimeFromScene(context);
			return runtime ? &Get(*runtime) : nullptr;
		}
		// Null when no player runtime with this system runs the context's
		// game; script bindings find their player system this way.
		static T* GetSafe(const game::GameContext& context) noexcept
		{
			const PlayerRuntime* runtime = impl::tryGetRuntimeFromGame(context);
			return runtime && GetStaticType() < runtime->GetSystems().Size() ? &Get(*runtime) : nullptr;
		}

		// Takes the index, queues T's script registration (a static
		// OnRegister, when T has one) under the source path for the deferred
		// registration phase, and adds T's creator and declaration to the
		// player registry of the context.
		static void Register(const core::BaseContext& context, sys::WStringView sourcePath)
		{
			EnsureStaticType();
			if constexpr (requires(sys::WStringView path) { T::OnRegister(path); })
				core::RegisterStorage::Register(sourcePath, core::RegisterStorage::RegisterAction(&T::OnRegister));
			context.player->registry->AddSystem(&create, GetStaticDeclaration());
		}

	protected:
		PlayerSystem() noexcept = default;
		PlayerSystem(const PlayerSystem&) noexcept = default;
		PlayerSystem& operator=(const PlayerSystem&) noexcept = default;

	private:
		// T is built from the engine context when its constructor takes one.
		static sys::Pointer<BasePlayerSystem> create(const core::BaseContext& context)
		{
			if constexpr (std::is_constructible_v<T, const core::BaseContext&>)
				return sys::makePointer<T>(context);
			else
				return sys::makePointer<T>();
		}
	};
}
