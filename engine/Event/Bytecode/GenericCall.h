#pragma once
// Calls of script entries from native code with values that native code
// holds: the call layout derived from the callee's signature, and the call
// on a script stack prepared from it. The result area lies above the
// arguments; results are read from it one by one and handed to a callback.

#include "engine/Core/TypeId.h"
#include "engine/Core/VariableView.h"
#include "engine/Event/Bytecode/BytecodeTypeGenerator.h"
#include "engine/Event/Runtime/YieldState.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/FunctionRef.h"
#include "sdk/System/Vector.h"

#include <cstdint>

namespace vl::event
{
	class Stack;

	struct GenericResultDescriptor
	{
		// Distance of the result's slot below the top of the reserved area.
		std::uint32_t offset = 0;
		core::TypeId type;
		// The slot holds a pointer to the value.
		bool indirect = false;
		// Null when the value needs no destruction.
		BytecodeTypeGenerator::ReturnDestructor destructor = nullptr;
	};

	struct GenericCallLayout
	{
		// One per argument; empty when the caller passes ready data pointers.
		sys::Vector<BytecodeTypeGenerator::ArgumentHandler, std::uint8_t> vArgumentHandlers;
		std::uint32_t argumentSize = 0;
		// Bytes reserved for results before the arguments are pushed.
		std::uint32_t reservedSize = 0;
		// Low 32 bits: a result slot's distance below the reserved top; high
		// 32 bits: the distance of the pointer that must point at it.
		sys::Vector<std::uint64_t, std::uint8_t> vFixups;
		sys::Vector<GenericResultDescriptor, std::uint8_t> vResults;
		bool canYield = false;
	};

	// Called once per result with its value and index.
	using GenericResultCallback = sys::FunctionRef<void(core::ConstVariableView, std::uint8_t)>;

	sys::Vector<BytecodeTypeGenerator::ArgumentHandler, std::uint8_t> makeGenericArgumentHandlers(
		sys::ArrayView<const core::TypeId, std::uint8_t> types);
	// The layout of a callee with these argument and result types: results in
	// order from the top of the reserved area down, a result that cannot be
	// stored on the stack as an 8-byte pointer to its room below the result
	// slots. Argument handlers are made unless the pointer form is asked for.
	GenericCallLayout makeGenericCallLayout(sys::ArrayView<const core::TypeId, std::uint8_t> arguments, std::uint32_t argumentSize,
		sys::ArrayView<const core::TypeId, std::uint8_t> results, bool canYield, bool pointerForm);

	// Reserves the result area (StackOverflowException before anything is
	// pushed when it does not fit), points the fix-up slots at their result
	// slots and pushes the arguments. Returns the top of the result area.
	char* prepareGenericCall(Stack& stack, const GenericCallLayout& layout, const void* const* arguments);
	// Hands each result to the callback, then destroys it. When the callback
	// throws, that result and the ones after it are destroyed before the error passes.
	void deliverGenericResults(char* resultTop, const GenericCallLayout& layout, const GenericResultCallback* onResult);

	// Runs the entry on the interpreter's primary stack. Afterwards (also
	// when the call throws) the stack top is where it was: the arguments are
	// released as the handlers pushed them, the results were delivered (or,
	// without callback, destroyed) and their area released.
	void callGenericInterpreted(CodeEntry entry, float dt, void* instance, const void* const* arguments, const GenericCallLayout& layout,
		const GenericResultCallback* onResult);

	// Runs the entry on a yield stack of its own, which the state takes, so
	// that it may suspend into the state. A layout that cannot yield makes the
	// call above instead and leaves the state empty. When the run ends, at once
	// or in a resume, the results are delivered (callback, then destructor)
	// before the stack goes back to the pool. The layout must outlive the call.
	void callGenericYieldingInterpreted(CodeEntry entry, YieldState& state, float dt, void* instance, const void* const* arguments,
		const GenericCallLayout& layout, const GenericResultCallback* onResult);
	// Continues a call suspended by callGenericYieldingInterpreted. A script
	// error is logged, the stack handed back and nothing delivered.
	void resumeGenericInterpreted(YieldState& state, float dt, const GenericResultCallback* onResult);
	// Whether the state holds a call suspended by callGenericYieldingInterpreted.
	bool isGenericInterpretedState(const YieldState& state) noexcept;

	// The callee's address and its layout, for a callable called the interpreted way.
	struct GenericCallable
	{
		const char* address = nullptr;
		GenericCallLayout layout;
	};
}
