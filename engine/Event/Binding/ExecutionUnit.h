#pragma once
// A graph body (the main graph of a script class, a method's or a macro's
// body): its commands in a node table keyed by node UID, the next UID to
// hand out and the comment boxes (BaseNodeUnit).
//
// OnAddNode and OnRemoveNode run after a command was added and before one
// is removed; for the main and static units of a script class they keep the
// class's trigger bookkeeping current.

#include "engine/Core/NodeGraph.h"
#include "engine/Event/Model/Command.h"
#include "sdk/System/HashMap.h"
#include "sdk/System/Pointer.h"

#include <cstdint>
#include <unordered_set>

namespace vl::event
{
	class Instance;

	class ExecutionUnit : public core::BaseNodeUnit
	{
	public:
		using Node = Command;
		using PinType = event::PinType;
		using PinData = event::PinData;
		using Nodes = sys::HashMap<std::uint32_t, sys::Pointer<Command>>;

		ExecutionUnit() noexcept : ExecutionUnit(0) {}
		explicit ExecutionUnit(std::uint32_t uid) noexcept : BaseNodeUnit(uid) {}
		// Clones of the other unit's commands under the same UIDs; the copy
		// belongs to no class until SetInstance.
		ExecutionUnit(const ExecutionUnit& other);
		// The commands and UIDs of the other. Each clone is announced to the
		// class that owned this unit (OnAddNode), after which the unit
		// belongs to no class until SetInstance.
		ExecutionUnit& operator=(const ExecutionUnit& other);
		~ExecutionUnit() override;

		const Nodes& GetNodes() const noexcept { return m_mNodes; }
		Command* FindNode(std::uint32_t uid) const noexcept;
		// Files the command under its UID (one taken already keeps its
		// command, and the given one is destroyed) and calls OnAddNode.
		Command& AddNode(sys::Pointer<Command>&& command);
		// Calls OnRemoveNode, then destroys the command; unknown UIDs are ignored.
		void RemoveNode(std::uint32_t uid);
		// Destroys every command without calling OnRemoveNode.
		void Clear() noexcept { m_mNodes.clear(); }

		// The script class whose graph this is (a method's or macro's body, or its main or static unit).
		Instance* GetInstance() noexcept { return m_pInstance; }
		const Instance* GetInstance() const noexcept { return m_pInstance; }
		void SetInstance(Instance* instance) noexcept { m_pInstance = instance; }

		// The target with its slot replaced by the fed node's source return
		// slot (the struct return a broken-out member pin belongs to). A
		// target naming no node of the unit is returned as it is.
		core::InputTarget GetRealReturnTarget(core::InputTarget target) const;

		// Gives every node whose first wildcard attribute is connected the
		// type of the return that feeds it, following wildcard feeders first.
		// A node on a cycle of such feeders keeps its wildcard type.
		void ResolveWildcards();

		virtual void OnAddNode(Command& command);
		virtual void OnRemoveNode(Command& command);

	private:
		void ResolveWildcards(Command& command, std::unordered_set<const Command*>& visited);

		Nodes m_mNodes;
		Instance* m_pInstance = nullptr;
	};
}
