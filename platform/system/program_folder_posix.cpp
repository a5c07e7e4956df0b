#include <SDL.h>

#include "platform/system/program_folder.h"

namespace sg {

std::string ExecutableFolder() {
    // SDL reads /proc/self/exe, so symbolic links are already resolved.
    char* base = SDL_GetBasePath();
    if (!base) return ".";
    std::string folder = base;
    SDL_free(base);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

}  // namespace sg
