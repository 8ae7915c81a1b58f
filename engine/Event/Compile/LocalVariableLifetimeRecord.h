#pragma once
// The locals of one unit as the compiler declared them, kept after the
// compile for the passes that rewrite its instructions. A location's
// identity is the index of its declaration.

#include "engine/Event/Compile/LocalVariableType.h"
#include "sdk/System/Vector.h"

#include <cstdint>

namespace vl::event
{
	struct LocalVariableLifetimeRecord
	{
		// Any width: the local's size is not compared.
		static constexpr std::uint8_t AnyWidth = 255;

		struct Match
		{
			// Null when the identity lies past the declarations.
			const LocalDeclaration* declaration = nullptr;
			// The declaration's offset equals the location's (and its size the width).
			bool matches = false;
		};

		// Every local of the unit in declaration order.
		sys::Vector<LocalDeclaration, std::uint32_t> vDeclarations;

		Match Find(const LocalLocation& location, std::uint8_t width = AnyWidth) const noexcept
		{
			if (location.GetIdentity() >= vDeclarations.Size())
				return {};
			const LocalDeclaration& declaration = vDeclarations[location.GetIdentity()];
			const bool sameOffset = declaration.location.GetOffset() == location.GetOffset();
			return {&declaration, sameOffset && (width == AnyWidth || GetLocalSize(declaration) == width)};
		}
		static std::uint32_t GetLocalSize(const LocalDeclaration& declaration) noexcept { return declaration.type.GetFrameSize(); }
	};
}
