#pragma once
// The base of every node of a running cutscene. This form knows the node's
// condition and how it is evaluated; starting, running and handing over to
// the next node join it with the cutscene runtime.

#include "engine/Cutscene/NodeDeclaration.h"

#include <cstdint>

namespace vl::cutscene
{
	class CutsceneRuntimeNode
	{
	public:
		static constexpr std::uint32_t INVALID_UID = 0xFFFFFFFF;

		CutsceneRuntimeNode() noexcept = default;
		CutsceneRuntimeNode(const CutsceneRuntimeNode&) = default;
		CutsceneRuntimeNode& operator=(const CutsceneRuntimeNode&) = default;
		virtual ~CutsceneRuntimeNode() = default;

		// Stores EvaluateCondition of the "Condition" value as the new value
		// and returns it. A script error while evaluating is logged and makes
		// the condition false.
		bool Evaluate();
		bool GetCondition() const noexcept { return m_condition; }
		std::uint32_t GetNodeUID() const noexcept { return m_nodeUID; }

		// The attributes every kind has: "Condition", true by default.
		static CutsceneNodeDeclaration::Entries GenerateEntries();

	private:
		// The node's verdict on its condition value.
		virtual bool EvaluateCondition(bool condition) const { return condition; }

		bool m_condition = false;
		std::uint32_t m_nodeUID = INVALID_UID;
	};

	// Carries the node type T for the templates that declare it.
	template <class T>
	class CutsceneBaseNode : public CutsceneRuntimeNode
	{
	};

	// The base of every kind that is not an entry of the graph.
	template <class T>
	class CutsceneUserNode : public CutsceneBaseNode<T>
	{
	};
}
