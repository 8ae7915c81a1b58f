#pragma once
// The static side that the typed templates of game extensions, scene
// extensions, layer extensions and game systems share: T's one-byte type
// index from the counter of its family (Base), taken on first use and fixed
// for the process, and T's declaration, built once by T::GenerateDeclaration
// and kept until the process ends. Both are thread-safe one-time statics.

#include "engine/Core/TypeSupplier.h"

#include <cstdint>

namespace vl::game::impl
{
	template <class T, class Base, class Declaration>
	class TypeStatics
	{
	public:
		static std::uint8_t GetStaticType() noexcept
		{
			static const std::uint8_t type = core::TypeSupplier<Base>::GenerateNextTypeId();
			return type;
		}
		// Takes the index now when it was not taken yet.
		static void EnsureStaticType() noexcept { (void)GetStaticType(); }

		static const Declaration& GetStaticDeclaration()
		{
			static const Declaration declaration = T::GenerateDeclaration();
			return declaration;
		}
	};
}
