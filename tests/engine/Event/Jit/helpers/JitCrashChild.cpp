// A program that the script JIT tests start as a child process: it sets up
// crash handling for the bin folder given as its first argument and runs a
// generated function that loads from address 0, or (with "jump-to-zero" as
// its second argument) calls address 0.

#include "engine/Event/Bytecode/BytecodeLinkStream.h"
#include "engine/Event/Bytecode/IntermediateEntryFrame.h"
#include "engine/Event/Jit/JitGenerator.h"
#include "engine/Event/Jit/JitModule.h"
#include "engine/Event/Jit/JitSegment.h"
#include "engine/Event/Runtime/ExecutionState.h"
#include "engine/System/CrashHandler.h"
#include "engine/System/Log.h"
#include "engine/System/StackTrace.h"
#include "sdk/File/SystemPath.h"
#include "sdk/System/CommandLine.h"

#include <string_view>

using namespace vl::event;

namespace
{
	const IJitSegment* s_pSegment = nullptr;

	// Names frames of the generated code, which has no symbols.
	void describeGeneratedCode(void*, std::uint64_t address, vl::sys::StackEntry& entry)
	{
		const auto [first, last] = s_pSegment->GetCodeRange();
		if (address >= reinterpret_cast<std::uint64_t>(first) && address < reinterpret_cast<std::uint64_t>(last))
			entry.description = "generated code";
	}

	void keepLinkStream(void* context, BytecodeLinkStream& stream)
	{
		*static_cast<BytecodeLinkStream*>(context) = stream;
	}
}

// Not static: the crash report names it from the symbol table in every build.
[[gnu::noinline]] bool runGeneratedCode(bool (*entry)(ExecutionState*), ExecutionState* state)
{
	const bool result = entry(state);
	asm volatile("" ::: "memory");
	return result;
}

int main(int argc, char** argv)
{
	vl::sys::setCommandLineArguments(argc, argv);
	if (argc != 2 && argc != 3)
		return 2;
	const bool jumpToZero = argc == 3 && std::string_view(argv[2]) == "jump-to-zero";
	vl::sys::VLStackTrace::Init();
	vl::sys::VLStackTrace::SetBinaryPath(vl::file::fromSystemPath(argv[1]), u"Test Game");

	auto module = impl::createJitModule();
	JitGenerator generator(*module);
	IntermediateEntryFrame faulting(u"Faulting");
	generator.BeginFunction(&faulting, 1, 1, 0, 0, 0);
	generator.GetEmitter().MovImmediate(0, JitRegister::RAX);
	if (jumpToZero)
		generator.GetEmitter().CallOrJumpOperand(JitRegister::RAX, false);
	else
		generator.GetEmitter().Mov(jitMemory(JitRegister::RAX), JitRegister::RAX, 8);
	generator.EndFunction();
	BytecodeLinkStream stream;
	auto segment = impl::finishJitModule(*module, {&stream, &keepLinkStream}, nullptr, nullptr);
	s_pSegment = segment.get();
	vl::sys::impl::setStackEntryResolver(&describeGeneratedCode, nullptr);

	// Optimised builds may carry no names the report can show: the test finds
	// the caller's frame by this address instead.
	vl::sys::Log::Info(nullptr, "runGeneratedCode at {}.", reinterpret_cast<std::uint64_t>(&runGeneratedCode));
	ExecutionState state;
	runGeneratedCode(reinterpret_cast<bool (*)(ExecutionState*)>(const_cast<void*>(faulting.TryGetTargetAddress(stream))), &state);
	return 3;
}
