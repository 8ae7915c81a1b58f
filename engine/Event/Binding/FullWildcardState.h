#pragma once
// Settles the wildcard types of a graph's nodes together: every group of
// wildcard pins that are connected to each other takes one type, deduced
// from the declared pins connected to the group (or a preferred type), and
// the nodes whose pins depend on a changed node are refreshed in turn.
//
// A group whose type cannot be deduced (declared pins of different types, or
// object types without a common bound) keeps its types and makes the result
// false; the other groups are still settled.

#include "engine/Core/TypeId.h"
#include "sdk/System/FunctionRef.h"
#include "sdk/System/Generator.h"

#include <cstdint>
#include <map>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vl::core
{
	struct BaseContext;
}

namespace vl::event
{
	class Command;
	class UnitContext;

	// A pin as the resolver walks it: its slot and whether it is an attribute (input) or a return (output) pin.
	struct WildcardTargetPin
	{
		static constexpr std::uint8_t ATTRIBUTE = 2;
		static constexpr std::uint8_t RETURN = 3;

		std::uint8_t slot = 0;
		std::uint8_t kind = ATTRIBUTE;

		bool IsAttribute() const noexcept { return kind == ATTRIBUTE; }
		// Slot in the low byte.
		std::uint16_t AsInt() const noexcept { return static_cast<std::uint16_t>(slot | (kind << 8)); }
		friend bool operator==(WildcardTargetPin, WildcardTargetPin) = default;
	};

	struct WildcardConnection
	{
		Command* node = nullptr;
		WildcardTargetPin pin;
	};

	// The pins connected to a node's pin.
	using WildcardConnections = sys::FunctionRef<sys::Generator<WildcardConnection>(Command&, WildcardTargetPin)>;
	// Told of each node whose state changed; may be unset.
	using WildcardChanged = sys::FunctionRef<void(Command&)>;
	using WildcardVisitedSet = std::unordered_set<const Command*>;

	namespace impl
	{
		// One type seen in a group: keyed by the type (as its number) and
		// whether it was seen on an attribute pin; true when it is a pin's
		// declared type, false when it is the wildcard type a node holds.
		struct WildcardConstraintKey
		{
			std::uint32_t type = 0;
			bool isAttribute = false;
			friend auto operator<=>(const WildcardConstraintKey&, const WildcardConstraintKey&) = default;
		};
		struct WildcardConstraint
		{
			core::TypeId type;
			bool declared = false;
		};
		using WildcardConstraints = std::map<WildcardConstraintKey, WildcardConstraint>;
		// The nodes of a group in the order the walk reached them, each once.
		using WildcardGroup = std::vector<Command*>;

	}

	// The group's type from its candidates: none gives the wildcard type, one
	// its type; otherwise the declared candidates decide alone (one plain
	// type; for objects the sub-type the sources and consumers allow), and
	// without them the type the group's nodes hold most often. Nothing when
	// no type can be chosen.
	std::optional<core::TypeId> chooseWildcardType(const impl::WildcardConstraints& constraints);

	// Refreshes and settles the pending nodes (consumed in order; nodes that
	// change what a watching node shows are appended to it). True when every
	// group could be settled; an empty list succeeds at once.
	bool evaluateAndUpdateFullState(const UnitContext& unit, const core::BaseContext& context, std::vector<Command*>& pending,
		WildcardConnections connections, WildcardChanged onChanged, core::TypeId preferred);
	// The same over the connections of the unit's graph, without a preferred type.
	bool evaluateAndUpdateFullState(const UnitContext& unit, const core::BaseContext& context, std::vector<Command*>& pending,
		WildcardChanged onChanged = {});

	// Settles every wildcard attribute pin, then every wildcard return pin, of the node.
	bool resolveFullWildcardState(Command& node, WildcardVisitedSet& visited, WildcardConnections connections, WildcardChanged onChanged,
		core::TypeId preferred);
	bool startResolveWildcard(Command& node, WildcardTargetPin pin, WildcardVisitedSet& visited, WildcardConnections connections,
		WildcardChanged onChanged, core::TypeId preferred);
	std::optional<std::pair<impl::WildcardGroup, core::TypeId>> evaluateWildcardType(Command& node, WildcardTargetPin pin,
		WildcardVisitedSet& visited, WildcardConnections connections, core::TypeId preferred);
	std::pair<impl::WildcardConstraints, impl::WildcardGroup> evaluateWildcardConnections(Command& node, WildcardTargetPin pin,
		WildcardVisitedSet& visited, WildcardConnections connections);
}
