#include "engine/Event/Runtime/BlockCodeGeneration.h"

#include "engine/Core/Timer.h"
#include "engine/Event/Bytecode/BytecodeLinkStream.h"
#include "engine/Event/Bytecode/StackTraceInformation.h"
#include "engine/Event/Jit/JitGenerator.h"
#include "engine/Event/Jit/JitModule.h"
#include "engine/Event/Jit/JitSegment.h"
#include "engine/Event/Jit/JitSourceAddresses.h"
#include "engine/Event/Log.h"
#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

namespace vl::event::impl
{
	namespace
	{
		struct BlockLinkContext
		{
			RuntimeBlock* pBlock;
			const std::vector<RuntimeInstance*>* pOrdered;

			static void link(void* context, BytecodeLinkStream& stream)
			{
				const auto& link = *static_cast<const BlockLinkContext*>(context);
				linkBlockCode(*link.pBlock, *link.pOrdered, stream);
			}
		};

		void mapFrame(const IntermediateEntryFrame& frame, const JitSourceAddresses& sources, StackTraceAddressMapping& addresses)
		{
			for (const sys::Pointer<BaseInstruction>& instruction : frame.GetInstructions())
				if (instruction->HasSourceMapping())
					if (const void* address = sources.Find(instruction.Get()))
						addresses.AddAddress(instruction.Get(), static_cast<const char*>(address));
		}
	}

	StackTraceAddressMapping generateBlockCode(RuntimeBlock& block, const std::vector<RuntimeInstance*>& ordered,
		const ExtraEntryFrames& extraFrames, RuntimeStorage& storage)
	{
		const core::Timer timer;
		const std::unique_ptr<JitModule> module = createJitModule();
		JitGenerator generator(*module);
		for (std::uint8_t index = 0; index < 4; ++index)
			if (block.GetEntryFrame(index).IsValid())
				block.GetEntryFrame(index).CompileJIT(generator);
		for (const IntermediateEntryFrame* frame : extraFrames)
			frame->CompileJIT(generator);
		if (!ordered.empty())
			throw VLRuntimeError(sys::format("The runtime block '{}' holds script classes; their code generation is not available yet.",
				sys::toUtf8(block.GetName())));
		Log::Info(nullptr, "Finished generating JIT-code, took {}s.", timer.Duration());

		BlockLinkContext link{&block, &ordered};
		JitSourceAddresses sources;
		block.SetGeneratedCode(finishJitModule(*module, {&link, &BlockLinkContext::link}, &storage.GetExceptionHandlerInformation(), &sources));

		StackTraceAddressMapping addresses;
		for (std::uint8_t index = 0; index < 4; ++index)
			mapFrame(block.GetEntryFrame(index), sources, addresses);
		for (const IntermediateEntryFrame* frame : extraFrames)
			mapFrame(*frame, sources, addresses);
		for (const void* end : sources.GetCodeEnds())
			addresses.AddEndAddress(static_cast<const char*>(end));
		return addresses;
	}

	void linkBlockCode(RuntimeBlock& block, const std::vector<RuntimeInstance*>& ordered, BytecodeLinkStream& stream)
	{
		for (const RuntimeBlock::LinkCallback& callback : block.GetLinkCallbacks())
			callback.function(callback.userData, stream);
		linkBlockInstances(block, ordered, stream);
		StaticSectionData& section = block.GetSectionData();
		CodeEntry* const entries[4] = {&section.m_pConstruct, &section.m_pReset, &section.m_pDestroy, &section.m_pFinalize};
		for (std::uint8_t index = 0; index < 4; ++index)
			*entries[index] = reinterpret_cast<CodeEntry>(const_cast<void*>(block.GetEntryFrame(index).TryGetTargetAddress(stream)));
	}

	void deserializeBlockInstance(RuntimeInstance& instance, BytecodeDeserializeStream&)
	{
		throw VLRuntimeError(sys::format("The bodies of the script class '{}' cannot be read yet.", sys::toUtf8(instance.GetName())));
	}

	void linkBlockInstances(RuntimeBlock&, const std::vector<RuntimeInstance*>&, BytecodeLinkStream&) {}

	void produceBlockInstanceSymbols(const std::vector<RuntimeInstance*>&, StackTraceBlockRecorder&) {}
}
