#include "engine/Event/Runtime/BlockCodeGeneration.h"

#include "engine/Event/Bytecode/BytecodeLinkStream.h"
#include "engine/Event/Bytecode/StackTraceInformation.h"
#include "engine/Event/Jit/JitGenerationDriver.h"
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

		void mapBlockFrame(const IntermediateEntryFrame& frame, const JitSourceAddresses& sources, StackTraceAddressMapping& addresses)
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
		BlockLinkContext link{&block, &ordered};
		block.linkCallback = {&link, &BlockLinkContext::link};
		const std::vector<const RuntimeInstance*> instances(ordered.begin(), ordered.end());
		const std::vector<const IntermediateEntryFrame*> frames(extraFrames.begin(), extraFrames.end());
		JitSourceAddresses sources;
		try
		{
			sources = generateJitCode(block, {instances.data(), static_cast<std::uint32_t>(instances.size())},
				{frames.data(), static_cast<std::uint32_t>(frames.size())}, storage.GetExceptionHandlerInformation());
		}
		catch (...)
		{
			block.linkCallback = {};
			throw;
		}
		block.linkCallback = {};

		StackTraceAddressMapping addresses;
		for (const IntermediateEntryFrame* frame : block.queryEntryFrames())
			mapBlockFrame(*frame, sources, addresses);
		for (const IntermediateEntryFrame* frame : extraFrames)
			mapBlockFrame(*frame, sources, addresses);
		for (const RuntimeInstance* instance : ordered)
			for (const IntermediateEntryFrame* frame : instance->QueryEntryFrames())
				mapBlockFrame(*frame, sources, addresses);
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

	void deserializeBlockInstance(RuntimeInstance& instance, BytecodeDeserializeStream& stream) { instance.Deserialize(stream); }

	void linkBlockInstances(RuntimeBlock& block, const std::vector<RuntimeInstance*>& ordered, BytecodeLinkStream& stream)
	{
		for (RuntimeInstance* instance : ordered)
			instance->Link(stream, block.GetSectionData());
	}

	void produceBlockInstanceSymbols(const std::vector<RuntimeInstance*>& ordered, StackTraceBlockRecorder& recorder,
		const StackTraceAddressMapping& addresses)
	{
		for (const RuntimeInstance* instance : ordered)
			instance->ProduceSymbols(recorder, addresses);
	}
}
