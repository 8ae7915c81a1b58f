#pragma once
// What an intrinsic node's compile operation writes its code through: the
// node's inputs (constant or evaluated) and command data, the call's locals,
// its execution outputs and scopes, and the byte-code generator's labels,
// jumps, yields, yield operations, run timers and functor calls. This is the
// interface the compiler offers intrinsic nodes; the script compiler
// implements it.

#include "engine/Event/Bytecode/Location.h"
#include "engine/Event/Compile/LocalVariableType.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <optional>

namespace vl::event
{
	class BaseCommandData;

	// A position in the code; jump labels are placed later with PlaceLabel.
	using LabelId = std::uint32_t;

	// The paths compiled while a scope is open are merged into the enclosing
	// path when it closes (its destruction), which also places its end label.
	class CompilationScopeContext
	{
	public:
		virtual ~CompilationScopeContext() = default;
		virtual LabelId GetEndLabel() = 0;
	};

	class CompilationCallContext
	{
	public:
		virtual ~CompilationCallContext() = default;

		// The value of an input when it is a compile-time constant of that type.
		virtual std::optional<float> GetConstantFloat(std::uint8_t input) const = 0;
		virtual std::optional<bool> GetConstantBool(std::uint8_t input) const = 0;
		// A local holding the input's value, evaluated once where this is written.
		virtual LocalLocation AccessAttributeAsLocal(std::uint8_t input, bool flag) = 0;
		// Evaluates the input and pushes its value.
		virtual void AccessAttribute(std::uint8_t input) = 0;
		// Pushes the execution's game context.
		virtual void WriteLoadContext() = 0;
		virtual LocalLocation MakeLocalVariable(LocalVariableType type) = 0;
		virtual void MarkLocalInitialized(LocalLocation local) = 0;
		// Continues through the execution output; the scoped form opens a scope first.
		virtual void CallOutputSlot(std::uint8_t slot) = 0;
		virtual void CallScopedOutputSlot(std::uint8_t slot) = 0;
		// Continues through the output that the call's pushed bool (first
		// output when true) or output index selects.
		virtual void CallConditionalOutputSlot() = 0;
		virtual void CallIndexedOutputSlot() = 0;
		// Releases the call's temporary locals on the current path.
		virtual void ReleaseLocals() = 0;
		virtual sys::Pointer<CompilationScopeContext> BeginScope() = 0;
		// The node's command data (overridden inside an overriding method); null when it has none.
		virtual const BaseCommandData* GetCommandData() const = 0;
		// Gives the returns that the call writes through their targets their
		// locals; the caller marks them initialised once the call has run.
		virtual void PreparePromotedReturns(sys::Vector<LocalLocation, std::uint32_t>& initialised) = 0;

		// A label at the current position; yieldTarget marks one that a yield resumes at.
		virtual LabelId AddLabel(bool yieldTarget) = 0;
		virtual void WriteYield(LabelId label) = 0;
		// Pops a bool; suspends when it is true (false), resuming at the label.
		virtual void WriteYieldIf(LabelId label) = 0;
		virtual void WriteYieldIfNot(LabelId label) = 0;
		// Polls the operation in the local on every run; suspends until it has completed.
		virtual void WriteYieldOperation(LocalLocation local, bool notify) = 0;
		// A forward jump (one that pops a bool and jumps when it is false); its label is placed later.
		virtual LabelId BeginWriteJump() = 0;
		virtual LabelId BeginWriteJumpIfNot() = 0;
		virtual void PlaceLabel(LabelId label) = 0;
		// timer = local; local -= dt; dt -= timer; pushes whether dt - timer >= 0.
		virtual void WriteRunTimer(LocalLocation local) = 0;
		// Calls the functor registered under the name, handing it the local.
		virtual void WriteCallFunctor(sys::StringView functor, LocalLocation local) = 0;
	};
}
