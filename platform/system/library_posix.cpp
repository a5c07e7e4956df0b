/*
 * Wraps dlopen and dlsym; RTLD_NOW makes unresolved functions fail the load, not a later call.
 */
#include "platform/system/library.h"

#include <dlfcn.h>

namespace sg {

void* OpenLibrary(const char* name) { return ::dlopen(name, RTLD_NOW | RTLD_LOCAL); }

void* LibraryFunction(void* library, const char* name) { return ::dlsym(library, name); }

}  // namespace sg
