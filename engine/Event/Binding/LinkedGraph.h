#pragma once
// A graph body of a script class (its main or static unit, a method's or a
// macro's body) turned into the linked commands the unit compile driver
// takes, as the editor's compile step would: one RuntimeCommand per node,
// carrying the node's registry entry, its declaration as evaluated for the
// node (wildcard pins of the node's wildcard type), its constant attribute
// values (none on a connected pin), its command data, its call options and
// where its outputs and attributes connect.
//
// The commands read the nodes' command data and attribute values in place:
// the graph body must outlive the linked graph and stay unchanged.
//
// Not linked yet (refused with a VLRuntimeError naming the node): broken
// struct pins, delegate pins, nodes with repeated pin groups, and
// connections to nodes missing from the body.

#include "engine/Event/Binding/RuntimeCommand.h"
#include "engine/Event/Binding/RuntimeDeclaration.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace vl::event
{
	class ExecutionUnit;
	class RuntimeCommand;

	class LinkedGraph
	{
	public:
		// Links every node of the body, in the order of their UIDs.
		explicit LinkedGraph(const ExecutionUnit& unit);
		LinkedGraph(const LinkedGraph&) = delete;
		LinkedGraph& operator=(const LinkedGraph&) = delete;
		~LinkedGraph();

		sys::ArrayView<const RuntimeCommand, std::uint32_t> GetCommands() const noexcept { return m_vCommands; }
		// The command of the node with that UID, or null.
		const RuntimeCommand* FindCommand(std::uint32_t sourceUID) const noexcept;

	private:
		std::deque<RuntimeDeclaration> m_vDeclarations;
		// Filled once with its final size: the targets point at its elements.
		sys::Vector<RuntimeCommand, std::uint32_t> m_vCommands;
	};
}
