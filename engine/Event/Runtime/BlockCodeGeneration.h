#pragma once
// The steps that turn one runtime block into machine code while it is linked:
// the code generation of the block's frames and classes into one segment,
// and the link step that the generator runs once the code's addresses are
// known. The code generation itself is the JIT generation driver's; the
// class steps (reading a class's bodies, linking and naming its code) are the
// linked class's own.

#include "engine/Event/Runtime/RuntimeStorage.h"

#include <vector>

namespace vl::event
{
	class BytecodeDeserializeStream;
	class BytecodeLinkStream;
	class StackTraceAddressMapping;
	class StackTraceBlockRecorder;

	namespace impl
	{
		// Compiles the block's valid entry frames, then the extra frames, then
		// its classes in order into one code segment, which the block then
		// owns with its exception-handler range; runs linkBlockCode with the
		// link stream. Returns where the mapped instructions were placed.
		StackTraceAddressMapping generateBlockCode(RuntimeBlock& block, const std::vector<RuntimeInstance*>& ordered,
			const ExtraEntryFrames& extraFrames, RuntimeStorage& storage);
		// The block's link callbacks, its classes' link step, then the four
		// entry addresses of its section.
		void linkBlockCode(RuntimeBlock& block, const std::vector<RuntimeInstance*>& ordered, BytecodeLinkStream& stream);

		// A class's bodies from the block's code section.
		void deserializeBlockInstance(RuntimeInstance& instance, BytecodeDeserializeStream& stream);
		// The classes' static trigger handlers and code addresses.
		void linkBlockInstances(RuntimeBlock& block, const std::vector<RuntimeInstance*>& ordered, BytecodeLinkStream& stream);
		void produceBlockInstanceSymbols(const std::vector<RuntimeInstance*>& ordered, StackTraceBlockRecorder& recorder,
			const StackTraceAddressMapping& addresses);
	}
}
