#pragma once
// The generator of one array's operations: the unit's bytecode generator and
// the element type. The array node libraries write their operations through
// it; until they exist it only carries the two fields.

#include "engine/Core/TypeId.h"

namespace vl::event
{
	class BytecodeGenerator;

	struct ArrayBytecodeGenerator
	{
		BytecodeGenerator* generator = nullptr;
		core::TypeId elementType;
	};
}
