#include "platform/system/library.h"
#include "platform/system/window_system.h"

namespace sg {

namespace {
using QueryPointer = int (*)(void* display, unsigned long window, unsigned long* root, unsigned long* child,
                             int* rootX, int* rootY, int* x, int* y, unsigned int* buttons);
}  // namespace

bool X11PointerInWindow(void* display, unsigned long window, int& x, int& y) {
    static void* const lib = OpenLibrary("libX11.so.6");
    static const auto query = lib ? reinterpret_cast<QueryPointer>(LibraryFunction(lib, "XQueryPointer")) : nullptr;
    if (!query) return false;
    unsigned long root = 0, child = 0;
    int rootX = 0, rootY = 0;
    unsigned int buttons = 0;
    return query(display, window, &root, &child, &rootX, &rootY, &x, &y, &buttons) != 0;
}

}  // namespace sg
