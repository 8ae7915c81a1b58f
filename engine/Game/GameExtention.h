#pragma once
// The typed templates of game extensions:
//
//     class Weather final : public GameExtention<Weather> { ... static GameExtentionDeclaration GenerateDeclaration(); };
//     Weather::Register(context, false);              // in the area's or plug-in's registration
//     Weather& weather = Weather::Get(game);
//
// GameExtention<T> gives T a one-byte type index, taken from the family's
// counter on first use and fixed for the process, and its static
// declaration, built once by T::GenerateDeclaration. GameAttributeExtention<T>
// is for extensions whose whole state is their declared attributes.

#include "engine/Core/BaseContext.h"
#include "engine/Game/BaseGameExtention.h"
#include "engine/Game/Context.h"
#include "engine/Game/Game.h"
#include "engine/Game/GameContext.h"
#include "engine/Game/GameManager.h"
#include "engine/Game/GameRuntime.h"
#include "engine/Game/TypeStatics.h"
#include "sdk/System/Pointer.h"

#include <cstdint>
#include <string>
#include <type_traits>

namespace vl::game
{
	template <class T>
	class GameExtention : public BaseGameExtention, public impl::TypeStatics<T, BaseGameExtention, GameExtentionDeclaration>
	{
		using Statics = impl::TypeStatics<T, BaseGameExtention, GameExtentionDeclaration>;

	public:
		using Statics::EnsureStaticType;
		using Statics::GetStaticDeclaration;
		using Statics::GetStaticType;

		const GameExtentionDeclaration& GetDeclaration() const override { return GetStaticDeclaration(); }
		std::uint8_t GetDynamicType() const noexcept override { return GetStaticType(); }

		// The game's extension of this type. Valid once the game holds every
		// registered extension (after both creation passes).
		static T& Get(const Game& game) { return static_cast<T&>(*game.GetExtentions()[GetStaticType()]); }
		// The same for the game that the context's runtime runs; the context must have one.
		static T& Get(const GameContext& context) { return Get(static_cast<const GameRuntime&>(context).GetGame()); }

		// Registers the type with the game manager of the context: the type's
		// creator with the pre-construction flag, and its declaration. The
		// index is taken first.
		static void Register(const core::BaseContext& context, bool preConstruction)
		{
			EnsureStaticType();
			context.game->gameManager.AddExtention(&create, preConstruction, GetStaticDeclaration());
		}

	protected:
		GameExtention() noexcept = default;
		GameExtention(const GameExtention&) noexcept = default;
		GameExtention& operator=(const GameExtention&) noexcept = default;

	private:
		// T is built from the engine context when its constructor takes one.
		static sys::Pointer<BaseGameExtention> create(const core::BaseContext& context)
		{
			if constexpr (std::is_constructible_v<T, const core::BaseContext&>)
				return sys::makePointer<T>(context);
			else
				return sys::makePointer<T>();
		}
	};

	// The project loads and saves the declared attributes; there is nothing else.
	template <class T>
	class GameAttributeExtention : public GameExtention<T>
	{
	public:
		void OnNew() override {}
		void OnLoad(sys::StringView) override {}
		void OnLoadBinary(file::InFileStream&) override {}
		void OnUnload() override {}
		std::string OnSave() const override { return {}; }
		void OnSaveBinary(file::OutFileStream&, core::BuildTarget) const override {}

	protected:
		GameAttributeExtention() noexcept = default;
		GameAttributeExtention(const GameAttributeExtention&) noexcept = default;
		GameAttributeExtention& operator=(const GameAttributeExtention&) noexcept = default;
	};
}
