/*
 * Opens the mixer library on a background task and fills one table of its functions; a shared
 * future keeps the outcome, null included, for later calls of Mixer().
 */
#include "platform/sdl/sdl_mixer_loader.h"

#include "platform/system/library.h"


#include <future>
#include <mutex>

namespace sg {
namespace {

// The library stays open for the life of the process.
const MixerApi* Open() {
    void* lib = OpenLibrary(kMixerLibraryName);
    if (!lib) return nullptr;
    static MixerApi api;
    bool all = true;
    auto get = [&](auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(LibraryFunction(lib, name));
        all = all && fn != nullptr;
    };
    get(api.OpenAudio, "Mix_OpenAudio");
    get(api.CloseAudio, "Mix_CloseAudio");
    get(api.QuerySpec, "Mix_QuerySpec");
    get(api.AllocateChannels, "Mix_AllocateChannels");
    get(api.LoadWAV_RW, "Mix_LoadWAV_RW");
    get(api.FreeChunk, "Mix_FreeChunk");
    get(api.PlayChannel, "Mix_PlayChannel");
    get(api.HaltChannel, "Mix_HaltChannel");
    get(api.Playing, "Mix_Playing");
    get(api.GetChunk, "Mix_GetChunk");
    get(api.Volume, "Mix_Volume");
    get(api.SetPanning, "Mix_SetPanning");
    get(api.SetPostMix, "Mix_SetPostMix");
    // One missing name gives up the whole table, so callers need not test single functions.
    return all ? &api : nullptr;
}

std::once_flag started;
std::shared_future<const MixerApi*> loaded;

}  // namespace

void PreloadMixer() {
    // A concurrent second caller waits here until loaded is assigned, so Mixer() finds a valid
    // future.
    std::call_once(started, [] { loaded = std::async(std::launch::async, Open).share(); });
}

void FinishMixerLoad() {
    // Before any PreloadMixer() the future has no state, and waiting on it would be undefined.
    if (loaded.valid()) loaded.wait();
}

const MixerApi* Mixer() {
    PreloadMixer();
    return loaded.get();
}

}  // namespace sg
