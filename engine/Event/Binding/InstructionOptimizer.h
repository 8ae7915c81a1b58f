#pragma once
// The instruction optimizer that rewrites a generated instruction list in
// place before it becomes an entry frame. This form runs the pass over the
// list without changing it; the rewriting rules come with the optimizer
// itself.

#include "engine/Event/Bytecode/BaseInstruction.h"
#include "engine/Event/Compile/LocalVariableType.h"
#include "sdk/System/FunctionRef.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>

namespace vl::event
{
	// Where the locals of the frame live and die, as the compiler recorded it.
	struct LocalVariableLifetimeRecord
	{
		// Every local of the unit in declaration order; a location's identity indexes it.
		sys::Vector<LocalDeclaration, std::uint32_t> vDeclarations;
	};

	struct OptimizerStats
	{
		std::uint64_t instructionsSeen = 0;
		std::uint64_t instructionsRemoved = 0;
	};

	class InstructionOptimizer
	{
	public:
		// Called with each instruction that was replaced and its replacement (null when removed).
		using ReplaceCallback = sys::FunctionRef<void(const BaseInstruction&, BaseInstruction*)>;

		InstructionOptimizer(InstructionList& instructions, sys::WStringView name, LocalVariableLifetimeRecord& lifetimes, OptimizerStats* stats,
							 ReplaceCallback callback) noexcept
			: m_instructions(instructions), m_name(name), m_lifetimes(lifetimes), m_pStats(stats), m_callback(callback)
		{
		}

		void Run();

	private:
		InstructionList& m_instructions;
		sys::WStringView m_name;
		LocalVariableLifetimeRecord& m_lifetimes;
		OptimizerStats* m_pStats;
		ReplaceCallback m_callback;
	};
}
