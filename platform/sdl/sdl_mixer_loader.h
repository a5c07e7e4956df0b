#pragma once
// SDL_mixer, opened on a thread of its own while the display opens rather
// than by the loader before the game starts: with its codec libraries it
// takes longer to load than all the rest of the game.
#include <SDL_mixer.h>

namespace sg {

struct MixerApi {
    decltype(&Mix_OpenAudio) OpenAudio;
    decltype(&Mix_CloseAudio) CloseAudio;
    decltype(&Mix_QuerySpec) QuerySpec;
    decltype(&Mix_AllocateChannels) AllocateChannels;
    decltype(&Mix_LoadWAV_RW) LoadWAV_RW;
    decltype(&Mix_FreeChunk) FreeChunk;
    decltype(&Mix_PlayChannel) PlayChannel;
    decltype(&Mix_HaltChannel) HaltChannel;
    decltype(&Mix_Playing) Playing;
    decltype(&Mix_GetChunk) GetChunk;
    decltype(&Mix_Volume) Volume;
    decltype(&Mix_SetPanning) SetPanning;
    decltype(&Mix_SetPostMix) SetPostMix;
};

// Starts opening the library, once; later calls do nothing.
void PreloadMixer();
// Waits for an opening under way, if any: before the process forks, no
// other thread may be at work.
void FinishMixerLoad();
// Waits until it is open. Null when the library or one of its functions is missing.
const MixerApi* Mixer();

}  // namespace sg
