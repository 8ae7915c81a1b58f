#pragma once
// Rewrites one entry frame's instruction list into a shorter one that does
// the same: unreachable code and unused labels go, stack traffic without
// effect cancels out, loads through fresh references fold, adjacent
// initialisations merge, arithmetic on constants is computed, stores into
// locals are forwarded and branches on constants are resolved. Every rewrite
// is recognised on the instructions' operation descriptions; the passes
// repeat until a whole sweep changes nothing.

#include "engine/Event/Bytecode/BaseInstruction.h"
#include "engine/Event/Bytecode/InstructionOperation.h"
#include "sdk/System/FunctionRef.h"
#include "sdk/System/HashMap.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>

namespace vl::event
{
	struct LocalVariableLifetimeRecord;

	struct OptimizerStats
	{
		// The list's length is added at the start of every run.
		std::int32_t instructionCount = 0;
		std::int32_t removedCount = 0;
		std::int32_t replacedCount = 0;
		std::int32_t swappedCount = 0;
		// Of the last run, overwritten.
		float seconds = 0.0f;
	};

	class BytecodeOptimizer
	{
	public:
		// Called before every removal (with the instruction that follows, or
		// null) and replacement (with the replacement).
		using Notify = sys::FunctionRef<void(const BaseInstruction&, BaseInstruction*)>;

		BytecodeOptimizer(InstructionList& instructions, sys::WStringView name, const LocalVariableLifetimeRecord& lifetime, OptimizerStats* stats,
						  Notify notify) noexcept
			: m_notify(notify), m_instructions(instructions), m_pLifetime(&lifetime), m_pStats(stats), m_name(name)
		{
		}
		BytecodeOptimizer(const BytecodeOptimizer&) = delete;
		BytecodeOptimizer& operator=(const BytecodeOptimizer&) = delete;

		// std::out_of_range for a jump to a label placed nowhere in the list;
		// the list stays as edited so far.
		void Run();

	private:
		// Edits
		void RemoveInstruction(std::uint32_t index);
		void ReplaceInstruction(std::uint32_t index, sys::Pointer<BaseInstruction> replacement);
		void SwapInstructions(std::uint32_t a, std::uint32_t b);

		// Passes
		void RemoveUnreachableCode();
		void SimplifyJumpsAndPointerAccess();
		void RemoveUnusedLabels();
		void RunPeephole();
		void ForwardLocalStores();
		void SimplifySwapsAndCopies();
		void PropagateLocalConstants();
		void ResolveConstantBranches();

		// Peephole steps on the instruction at `index`; true when it rewrote.
		bool FoldStackSpace(std::uint32_t index);
		bool MergeStackAdjustments(std::uint32_t index, std::int64_t net);
		bool FoldReversal(std::uint32_t index);
		bool FoldReferenceLoad(std::uint32_t index);
		bool FoldArrayReferenceRead(std::uint32_t index);
		bool StoreDefaultAsInit(std::uint32_t index);
		bool MergeInits(std::uint32_t index, std::uint32_t& resume);
		bool FoldMath(std::uint32_t index);
		bool FoldInvertBool(std::uint32_t index);

		std::uint32_t LabelPosition(const Label& label) const;
		const InstructionOperationDescription& At(std::uint32_t index) const { return *m_vDescriptions[index]; }
		const BaseInstruction& InstructionAt(std::uint32_t index) const { return *m_instructions[index]; }

		Notify m_notify;
		InstructionList& m_instructions;
		OperationDescriptionList m_vDescriptions;
		OperationDescriptionList m_vRetired;
		sys::HashMap<const Label*, std::uint32_t> m_mLabelPositions;
		const LocalVariableLifetimeRecord* m_pLifetime;
		OptimizerStats* m_pStats;
		bool m_changed = false;
		sys::WStringView m_name;
	};
}
