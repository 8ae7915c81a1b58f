#pragma once
// Which owner a block of data belongs to: the engine, a plug-in, the game or
// one scene. Stored as one byte.

#include <cstdint>

namespace vl::core
{
	enum class Scope : std::uint8_t
	{
		Engine = 0,
		Plugin = 1,
		Game = 2,
		Scene = 3,
	};
}
