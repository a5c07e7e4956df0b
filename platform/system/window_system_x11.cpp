/*
 * Reaches Xlib through functions looked up once at run time, so a missing library or function
 * makes the pointer query false and leaves the error handler unset. OnIoError runs the callback,
 * then passes on to the handler it displaced.
 */
#include "platform/system/library.h"
#include "platform/system/window_system.h"

namespace sg {

namespace {
using QueryPointer = int (*)(void* display, unsigned long window, unsigned long* root, unsigned long* child,
                             int* rootX, int* rootY, int* x, int* y, unsigned int* buttons);
using IoErrorHandler = int (*)(void* display);
using SetIoErrorHandler = IoErrorHandler (*)(IoErrorHandler handler);

void* X11() {
    static void* const lib = OpenLibrary("libX11.so.6");
    return lib;
}

void (*gLost)() = nullptr;
IoErrorHandler gBefore = nullptr;

int OnIoError(void* display) {
    if (gLost) gLost();
    // Cleared so that a later error does not run the callback again.
    gLost = nullptr;
    return gBefore ? gBefore(display) : 0;  // Xlib ends the program when this returns
}
}  // namespace

void X11OnConnectionLost(void (*lost)()) {
    static const auto set = X11() ? reinterpret_cast<SetIoErrorHandler>(LibraryFunction(X11(), "XSetIOErrorHandler"))
                                  : nullptr;
    if (!set) return;
    gLost = lost;
    const IoErrorHandler before = set(OnIoError);
    // On a second call set returns OnIoError itself; kept as gBefore, it would make OnIoError call
    // itself without end.
    if (before != OnIoError) gBefore = before;
}

bool X11PointerInWindow(void* display, unsigned long window, int& x, int& y) {
    static const auto query = X11() ? reinterpret_cast<QueryPointer>(LibraryFunction(X11(), "XQueryPointer")) : nullptr;
    if (!query) return false;
    unsigned long root = 0, child = 0;
    int rootX = 0, rootY = 0;
    unsigned int buttons = 0;
    return query(display, window, &root, &child, &rootX, &rootY, &x, &y, &buttons) != 0;
}

}  // namespace sg
