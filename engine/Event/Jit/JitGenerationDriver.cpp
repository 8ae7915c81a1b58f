#include "engine/Event/Jit/JitGenerationDriver.h"

#include "engine/Core/Timer.h"
#include "engine/Event/Bytecode/IntermediateEntryFrame.h"
#include "engine/Event/Jit/JitGenerator.h"
#include "engine/Event/Jit/JitModule.h"
#include "engine/Event/Jit/JitSegment.h"
#include "engine/Event/Log.h"
#include "engine/Event/Runtime/RuntimeInstance.h"
#include "engine/Event/Runtime/RuntimeStorage.h"

#include <memory>
#include <utility>

namespace vl::event
{
	JitSourceAddresses generateJitCode(RuntimeBlock& block, sys::ArrayView<const RuntimeInstance* const, std::uint32_t> instances,
									   sys::ArrayView<const IntermediateEntryFrame* const, std::uint32_t> extraFrames,
									   CleanupHandlerInformation& handlers)
	{
		JitSourceAddresses addresses;
		core::Timer timer;
		std::unique_ptr<impl::JitModule> module = impl::createJitModule();
		JitGenerator generator(*module);

		if (block.queryEntryFrames)
			for (const IntermediateEntryFrame* frame : block.queryEntryFrames())
				frame->CompileJIT(generator);
		for (const IntermediateEntryFrame* frame : extraFrames)
			frame->CompileJIT(generator);
		for (const RuntimeInstance* instance : instances)
			instance->CompileJIT(generator);

		// Functions queued until now, each once; emitting one must queue no further.
		auto& queued = module->GetQueuedFunctions();
		const std::uint32_t queuedCount = queued.Size();
		for (std::uint32_t i = 0; i < queuedCount; ++i)
		{
			queued[i].codeOffset = static_cast<std::int32_t>(generator.GetCodeOffset());
			generator.BeginFunction(nullptr, 0, 0, queued[i].flagB, 0, queued[i].flagD);
			queued[i].emit(generator);
			generator.EndFunction();
		}
		Log::Info(nullptr, "Finished generating JIT-code, took {}s.", impl::formatJitSeconds(timer.Duration()));

		const impl::JitLinkCallback link = block.linkCallback.function ? block.linkCallback
																	   : impl::JitLinkCallback{nullptr, [](void*, BytecodeLinkStream&) {}};
		std::unique_ptr<IJitSegment> segment = impl::finishJitModule(*module, link, &handlers, &addresses);
		block.pJitSegment = std::move(segment);
		block.jitHandlerRange = block.pJitSegment ? block.pJitSegment->GetHandlerRange() : std::pair<const void*, const void*>{nullptr, nullptr};
		return addresses;
	}
}
