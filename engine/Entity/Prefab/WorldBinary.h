#pragma once
// The built (binary) form of scene worlds: each entity as a record of what
// differs from a template entity (its prefab's entity, or the matching
// template composite entity of that prefab), the top-level entities with
// the UIDs their prefab instances take, and the direct children of each.
// Writing enforces the build exclusion of prefabs; reading refuses data
// that does not fit the registered types with file::FileException.

#include "sdk/System/FunctionRef.h"

namespace vl::file
{
	class InFileStream;
	class OutFileStream;
}

namespace vl::ecs
{
	class Entity;
	class EntityState;
	class Prefab;
	class SceneExtention;

	namespace impl
	{
		// A prefab reference as an object value (null without a prefab).
		void writePrefabBinary(file::OutFileStream& stream, const Prefab* prefab);
		// Null without a prefab; the result holds no share, the asset
		// storage keeps the prefab.
		Prefab* readPrefabBinary(file::InFileStream& stream);

		// The entity against the template (null: against the declarations'
		// defaults).
		void saveEntityBinary(const Entity& entity, file::OutFileStream& stream, const Entity* templateEntity);
		void loadEntityBinary(Entity& entity, file::InFileStream& stream);

		// Throws VLBuildError (logged under "ENTITY") for an instance of an
		// excluded prefab that keeps its instances, and for a record that
		// cannot be written; the extension, when given, names the entity's
		// reference as the log context.
		void saveWorldBinary(file::OutFileStream& stream, const EntityState& state, const SceneExtention* extension);
		// Calls `onEntity` for every entity of the state before its record
		// is read.
		void loadWorldBinary(file::InFileStream& stream, EntityState& state, sys::FunctionRef<void(Entity&)> onEntity);
	}
}
