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

		ExecutionUnit() noexcept = default;
		explicit ExecutionUnit(std::uint32_t uid) noexcept : BaseNodeUnit(uid) {}
		// Clones of the other unit's commands under the same UIDs, for the same class.
		ExecutionUnit(const ExecutionUnit& other);
		// The commands and UIDs of the other; the class stays, and no hook runs.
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
		Instance* GetInstance() const noexcept { return m_pInstance; }
		void SetInstance(Instance* instance) noexcept { m_pInstance = instance; }

		virtual void OnAddNode(Command& command);
		virtual void OnRemoveNode(Command& command);

	private:
		Nodes m_mNodes;
		Instance* m_pInstance = nullptr;
	};
}
