#pragma once
// Unwind information of generated code: an .eh_frame image per code segment
// (one CIE naming the personality routine of generated code, one FDE per
// function and per re-entry stub) that the system unwinder walks once it is
// registered, so that stack traces and C++ exceptions cross generated frames.

#include "engine/Event/Jit/JitFunctionRecord.h"

#include <cstdint>
#include <vector>

struct _Unwind_Context;
struct _Unwind_Exception;

namespace vl::event::impl
{
	// The per-function record that each FDE's LSDA pointer leads to.
	struct JitUnwindRecord
	{
		// Where the unwinder lands in the function's frame; 0 for none.
		std::uint64_t landingPad = 0;
		std::uint8_t flagB = 0;
		std::uint8_t reserved[3] = {};
		std::uint32_t landingPadSize = 0;
	};
	static_assert(sizeof(JitUnwindRecord) == 16);

	// The image for the functions of one module: `codeBase` is the final
	// address of code offset 0, `records` the final address of the first of
	// the functions' JitUnwindRecords (one per function, in order). Ends with
	// the zero terminator.
	std::vector<std::uint8_t> writeEhFrame(const sys::Vector<JitFunctionRecord, std::uint32_t>& functions, const char* codeBase,
										   const char* records);

	// Registers an image with the unwinder; false when it refused.
	bool registerEhFrame(const void* image) noexcept;
	void deregisterEhFrame(const void* image) noexcept;

	// The personality routine that every FDE of generated code names (the
	// rules of script errors across generated frames, JitExceptions.cpp).
	int jitPersonality(int version, int actions, std::uint64_t exceptionClass, _Unwind_Exception* exception, _Unwind_Context* context);
}
