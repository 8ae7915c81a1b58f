#pragma once
// Typed values in the engine's YAML documents: the one form that every file
// keeping a Variable shares.
//
//     Bool, Int, Byte, Float, Object, Enum   plain scalar, the storage text
//     String                                 single-quoted scalar, the text itself
//     Struct                                 map, one key per member, flow style
//                                            unless a member is an array or a
//                                            struct or a string member holds a
//                                            comma or a line feed
//     array                                  list of the elements ([] when empty)
//     value with type                        map "Type" (registered type name)
//                                            and "Value"
//
// Reading is lenient: a node of the wrong shape gives the type's default
// (scalars read the first scalar they find, arrays need a list, structs a
// map) and keys that name no member are ignored. Only a type name that is
// not registered is reported.

#include "engine/Core/Struct.h"
#include "engine/Core/TypeId.h"
#include "engine/Core/Variable.h"
#include "engine/Core/VariableContainer.h"
#include "engine/Core/VariableParseContext.h"
#include "engine/Core/VariableView.h"
#include "sdk/System/StringView.h"

#include <cstdint>

namespace vl::yaml
{
	class BaseNode;
	class MapNode;
	class ListNode;
}

namespace vl::core
{
	class VariableIO
	{
	public:
		// Adds the value under the key; the key and the member names are
		// copied into the output document's store.
		static void ToNode(ConstVariableView value, sys::WStringView key, yaml::MapNode& map);
		// Appends the value as the list's next item.
		static void ToNode(ConstVariableView value, yaml::ListNode& list);
		// "Type", then "Value", into the map.
		static void ToNodeWithType(ConstVariableView value, yaml::MapNode& map);
		// A new block map under the key holding "Type" and "Value". The key is
		// kept as a view: it must live as long as the document (a literal).
		static void ToNodeWithType(ConstVariableView value, sys::WStringView key, yaml::MapNode& map);

		static void TypeIdToNode(TypeId type, yaml::MapNode& map);
		// The registered type named by "Type" (required); the empty TypeId for
		// a name that is not registered.
		static TypeId TypeIdFromNode(const yaml::MapNode& map);

		static Variable FromNode(TypeId type, const yaml::BaseNode& node, const VariableParseContext& context);
		// The type's default when the key is absent.
		static Variable FromNode(TypeId type, const yaml::MapNode& map, sys::WStringView key, const VariableParseContext& context);
		// The value of the type named by "Type" from "Value" (both required:
		// their absence throws vl::file::FileException). A name that is not
		// registered is logged and gives an empty variable.
		static Variable FromNodeWithType(const yaml::MapNode& map, const VariableParseContext& context);

		// The struct type's default with every member that the map names read.
		static VariableContainer<Struct> GenerateStruct(const yaml::MapNode& map, std::uint8_t index, const VariableParseContext& context);

	private:
		static void WriteStruct(const Struct& value, yaml::MapNode& map);
	};
}
