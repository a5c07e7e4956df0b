#include "tools/sounds.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "tools/raster.h"

namespace art {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kDt = 1.f / kSoundRate;

// Uniform noise in -1..1 from the project's own generator.
struct WhiteNoise {
    Rng rng;
    explicit WhiteNoise(uint64_t seed) : rng(seed) {}
    float operator()() { return rng.Uniform(-1.f, 1.f); }
};

// One-pole low-pass, cutoff in Hz.
struct LowPass {
    float a, y = 0;
    explicit LowPass(float hz) : a(1.f - std::exp(-2.f * kPi * hz * kDt)) {}
    float operator()(float x) { return y += a * (x - y); }
};

// A decaying sine, the ring of one mode of a struck metal part.
float Mode(float t, float hz, float tau, float phase = 0) {
    return t < 0 ? 0.f : std::exp(-t / tau) * std::sin(2 * kPi * hz * t + phase);
}

// Shapes the ends (a few samples of fade-in, a fade to true silence), scales
// the louder channel to the given peak and packs both channels.
std::vector<int16_t> Finish(std::vector<float> l, std::vector<float> r, float fadeOut, float peak) {
    const size_t n = l.size();
    const size_t in = 4, out = static_cast<size_t>(fadeOut * kSoundRate);
    for (size_t i = 0; i < n; ++i) {
        float g = 1;
        if (i < in) g = float(i) / float(in);
        if (i + out >= n) g *= 0.5f - 0.5f * std::cos(kPi * float(n - 1 - i) / float(out));
        l[i] *= g;
        r[i] *= g;
    }
    float top = 1e-6f;
    for (size_t i = 0; i < n; ++i) top = std::max({top, std::abs(l[i]), std::abs(r[i])});
    std::vector<int16_t> s(2 * n);
    for (size_t i = 0; i < n; ++i) {
        s[2 * i] = static_cast<int16_t>(std::lround(l[i] / top * peak * 32767.f));
        s[2 * i + 1] = static_cast<int16_t>(std::lround(r[i] / top * peak * 32767.f));
    }
    return s;
}

}  // namespace

std::vector<int16_t> Gunshot() {
    const size_t n = static_cast<size_t>(0.45f * kSoundRate);
    std::vector<float> l(n), r(n);
    WhiteNoise crackN(11), blastN(12), tailL(13), tailR(14);
    LowPass blastLp(1800), tailLpL(700), tailLpR(650), boomLp(300);
    float prevCrack = 0, phase = 0;
    // The blast as it returns from the range's walls, a little later and duller.
    std::vector<float> blast(n);
    for (size_t i = 0; i < n; ++i) {
        const float t = float(i) * kDt;
        // A hard, bright crack for the first few milliseconds.
        const float cn = crackN();
        const float crack = (cn - prevCrack) * 0.8f * std::exp(-t / 0.005f);
        prevCrack = cn;
        // The muzzle blast: dense noise with a low centre.
        blast[i] = blastLp(blastN()) * std::exp(-t / 0.018f) * 2.4f;
        // The body: a thump falling from 130 Hz to 45 Hz.
        const float f = 45.f + 85.f * std::exp(-t / 0.04f);
        phase += 2 * kPi * f * kDt;
        const float boom = std::sin(phase) * std::exp(-t / 0.06f) * std::min(1.f, t / 0.002f) * 0.55f;
        const float rumble = boomLp(blastN()) * std::exp(-t / 0.07f) * 2.2f;
        const float core = crack + blast[i] + boom + rumble;
        // Echo tail, decorrelated between the ears.
        const float tail = std::exp(-t / 0.1f) * std::min(1.f, t / 0.02f) * 0.45f;
        l[i] = core + tailLpL(tailL()) * tail;
        r[i] = core + tailLpR(tailR()) * tail;
    }
    const size_t e1 = static_cast<size_t>(0.055f * kSoundRate), e2 = static_cast<size_t>(0.105f * kSoundRate);
    for (size_t i = n; i-- > 0;) {
        if (i >= e1) l[i] += 0.35f * blast[i - e1];
        if (i >= e2) r[i] += 0.25f * blast[i - e2];
    }
    // A touch of saturation gives the attack its punch.
    for (size_t i = 0; i < n; ++i) {
        l[i] = std::tanh(l[i] * 0.8f);
        r[i] = std::tanh(r[i] * 0.8f);
    }
    return Finish(std::move(l), std::move(r), 0.06f, 0.9f);
}

std::vector<int16_t> BoltAction() {
    const size_t n = static_cast<size_t>(0.46f * kSoundRate);
    std::vector<float> mono(n);
    WhiteNoise clickN(21), slideN(22);
    LowPass slideLo(5000), slideHi(1200);
    struct Click {
        float at, level, thump;
        float modes[4];
    };
    // Bolt lifted, drawn back to its stop, pushed home, turned down.
    const Click clicks[] = {{0.012f, 0.55f, 0.f, {2300, 3700, 5300, 7100}},
                            {0.150f, 1.00f, 0.5f, {1400, 2650, 4150, 6200}},
                            {0.300f, 0.95f, 0.9f, {1250, 2450, 3900, 5600}},
                            {0.375f, 0.45f, 0.2f, {2100, 3300, 4900, 6800}}};
    struct Slide {
        float from, to, level;
    };
    const Slide slides[] = {{0.035f, 0.140f, 0.16f}, {0.195f, 0.290f, 0.18f}};
    for (size_t i = 0; i < n; ++i) {
        const float t = float(i) * kDt;
        float v = 0;
        const float nz = clickN();
        for (const Click& c : clicks) {
            const float d = t - c.at;
            if (d < 0 || d > 0.25f) continue;
            v += c.level * nz * std::exp(-d / 0.0012f);
            const float amps[4] = {0.5f, 0.35f, 0.25f, 0.18f};
            const float taus[4] = {0.014f, 0.010f, 0.007f, 0.005f};
            for (int k = 0; k < 4; ++k) v += c.level * amps[k] * Mode(d, c.modes[k], taus[k], float(k));
            v += c.thump * Mode(d, 170.f, 0.018f) * 0.8f;
        }
        // Steel sliding on steel: band-limited grainy noise.
        const float sn = slideN();
        const float band = slideLo(sn) - slideHi(sn);
        for (const Slide& s : slides) {
            if (t < s.from || t > s.to) continue;
            const float u = (t - s.from) / (s.to - s.from);
            const float grain = 0.6f + 0.4f * std::sin(2 * kPi * 90.f * t) * std::sin(2 * kPi * 37.f * t);
            v += s.level * std::sin(kPi * u) * grain * band * 3.f;
        }
        mono[i] = v;
    }
    // The right ear hears it a fraction of a millisecond later.
    const size_t lag = 6;
    std::vector<float> l(mono), r(n, 0.f);
    for (size_t i = lag; i < n; ++i) r[i] = mono[i - lag] * 0.92f;
    return Finish(std::move(l), std::move(r), 0.03f, 0.8f);
}

std::vector<uint8_t> EncodeWav(const std::vector<int16_t>& s, int rate) {
    std::vector<uint8_t> b;
    const auto put = [&b](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    const auto data = static_cast<uint32_t>(s.size() * 2);
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    put(36 + data, 4);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(16, 4);
    put(1, 2);  // PCM
    put(2, 2);
    put(static_cast<uint32_t>(rate), 4);
    put(static_cast<uint32_t>(rate) * 4, 4);
    put(4, 2);
    put(16, 2);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put(data, 4);
    for (int16_t v : s) put(static_cast<uint16_t>(v), 2);
    return b;
}

}  // namespace art
