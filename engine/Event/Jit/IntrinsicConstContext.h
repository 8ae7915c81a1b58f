#pragma once
// What an intrinsic node's compile callback writes through, both when the
// node's code is compiled (over a call context) and when its result is
// evaluated as a constant (over a constant-call context). Operations that
// differ forward to the constant context or write the code variant through
// the call context and its compilation context. A stack object of one
// compile step; it owns neither context.

#include "engine/Event/Bytecode/Location.h"
#include "engine/Event/Compile/BaseCompilationContext.h"
#include "engine/Event/Compile/CompilationCallContext.h"
#include "engine/Event/Compile/LocalVariableType.h"
#include "sdk/System/FunctionRef.h"
#include "sdk/System/Generator.h"

#include <cstdint>

namespace vl::event
{
	class CompilationContext;

	struct IntrinsicConstContext
	{
		explicit IntrinsicConstContext(CompilationCallContext& call);
		explicit IntrinsicConstContext(CompilationConstCallContext& constCall);
		IntrinsicConstContext(const IntrinsicConstContext&) = delete;
		IntrinsicConstContext& operator=(const IntrinsicConstContext&) = delete;
		~IntrinsicConstContext();

		// Runs the node's code writer; compiling code, it runs inside the
		// call's return-checked form and stores the promoted returns after it.
		void Execute(sys::FunctionRef<void()> writer);

		bool IsPinnedCall() const;
		// Always true while code is compiled.
		bool IsPromoted() const;
		LabelResult AccessAttributeAsLabel(std::uint8_t slot);
		sys::SizedGenerator<std::uint8_t, std::uint8_t> EnumUsedReturnSlots() const;
		LocalLocation MakeLocalVariable(const LocalVariableType& type, bool initialise);
		LocalLocation MakeLocalVariableReturnTarget(std::uint8_t slot, bool force);
		// The empty location when the slot has no local; a return target
		// that is not a local throws std::logic_error.
		LocalLocation QueryReturnLocalLocation(std::uint8_t slot) const;
		// Constant evaluation only: a code compilation throws std::logic_error.
		void ReturnAttributeValue(std::uint8_t slot, const AttributeDefinition& definition);
		void ReturnDefaultAttributeValue(std::uint8_t slot);
		// Stores the value on top of the script stack as the slot's result,
		// or drops it when nothing reads the slot.
		void ReturnExplicitPromotedSlot(std::uint8_t slot);
		void StoreConditionalSlotResult(std::uint8_t slot);

		BaseCompilationCallContext callBase;
		BaseCompilationContext base;
		CompilationConstCallContext* constCall = nullptr;
		CompilationCallContext* call = nullptr;

	private:
		BaseCompilationCallContext& Active() const noexcept;
		CompilationContext& GetContext() const noexcept;
		void ProcessReturns();
	};
}
