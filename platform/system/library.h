#pragma once
// Loading a library at run time: one file per system, chosen by the build.

namespace sg {

// The library, or null when it cannot be loaded. It stays loaded for the
// life of the process.
void* OpenLibrary(const char* name);
// A function of an open library, or null.
void* LibraryFunction(void* library, const char* name);

}  // namespace sg
