#pragma once
// The game's two sounds, synthesised: interleaved stereo 16-bit samples.
#include <cstdint>
#include <vector>

namespace art {

constexpr int kSoundRate = 22050;

std::vector<int16_t> Gunshot();
std::vector<int16_t> BoltAction();

// A RIFF/WAVE file of such samples, 16-bit PCM, stereo.
std::vector<uint8_t> EncodeWav(const std::vector<int16_t>& interleaved, int rate);

}  // namespace art
