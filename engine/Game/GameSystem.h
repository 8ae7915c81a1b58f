#pragma once
// The typed template of game systems:
//
//     class Weather final : public GameSystem<Weather> { ... static Declaration GenerateDeclaration(); };
//     Weather::Register(context, u"Engine\\Game");   // in the area's registration
//     Weather& weather = Weather::Get(gameContext);
//
// GameSystem<T> gives T a one-byte type index, taken from the family's
// counter on first use and fixed for the process, and its static
// declaration, built once by T::GenerateDeclaration. The runtime keeps the
// system of index i at position i, which holds as long as every type takes
// its index in its Register call: a lookup before registration would take
// an index that no creator position matches.

#include "engine/Core/BaseContext.h"
#include "engine/Core/RegisterStorage.h"
#include "engine/Game/BaseGameSystem.h"
#include "engine/Game/Context.h"
#include "engine/Game/GameContext.h"
#include "engine/Game/GameManager.h"
#include "engine/Game/GameRuntime.h"
#include "engine/Game/ISaveStateIO.h"
#include "engine/Game/SceneContext.h"
#include "engine/Game/TypeStatics.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/StringView.h"

#include <cstdint>
#include <type_traits>

namespace vl::game
{
	template <class T>
	class GameSystem : public BaseGameSystem, public impl::TypeStatics<T, BaseGameSystem, BaseGameSystem::Declaration>
	{
		using Statics = impl::TypeStatics<T, BaseGameSystem, BaseGameSystem::Declaration>;

	public:
		using Statics::EnsureStaticType;
		using Statics::GetStaticDeclaration;
		using Statics::GetStaticType;

		const Declaration& GetDeclaration() const override { return GetStaticDeclaration(); }

		// The runtime's system of this type; nothing is checked.
		static T& Get(const GameRuntime& runtime) { return static_cast<T&>(*runtime.GetSystems()[GetStaticType()]); }
		// The same through the context's game runtime, which must be set.
		static T& Get(const GameContext& context) { return Get(static_cast<const GameRuntime&>(context)); }
		static T& Get(const SceneContext& context) { return Get(*context.GetGameRuntime()); }
		// Null when the context lacks the engine context or the game runtime.
		static T* GetSafe(const GameContext& context) { return context ? &Get(context) : nullptr; }
		// Null when the scene context is not valid.
		static T* GetSafe(const SceneContext& context) { return context.IsValid() ? &Get(context) : nullptr; }

		ISaveStateIO* GetIO() override
		{
			if constexpr (std::is_base_of_v<ISaveStateIO, T>)
				return static_cast<T*>(this);
			else
				return nullptr;
		}

		// Queues T's script registration (a static OnRegister, when T has
		// one) under the source path for the deferred registration phase,
		// takes the index, and adds T's creator and declaration to the game
		// manager of the context.
		static void Register(const core::BaseContext& context, sys::WStringView sourcePath)
		{
			if constexpr (requires(sys::WStringView path) { T::OnRegister(path); })
				core::RegisterStorage::Register(sourcePath, core::RegisterStorage::RegisterAction(&T::OnRegister));
			EnsureStaticType();
			context.game->gameManager.AddSystem(&create, GetStaticDeclaration());
		}

	protected:
		GameSystem() noexcept = default;
		GameSystem(const GameSystem&) noexcept = default;
		GameSystem& operator=(const GameSystem&) noexcept = default;

	private:
		static sys::Pointer<BaseGameSystem> create() { return sys::makePointer<T>(); }
	};
}
