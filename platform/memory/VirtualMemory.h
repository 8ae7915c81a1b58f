#pragma once
// Private page-granular memory regions with changeable protection: the
// stand-in for VirtualAlloc, VirtualProtect and VirtualFree over mmap,
// mprotect and munmap. Code and constant blocks of compiled scripts live in
// such regions.

#include <cstddef>

namespace vl::platform
{
	enum class PageProtection
	{
		ReadOnly,
		ReadWrite,
		ReadExecute,
	};

	// A zero-filled read-write region of at least `size` bytes, page aligned;
	// throws std::bad_alloc when the system has none to give.
	void* allocatePages(std::size_t size);
	// Changes the protection of every page that [address, address + size) touches; false on failure.
	bool protectPages(void* address, std::size_t size, PageProtection protection) noexcept;
	// Releases a region made by allocatePages with the size it was asked for.
	void freePages(void* region, std::size_t size) noexcept;
}
