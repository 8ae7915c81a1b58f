#pragma once
// Dynamic libraries: loading by path, looking up exported symbols, unloading.
//
// Paths are UTF-8 with "/" separators. A path with a "/" is opened as it is.
// A bare file name is looked for next to the binaries (the folder of the
// engine library) first, then by the system loader's search (its library
// path and the system folders); never in the working directory.

#include <string>

namespace vl::platform
{
	// Null for no library.
	using LibraryHandle = void*;

	// Loads the library with every symbol bound at once, so that a missing
	// dependency fails here and not at a later call. Its static constructors
	// run inside this call. Null on failure; `error` then holds the loader's text.
	LibraryHandle loadLibrary(const char* path, std::string& error);

	// The address of an exported symbol, or null with the loader's text in `error`.
	void* findLibrarySymbol(LibraryHandle library, const char* name, std::string& error);

	// Drops one reference; the library is unmapped (its static destructors
	// run) when the last reference goes. A null handle is ignored. False with
	// the loader's text in `error` when the loader refused.
	bool freeLibrary(LibraryHandle library, std::string& error);

	// Keeps the library that holds the address (code or data) mapped for the
	// rest of the process, whatever frees it later: for libraries whose
	// objects the process-wide registries keep. False when the address lies
	// in no loaded library.
	bool keepLibraryLoaded(const void* address);
}
