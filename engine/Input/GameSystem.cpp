#include "engine/Input/GameSystem.h"

namespace vl::input
{
	GameSystem::Declaration GameSystem::GenerateDeclaration()
	{
		return Declaration(u"Input", {});
	}
}
