#pragma once
// The math types that reflected values know as struct types: the integer
// vector "Vector2i" (members X, Y) and the integer rectangle "Recti" (X, Y,
// Width, Height), both zero by default. Node graphs store positions, camera
// places and comment boxes in these forms. The declaration of the float
// vector "Vector3" (X, Y, Z) is built beside them; that type is not
// registered here.

#include "engine/Core/StructDeclaration.h"
#include "engine/Math/Rect.h"
#include "engine/Math/Vector2.h"
#include "engine/Math/Vector3.h"

namespace vl::math
{
	template <>
	core::StructDeclaration Vector2<int>::GenerateStructDeclaration();
	template <>
	core::StructDeclaration Rect<int>::GenerateStructDeclaration();

	// Registers the math struct types (once; later calls do nothing). The
	// math package calls it while registering its types; code that reads or
	// writes these values before any package ran (tests, tools) calls it first.
	void registerMathTypes();
}
