#include "engine/Event/Jit/JitResumeStub.h"

#include "engine/Event/Jit/JitEmitter.h"
#include "engine/Event/Jit/JitModule.h"
#include "engine/Event/Jit/JitRoutinesYield.h"
#include "engine/Event/Jit/JitSegment.h"

#include <memory>

namespace vl::event::impl
{
	namespace
	{
		const void* s_pSharedResumeEntry = nullptr;

		// The stub names no script code: there is nothing to link.
		void linkNothing(void*, BytecodeLinkStream&) {}

		// A function-local static made after the first module: it is destroyed
		// before the JIT region that holds its code.
		std::unique_ptr<IJitSegment>& sharedResumeSegment()
		{
			static std::unique_ptr<IJitSegment> segment;
			return segment;
		}
	}

	void compileSharedResumeStub()
	{
		if (s_pSharedResumeEntry)
			return;
		std::unique_ptr<JitModule> module = createJitModule();
		JitEmitter emitter(*module);
		emitter.PlaceResumeRecordAddress(reinterpret_cast<const void*>(&resumeMultiplexFromStub));
		// A full frame like every function that can yield, so that the
		// branches it continues run on it and leave through their own epilogue.
		emitter.BeginFunction(nullptr, 1, 1, 1, 0, 0, 0);
		emitter.NoteExecutionState();
		emitter.Mov(JitRegister::RBX, JitRegister::RDI);
		emitter.CallAddress(reinterpret_cast<const void*>(&startMultiplexAfterStub));
		// Branches begin at labels, where generated code holds the stack top in R10.
		emitter.WriteStackTopLoad();
		emitter.JumpToOperand(JitRegister::RAX);
		emitter.EndFunction();
		std::unique_ptr<IJitSegment>& segment = sharedResumeSegment();
		segment = finishJitModule(*module, JitLinkCallback{nullptr, &linkNothing}, nullptr, nullptr);
		s_pSharedResumeEntry = segment->GetCodeRange().first + 16;
	}

	const void* getSharedResumeEntry() noexcept
	{
		return s_pSharedResumeEntry;
	}
}
