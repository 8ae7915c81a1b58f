#pragma once
// A script stack with its execution state, and a link callback that keeps
// what finishing a module reports, for the JIT suites.

#include "engine/Event/Bytecode/BytecodeLinkStream.h"
#include "engine/Event/Bytecode/CallableAddress.h"
#include "engine/Event/Bytecode/IntermediateEntryFrame.h"
#include "engine/Event/Jit/JitSegment.h"
#include "engine/Event/Runtime/ExecutionState.h"
#include "engine/Event/Runtime/Stack.h"

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace vl::event::test
{
	// How C++ calls a finished entry function: the state in RDI, the suspend flag in AL.
	using NativeEntry = bool (*)(ExecutionState*);

	// A script stack of its own for each test.
	struct ScriptStack
	{
		Stack stack{1024};
		ExecutionState state;

		ScriptStack() { state.pStack = &stack; }
		template <class T>
		void Push(T value)
		{
			stack.AddSpace(sizeof(T) < 4 ? 4 : sizeof(T));
			std::memcpy(stack.GetPosition(), &value, sizeof(T));
		}
		template <class T>
		T At(std::uint32_t offset) const
		{
			T value;
			std::memcpy(&value, stack.GetPosition() + offset, sizeof(T));
			return value;
		}
		std::uint32_t Depth() const { return static_cast<std::uint32_t>(stack.GetTop() - stack.GetPosition()); }
	};

	// Keeps the link stream and points callables at their linked frames.
	struct Linked
	{
		BytecodeLinkStream stream;
		int calls = 0;
		std::vector<std::pair<IntermediateEntryFrame*, CallableAddress*>> callables;

		static void take(void* context, BytecodeLinkStream& stream)
		{
			auto& linked = *static_cast<Linked*>(context);
			++linked.calls;
			linked.stream = stream;
			for (auto& [frame, callable] : linked.callables)
				callable->SetAddress(reinterpret_cast<const char*>(frame->TryGetTargetAddress(stream)));
		}
		impl::JitLinkCallback Callback() { return {this, &Linked::take}; }
		NativeEntry Entry(const IntermediateEntryFrame& frame) const
		{
			return reinterpret_cast<NativeEntry>(const_cast<void*>(frame.TryGetTargetAddress(stream)));
		}
	};

	inline bool inRange(const IJitSegment& segment, std::uint64_t address)
	{
		const auto [first, last] = segment.GetCodeRange();
		return address >= reinterpret_cast<std::uint64_t>(first) && address < reinterpret_cast<std::uint64_t>(last);
	}
}
