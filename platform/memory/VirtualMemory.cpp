#include "platform/memory/VirtualMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <new>

namespace vl::platform
{
	namespace
	{
		std::uintptr_t pageSize() noexcept
		{
			static const std::uintptr_t s_size = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
			return s_size;
		}

		constexpr int Reserved = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;

		int toProtection(PageProtection protection) noexcept
		{
			switch (protection)
			{
			case PageProtection::ReadOnly:
				return PROT_READ;
			case PageProtection::ReadExecute:
				return PROT_READ | PROT_EXEC;
			case PageProtection::NoAccess:
				return PROT_NONE;
			default:
				return PROT_READ | PROT_WRITE;
			}
		}
	}

	int getSystemProtection(PageProtection protection) noexcept
	{
		return toProtection(protection);
	}

	std::size_t getPageSize() noexcept
	{
		return pageSize();
	}

	void* allocatePages(std::size_t size)
	{
		void* region = ::mmap(nullptr, size ? size : 1, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
		if (region == MAP_FAILED)
			throw std::bad_alloc();
		return region;
	}

	bool protectPages(void* address, std::size_t size, PageProtection protection) noexcept
	{
		const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(address) & ~(pageSize() - 1);
		const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(address) + size;
		return ::mprotect(reinterpret_cast<void*>(start), end - start, toProtection(protection)) == 0;
	}

	void freePages(void* region, std::size_t size) noexcept
	{
		if (region)
			::munmap(region, size ? size : 1);
	}

	void* reservePages(std::size_t size) noexcept
	{
		void* region = ::mmap(nullptr, size ? size : 1, PROT_NONE, Reserved, -1, 0);
		return region == MAP_FAILED ? nullptr : region;
	}

	bool commitPages(void* address, std::size_t size) noexcept
	{
		return protectPages(address, size, PageProtection::ReadWrite);
	}

	bool decommitPages(void* address, std::size_t size) noexcept
	{
		// A fresh mapping over the range drops the old pages at once.
		return ::mmap(address, size, PROT_NONE, Reserved | MAP_FIXED, -1, 0) != MAP_FAILED;
	}
}
