// The process-wide resume stub of parallel branches: made once, entered like
// every function that can yield, with the group's interrupt routine in front.

#include "engine/Event/Jit/JitResumeStub.h"
#include "engine/Event/Jit/JitRoutinesYield.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vl::event
{
	TEST(JitResumeStub, IsMadeOnceWithAFullFrameEntryBehindItsResumeRecord)
	{
		impl::compileSharedResumeStub();
		const void* entry = impl::getSharedResumeEntry();
		ASSERT_NE(entry, nullptr);
		impl::compileSharedResumeStub();
		EXPECT_EQ(impl::getSharedResumeEntry(), entry);

		EXPECT_EQ(impl::routineInFrontOfResume(entry), reinterpret_cast<const void*>(&impl::resumeMultiplexFromStub));
		std::uint64_t marker;
		std::memcpy(&marker, static_cast<const char*>(entry) - 8, 8);
		EXPECT_EQ(marker, ~std::uint64_t(0));
		// Branches continue behind these bytes: push r13, push r12, push rbx,
		// sub rsp, 64 and mov rbx, rdi.
		const unsigned char prologue[impl::FullFrameEntrySize] = {0x41, 0x55, 0x41, 0x54, 0x53, 0x48, 0x83, 0xEC, 0x40, 0x48, 0x89, 0xFB};
		EXPECT_EQ(std::memcmp(entry, prologue, sizeof(prologue)), 0);
	}
}
