#include "tools/sounds.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "tools/raster.h"

namespace art {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kDt = 1.f / kSoundRate;

// Sine, cosine, tanh and exp taken in double and rounded: each C library
// has its own float ones, a last bit apart, and the page paints these sounds
// with another library than the desktop's build, sample for sample alike.
float Sin(float x) { return static_cast<float>(std::sin(static_cast<double>(x))); }
float Cos(float x) { return static_cast<float>(std::cos(static_cast<double>(x))); }
float Tanh(float x) { return static_cast<float>(std::tanh(static_cast<double>(x))); }
float Exp(float x) { return static_cast<float>(std::exp(static_cast<double>(x))); }

// Uniform noise in -1..1 from the project's own generator.
struct WhiteNoise {
    Rng rng;
    explicit WhiteNoise(uint64_t seed) : rng(seed) {}
    float operator()() { return rng.Uniform(-1.f, 1.f); }
};

// One-pole low-pass, cutoff in Hz.
struct LowPass {
    float a, y = 0;
    explicit LowPass(float hz) : a(1.f - Exp(-2.f * kPi * hz * kDt)) {}
    float operator()(float x) { return y += a * (x - y); }
};

// exp(-t / tau) at each sample from t = 0 on, by one product a sample: the
// page paints these sounds too, on a phone, where each exp and sin is dear.
struct Decay {
    float v, k;
    explicit Decay(double tau, double from = 0)
        : v(static_cast<float>(std::exp(-from / tau))), k(static_cast<float>(std::exp(-1.0 / (tau * kSoundRate)))) {}
    float operator()() {
        const float out = v;
        v *= k;
        return out;
    }
};

// A decaying sine, the ring of one mode of a struck metal part, from d
// seconds after the strike on: a phasor turned and shrunk once a sample.
struct Mode {
    float re, im, kr, ki;
    Mode(double d, double hz, double tau, double phase) {
        const double a = std::exp(-d / tau), th = 2 * std::numbers::pi * hz * d + phase;
        const double k = std::exp(-1.0 / (tau * kSoundRate)), w = 2 * std::numbers::pi * hz / kSoundRate;
        re = static_cast<float>(a * std::cos(th));
        im = static_cast<float>(a * std::sin(th));
        kr = static_cast<float>(k * std::cos(w));
        ki = static_cast<float>(k * std::sin(w));
    }
    float operator()() {
        const float out = im, r = re;
        re = r * kr - im * ki;
        im = r * ki + im * kr;
        return out;
    }
};

// Shapes the ends (a few samples of fade-in, a fade to true silence), scales
// the louder channel to the given peak and packs both channels.
std::vector<int16_t> Finish(std::vector<float> l, std::vector<float> r, float fadeOut, float peak) {
    const size_t n = l.size();
    const size_t in = 4, out = static_cast<size_t>(fadeOut * kSoundRate);
    for (size_t i = 0; i < n; ++i) {
        float g = 1;
        if (i < in) g = float(i) / float(in);
        if (i + out >= n) g *= 0.5f - 0.5f * Cos(kPi * float(n - 1 - i) / float(out));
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
    Decay crackD(0.005), blastD(0.018), sweepD(0.04), boomD(0.06), rumbleD(0.07), tailD(0.1);
    // The blast as it returns from the range's walls, a little later and duller.
    std::vector<float> blast(n);
    for (size_t i = 0; i < n; ++i) {
        const float t = float(i) * kDt;
        // A hard, bright crack for the first few milliseconds.
        const float cn = crackN();
        const float crack = (cn - prevCrack) * 0.8f * crackD();
        prevCrack = cn;
        // The muzzle blast: dense noise with a low centre.
        blast[i] = blastLp(blastN()) * blastD() * 2.4f;
        // The body: a thump falling from 130 Hz to 45 Hz.
        const float f = 45.f + 85.f * sweepD();
        phase += 2 * kPi * f * kDt;
        if (phase > 2 * kPi) phase -= 2 * kPi;
        const float boom = Sin(phase) * boomD() * std::min(1.f, t / 0.002f) * 0.55f;
        const float rumble = boomLp(blastN()) * rumbleD() * 2.2f;
        const float core = crack + blast[i] + boom + rumble;
        // Echo tail, decorrelated between the ears.
        const float tail = tailD() * std::min(1.f, t / 0.02f) * 0.45f;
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
        l[i] = Tanh(l[i] * 0.8f);
        r[i] = Tanh(r[i] * 0.8f);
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
    // Each click rings from its first sample on: its noise burst, four modes
    // and the thump, started there and stepped once a sample.
    struct Ringing {
        bool started = false;
        Decay burst{1};
        Mode modes[5] = {{0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}};
    } rings[4];
    const float amps[4] = {0.5f, 0.35f, 0.25f, 0.18f};
    const double taus[4] = {0.014, 0.010, 0.007, 0.005};
    for (size_t i = 0; i < n; ++i) {
        const float t = float(i) * kDt;
        float v = 0;
        const float nz = clickN();
        for (int j = 0; j < 4; ++j) {
            const Click& c = clicks[j];
            const float d = t - c.at;
            if (d < 0 || d > 0.25f) continue;
            Ringing& g = rings[j];
            if (!g.started) {
                g.started = true;
                g.burst = Decay(0.0012, d);
                for (int k = 0; k < 4; ++k) g.modes[k] = Mode(d, c.modes[k], taus[k], k);
                g.modes[4] = Mode(d, 170, 0.018, 0);
            }
            v += c.level * nz * g.burst();
            for (int k = 0; k < 4; ++k) v += c.level * amps[k] * g.modes[k]();
            v += c.thump * g.modes[4]() * 0.8f;
        }
        // Steel sliding on steel: band-limited grainy noise.
        const float sn = slideN();
        const float band = slideLo(sn) - slideHi(sn);
        for (const Slide& s : slides) {
            if (t < s.from || t > s.to) continue;
            const float u = (t - s.from) / (s.to - s.from);
            const float grain = 0.6f + 0.4f * Sin(2 * kPi * 90.f * t) * Sin(2 * kPi * 37.f * t);
            v += s.level * Sin(kPi * u) * grain * band * 3.f;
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
    b.resize(44 + s.size() * 2);
    uint8_t* at = b.data() + 44;
    for (int16_t v : s) {
        const auto u = static_cast<uint16_t>(v);
        *at++ = static_cast<uint8_t>(u);
        *at++ = static_cast<uint8_t>(u >> 8);
    }
    return b;
}

}  // namespace art
