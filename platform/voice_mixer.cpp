/*
 * Carries play, halt and gain commands from the game's thread to the mixing thread through a ring.
 * Mix first applies the waiting commands, then adds the voices into the output block by block.
 * Ends travel back through ended_, where rising play numbers let Playing decide with one
 * comparison.
 */
#include "platform/voice_mixer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace sg {
namespace {

float Gain(int hundredthsDb) {
    if (hundredthsDb <= -10000) return 0.0f;
    // Positive volumes count as 0, so the gain never passes 1; -2000 gives 10^-1, or 0.1.
    return static_cast<float>(std::pow(10.0, std::min(hundredthsDb, 0) / 2000.0));
}

}  // namespace

VoiceGains GainsOf(int hundredthsDb, int pan) {
    pan = std::clamp(pan, -10000, 10000);
    const float volume = Gain(hundredthsDb), far = Gain(-std::abs(pan));
    // Pan 2000 at full volume gives left 0.1 and right 1; pan 0 leaves both sides at the volume.
    return {pan > 0 ? volume * far : volume, pan < 0 ? volume * far : volume};
}

bool VoiceMixer::Send(const Command& c) {
    const size_t head = head_.load(std::memory_order_relaxed);
    // Both counters only rise, and their difference is the number of commands waiting: head 300
    // and tail 44 make 256, a full ring. The acquire pairs with Mix's release, so a slot is
    // written again only after Mix has read it.
    if (head - tail_.load(std::memory_order_acquire) >= kRing) return false;
    ring_[head % kRing] = c;
    // Stored after the slot is filled, so Mix never sees a half-written command.
    head_.store(head + 1, std::memory_order_release);
    return true;
}

uint32_t VoiceMixer::Play(int channel, const int16_t* frames, uint32_t count, bool loop, float left, float right) {
    if (channel < 0 || channel >= kChannels || !frames || count == 0) return 0;
    const uint32_t play = next_ + 1;
    if (!Send({Kind::kPlay, static_cast<uint8_t>(channel), loop, play, frames, count, left, right})) return 0;
    next_ = play;
    return play;
}

void VoiceMixer::Halt(int channel, uint32_t play) {
    if (channel < 0 || channel >= kChannels || play == 0) return;
    Send({Kind::kHalt, static_cast<uint8_t>(channel), false, play, nullptr, 0, 0, 0});
}

void VoiceMixer::SetGains(int channel, uint32_t play, float left, float right) {
    if (channel < 0 || channel >= kChannels || play == 0) return;
    Send({Kind::kGains, static_cast<uint8_t>(channel), false, play, nullptr, 0, left, right});
}

bool VoiceMixer::Playing(int channel, uint32_t play) const {
    if (channel < 0 || channel >= kChannels || play == 0) return false;
    // A play still waiting in the ring counts as playing, and a later play's end covers every
    // earlier one on the channel.
    return Ended(channel) < play;
}

void VoiceMixer::Reset() {
    for (int ch = 0; ch < kChannels; ++ch) {
        voices_[static_cast<size_t>(ch)] = Voice{};
        // next_ is the highest number given out, so every play so far reads as ended.
        ended_[static_cast<size_t>(ch)].store(next_, std::memory_order_release);
    }
    tail_.store(head_.load(std::memory_order_acquire), std::memory_order_release);
}

void VoiceMixer::Let(Voice& v, int channel) {
    if (v.frames) ended_[static_cast<size_t>(channel)].store(v.play, std::memory_order_release);
    v = Voice{};
}

void VoiceMixer::Mix(int16_t* out, uint32_t frames) {
    // The commands sent so far, in order.
    const size_t head = head_.load(std::memory_order_acquire);
    size_t tail = tail_.load(std::memory_order_relaxed);
    for (; tail != head; ++tail) {
        const Command& c = ring_[tail % kRing];
        Voice& v = voices_[c.channel];
        switch (c.kind) {
            case Kind::kPlay:
                // Reports the replaced play as ended before its voice is overwritten.
                Let(v, c.channel);
                v = Voice{c.frames, c.count, 0, c.loop, c.play, c.left, c.right};
                break;
            case Kind::kHalt:
                if (v.frames && v.play == c.play) Let(v, c.channel);
                // A play halted before it began ends too.
                if (ended_[c.channel].load(std::memory_order_relaxed) < c.play)
                    ended_[c.channel].store(c.play, std::memory_order_release);
                break;
            case Kind::kGains:
                if (v.frames && v.play == c.play) {
                    v.left = c.left;
                    v.right = c.right;
                }
                break;
        }
    }
    tail_.store(tail, std::memory_order_release);

    // Summed in floating point, clipped once at the end.
    constexpr uint32_t kBlock = 256;
    float sum[kBlock * 2];
    for (uint32_t done = 0; done < frames;) {
        const uint32_t n = std::min(kBlock, frames - done);
        std::memset(sum, 0, sizeof(float) * n * 2);
        for (int ch = 0; ch < kChannels; ++ch) {
            Voice& v = voices_[static_cast<size_t>(ch)];
            uint32_t i = 0;
            while (v.frames && i < n) {
                // A looped sound of 100 frames fills a block of 256 as 100, 100 and 56. Play
                // refuses a count of 0, which would make this loop endless.
                const uint32_t take = std::min(n - i, v.count - v.at);
                const int16_t* src = v.frames + static_cast<size_t>(v.at) * 2;
                for (uint32_t k = 0; k < take; ++k) {
                    sum[(i + k) * 2] += src[k * 2] * v.left;
                    sum[(i + k) * 2 + 1] += src[k * 2 + 1] * v.right;
                }
                i += take;
                v.at += take;
                if (v.at >= v.count) {
                    if (v.loop) v.at = 0;
                    else Let(v, ch);
                }
            }
        }
        for (uint32_t k = 0; k < n * 2; ++k)
            out[static_cast<size_t>(done) * 2 + k] = static_cast<int16_t>(std::clamp(sum[k], -32768.0f, 32767.0f));
        done += n;
    }
}

}  // namespace sg
