#pragma once
// The YAML keys that every node graph's documents share; each graph kind adds
// its own keys beside them.
//
//     node map      UID: 7, Position: {X: 10, Y: -4}, Comment: ''
//     unit map      UID, LastCamera: {X, Y}, Comments: [{UID, Metrics:
//                   {X, Y, Width, Height}, Text}] in ascending UID order
//     input target  direct: {UID: 5, Slot: 2}, {} for none; wrapped: a block
//                   map "Target" holding the direct form; form version 1
//                   (read only): "Target" holds the node UID itself
//
// "UID", "Comment", "Text", "Slot", "Target" and a pin list's key are
// required: a document without them (or with a node of another shape there)
// fails with vl::file::FileException. "Position", "LastCamera", "Metrics"
// and "Comments" may be missing and give defaults.

#include "engine/Core/NodeGraph.h"
#include "engine/YAML/TypeList.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <utility>

namespace vl::yaml
{
	class MapNode;
	class ListNode;
}

namespace vl::core
{
	class BaseNodeIO
	{
	public:
		using InputSlots = std::pair<yaml::TypeList<yaml::MapNode>, sys::Vector<InputTarget, std::uint8_t>>;

		static void SaveBaseNode(const BaseNode& node, yaml::MapNode& map);
		// The UID is the caller's (it reads it first); position and comment come from the map.
		static void LoadBaseNode(BaseNode& node, std::uint32_t uid, const yaml::MapNode& map);

		static void SaveBaseUnit(const BaseNodeUnit& unit, yaml::MapNode& map);
		static void LoadBaseUnit(BaseNodeUnit& unit, const yaml::MapNode& map);

		// Always writes "Comments", an empty list when there are none.
		static void SaveComments(const BaseNodeUnit& unit, yaml::MapNode& map);
		static void LoadComments(BaseNodeUnit& unit, const yaml::MapNode& map);

		// Append a map item in the wrapped or the direct form and return it.
		static yaml::MapNode& SaveTarget(InputTarget target, yaml::ListNode& list);
		static yaml::MapNode& SaveTargetDirect(InputTarget target, yaml::ListNode& list);
		static InputTarget LoadTarget(const yaml::MapNode& map);
		static InputTarget LoadTargetDirect(const yaml::MapNode& map, std::uint32_t formVersion);

		// A list under the key with one wrapped target per input; the item
		// maps, in order, for the graph kind's own keys.
		static sys::Vector<yaml::MapNode*, std::uint8_t> WriteInputSlots(sys::ArrayView<const InputTarget, std::uint8_t> targets, yaml::MapNode& map,
																		 sys::WStringView key);
		static InputSlots ReadInputSlots(const yaml::MapNode& map, sys::WStringView key, std::uint32_t formVersion);
	};
}
