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
		NoAccess,
	};

	// The system's own value of a protection (the PROT_* mask), for messages.
	int getSystemProtection(PageProtection protection) noexcept;

	// The unit of protection and commitment: the system's page size.
	std::size_t getPageSize() noexcept;

	// A zero-filled read-write region of at least `size` bytes, page aligned;
	// throws std::bad_alloc when the system has none to give.
	void* allocatePages(std::size_t size);
	// Changes the protection of every page that [address, address + size) touches; false on failure.
	bool protectPages(void* address, std::size_t size, PageProtection protection) noexcept;
	// Releases a region made by allocatePages or reservePages with the size it was asked for.
	void freePages(void* region, std::size_t size) noexcept;

	// Address space of `size` bytes without access and without memory charged
	// for it; null on failure (errno tells why).
	void* reservePages(std::size_t size) noexcept;
	// Makes reserved pages of [address, address + size) readable and writable; false on failure.
	bool commitPages(void* address, std::size_t size) noexcept;
	// Drops the pages of [address, address + size) (page aligned) back to
	// reserved space: their contents are lost, access is gone; false on failure.
	bool decommitPages(void* address, std::size_t size) noexcept;
}
