// The WAV header check on arbitrary bytes: it refuses them, or accepts a
// sound whose format and samples lie within the file, at most 10 s long.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    sg::WavData wav;
    if (!sg::ParseWav(bytes, wav)) return 0;
    // RIFF, WAVE, a 16-byte fmt chunk and the data chunk's header come first.
    constexpr size_t kSmallestHeader = 12 + 8 + 16 + 8;
    const bool formatOk = wav.channels >= 1 && wav.channels <= 8 &&
                          (wav.bits == 8 || wav.bits == 16 || wav.bits == 24 || wav.bits == 32) &&
                          wav.rate >= 4000 && wav.rate <= 192000;
    if (!formatOk || size < kSmallestHeader || wav.pcm.empty() || wav.pcm.size() > size - kSmallestHeader ||
        wav.Seconds() > sg::kLongestSoundSeconds ||
        wav.pcm.size() % static_cast<size_t>(wav.channels * wav.bits / 8) != 0)
        __builtin_trap();
    return 0;
}
