#pragma once
// Entity values in compiled scripts: every slot holding an entity (a local,
// a class variable, an array element, a promoted result) owns one count of
// its EntityReference, so a reference a script keeps outlives the scene's
// table. Values on the script stack are borrowed from their slot.

namespace vl::ecs
{
	// The script name of entity values: the object type's registered name and its script entry's.
	inline constexpr char16_t ENTITY_SCRIPT_NAME[] = u"Entity";

	// The "Entity" script entry and its array routines; once per process.
	void registerEntityScriptValues();
}
