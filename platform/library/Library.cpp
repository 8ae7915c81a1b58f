#include "platform/library/Library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>

namespace vl::platform
{
	namespace
	{
		// dlerror reports the last failure of the calling thread once.
		void takeError(std::string& error)
		{
			const char* text = ::dlerror();
			error = text ? text : "unknown error";
		}

		// The folder of the library this code is linked into, with a trailing "/".
		const std::string& binaryFolder()
		{
			static const std::string folder = []
			{
				Dl_info info{};
				if (::dladdr(reinterpret_cast<void*>(&loadLibrary), &info) == 0 || !info.dli_fname)
					return std::string();
				const char* slash = std::strrchr(info.dli_fname, '/');
				return slash ? std::string(info.dli_fname, slash + 1) : std::string();
			}();
			return folder;
		}
	}

	LibraryHandle loadLibrary(const char* path, std::string& error)
	{
		// The loader would find a bare name next to the binaries through the
		// engine library's RUNPATH ($ORIGIN), but only when it sees the engine
		// as the caller; a wrapper around dlopen (the sanitizer runtime's) hides
		// it. The folder is therefore tried here by full path.
		std::string besideBinaries;
		if (!std::strchr(path, '/') && !binaryFolder().empty())
		{
			besideBinaries = binaryFolder() + path;
			if (::access(besideBinaries.c_str(), F_OK) != 0)
				besideBinaries.clear();
		}
		LibraryHandle library = ::dlopen(besideBinaries.empty() ? path : besideBinaries.c_str(), RTLD_NOW);
		if (!library)
			takeError(error);
		return library;
	}

	void* findLibrarySymbol(LibraryHandle library, const char* name, std::string& error)
	{
		// A symbol may itself be null; only dlerror tells a failure, so a stale
		// text is cleared first.
		::dlerror();
		void* symbol = ::dlsym(library, name);
		if (const char* text = ::dlerror())
		{
			error = text;
			return nullptr;
		}
		return symbol;
	}

	bool freeLibrary(LibraryHandle library, std::string& error)
	{
		if (!library)
			return true;
		if (::dlclose(library) == 0)
			return true;
		takeError(error);
		return false;
	}

	bool keepLibraryLoaded(const void* address)
	{
		Dl_info info{};
		if (::dladdr(address, &info) == 0 || !info.dli_fname)
			return false;
		// Opening it again with RTLD_NODELETE marks the loaded library as never
		// to be unmapped; the extra reference is dropped at once.
		LibraryHandle library = ::dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
		if (!library)
			return false;
		::dlclose(library);
		return true;
	}
}
