// The real game: the SDL host under the one window.
#include <cstdio>

#include "platform/errors.h"
#include "platform/printable.h"
#include "platform/sdl/sdl_host.h"
#include "shell/form1.h"

int main() {
    std::unique_ptr<sg::Host> host;
    try {
        host = sg::MakeSdlHost();
    } catch (const sg::GameError& e) {
        std::fprintf(stderr, "shooting-gallery: %s\n", sg::Printable(e.what()).c_str());
        return 1;
    }
    sg::Form1 form(*host);
    return form.Run();
}
