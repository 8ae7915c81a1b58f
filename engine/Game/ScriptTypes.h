#pragma once
// The game area's types as scripts know them, registered by the game
// package's type pass:
//
//     "Scene", "GlobalLayer", "SceneLayer"   object references resolved by key
//                                            (ObjectAccessors.h), held directly,
//                                            not counted
//     "ReleaseStage"                         one-byte enum (SaveVersion.h)
//     "SaveVersion"                          16-byte struct (SaveVersion.h)
//
// Only a "GlobalLayer" has a validity test of its own: a layer named
// "<MISSING>" is not valid.
//
// The script code reads each type's bytecode index and narrow name from
// ScriptTypeStatics; until the registration they are 255 and
// "<UNINITIALIZED>".

#include <cstdint>
#include <string>

namespace vl::game
{
	class SceneStorage;

	template <class T>
	struct ScriptTypeStatics
	{
		static inline std::uint8_t s_index = 255;
		static inline std::string s_name = "<UNINITIALIZED>";
	};

	// The accessors of scenes and scene layers resolve keys in the storage
	// from now on (the object registry keeps the first accessor of each type
	// for the rest of the process; a later call rebinds it). Repeated calls
	// register nothing new.
	void registerGameScriptTypes(SceneStorage& storage);
}
