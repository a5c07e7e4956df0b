#include "platform/system/library.h"

#include <windows.h>

#include "platform/system/windows_text.h"

namespace sg {

// Only the game's own folder and System32: never the current folder or PATH,
// where a planted DLL of the same name would be run.
void* OpenLibrary(const char* name) {
    return ::LoadLibraryExW(Wide(name).c_str(), nullptr,
                            LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
}

void* LibraryFunction(void* library, const char* name) {
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}

}  // namespace sg
