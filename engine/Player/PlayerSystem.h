#pragma once
// The typed template of player systems:
//
//     class Window final : public PlayerSystem<Window> { ... static Declaration GenerateDeclaration(); };
//     Window::Register(context, u"Application\\Core");   // in the area's registration
//
// PlayerSystem<T> gives T a one-byte type index, taken from the family's
// counter on first use and fixed for the process, and its static
// declaration, built once by T::GenerateDeclaration.

#include "engine/Core/AttributeDeclaration.h"
#include "engine/Core/AttributeReferenceEntry.h"
#include "engine/Core/BaseContext.h"
#include "engine/Core/RegisterStorage.h"
#include "engine/Core/TypeSupplier.h"
#include "engine/Player/BasePlayerSystem.h"
#include "engine/Player/Context.h"
#include "engine/Player/PlayerRegistry.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/StringView.h"

#include <cstdint>
#include <type_traits>

namespace vl::player
{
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
