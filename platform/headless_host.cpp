/*
 * Plays the host's part in memory: time is the number now, moved forward by WaitUntil and Present,
 * so nothing here really sleeps. Scripted events wait in a map ordered by due time until
 * TakeEvents finds that the clock has reached them. The sound objects keep a reference to the
 * host, read its clock to tell whether they are still playing and log each start in its plays
 * list, so the host must outlive them. The rest turns the last palette frame into an uncompressed
 * PNG.
 */
#include "platform/headless_host.h"

#include <cmath>
#include <cstdio>

#include "platform/palette.h"

namespace sg {

HeadlessHost::HeadlessHost(std::string programFolder)
    : frame(static_cast<size_t>(kScreenW) * kScreenH, 0), folder_(std::move(programFolder)) {}

// A multimap keeps entries with equal times in the order they were added, so a move and a click
// pushed for the same moment come out move first.
void HeadlessHost::Push(uint64_t at, InputEvent e) { script_.emplace(at, e); }

void HeadlessHost::CheckLimit() {
    // limitMs is a point on the clock, not a duration, and reaching it exactly still passes:
    // StartLimit(5000) at 1,000,000 lets the clock read 1,005,000 and throws beyond that.
    if (limitMs != 0 && now > limitMs) throw HeadlessTimeout{now};
}

// The clock's starting value counts too: with the defaults the first reading is 43,200 + 1,000 =
// 44,200 seconds.
double HeadlessHost::SecondsOfDay() { return std::fmod(dayStartSeconds + static_cast<double>(now) / 1000.0, 86400.0); }

void HeadlessHost::WaitUntil(uint64_t tick) {
    if (tick > now) now = tick;
    CheckLimit();
}

void HeadlessHost::OpenDisplay(int, int) { opened = true; }

void HeadlessHost::TakeEvents(std::vector<InputEvent>& out) {
    while (!script_.empty() && script_.begin()->first <= now) {
        out.push_back(script_.begin()->second);
        script_.erase(script_.begin());
    }
}

void HeadlessHost::Present(const uint8_t* pixels, const std::vector<DrawnText>& drawn) {
    frame.assign(pixels, pixels + static_cast<size_t>(kScreenW) * kScreenH);
    texts = drawn;
    ++frames;
    now += refreshMs;
    // Runs once the frame, texts and clock are updated, so the callback can script events at the
    // new time; the limit is checked afterwards, so the frame that crosses it is still seen.
    if (onPresent) onPresent(*this);
    CheckLimit();
}

bool HeadlessHost::HasText(const std::string& s) const { return FindText(s) != nullptr; }

const DrawnText* HeadlessHost::FindText(const std::string& s) const {
    for (const auto& t : texts)
        if (t.text == s) return &t;
    return nullptr;
}

bool HeadlessHost::SavePng(const std::string& path) const {
    std::vector<uint32_t> argb(frame.size());
    const auto& pal = Palette();
    for (size_t i = 0; i < frame.size(); ++i) {
        const Rgb c = pal[frame[i]];
        argb[i] = 0xFF000000u | (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b;
    }
    return WritePng(path, kScreenW, kScreenH, argb);
}

// ---- the sound device: buffers play for their own length on the virtual clock ----

namespace {

class HeadlessBuffer : public HostSoundBuffer {
public:
    // Rounds the length up to whole milliseconds; a sound with no length gets 0 and so never
    // reports that it is playing once.
    HeadlessBuffer(HeadlessHost& host, std::string file, int slot, double seconds)
        : host_(host), file_(std::move(file)), slot_(slot), ms_(static_cast<uint64_t>(std::ceil(seconds * 1000))) {}
    int GetStatus() override {
        if (!started_) return 0;
        if (loop_) return 5;
        // A 250 ms sound started at 1,000,000 reads 1 up to 1,000,249 and 0 from 1,000,250.
        return host_.now < start_ + ms_ ? 1 : 0;
    }
    void Play(int flags) override {
        started_ = true;
        loop_ = (flags & 1) != 0;
        start_ = host_.now;
        // Volume and pan are copied as they stand now, so they must be set before Play to appear
        // in this record.
        host_.plays.push_back({file_, slot_, volume_, pan_, flags, host_.now});
    }
    void SetVolume(int v) override { volume_ = v; }
    void SetPan(int p) override { pan_ = p; }

private:
    HeadlessHost& host_;
    std::string file_;
    int slot_;
    uint64_t ms_;
    bool started_ = false, loop_ = false;
    uint64_t start_ = 0;
    int volume_ = 0, pan_ = 0;
};

class HeadlessDevice : public HostSoundDevice {
public:
    explicit HeadlessDevice(HeadlessHost& host) : host_(host) {}
    bool SetCooperativeLevel(int) override { return host_.cooperativeLevelAccepted; }
    std::unique_ptr<HostSoundBuffer> CreateBuffer(const WavData& wav, int slot) override {
        const auto cut = wav.file.find_last_of('/');
        return std::make_unique<HeadlessBuffer>(host_, cut == std::string::npos ? wav.file : wav.file.substr(cut + 1),
                                                slot, wav.Seconds());
    }

private:
    HeadlessHost& host_;
};

}  // namespace

std::unique_ptr<HostSoundDevice> HeadlessHost::OpenSoundDevice() {
    if (!soundDevicePresent) return nullptr;
    return std::make_unique<HeadlessDevice>(*this);
}

// ---- PNG ----

namespace {
uint32_t Crc(const uint8_t* p, size_t n, uint32_t c = 0xFFFFFFFFu) {
    static uint32_t table[256];
    static bool made = false;
    if (!made) {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t v = i;
            for (int k = 0; k < 8; ++k) v = (v & 1) ? 0xEDB88320u ^ (v >> 1) : v >> 1;
            table[i] = v;
        }
        made = true;
    }
    for (size_t i = 0; i < n; ++i) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c;
}
void Be32(std::vector<uint8_t>& v, uint32_t x) {
    for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<uint8_t>(x >> s));
}
void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    Be32(out, static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> td(type, type + 4);
    td.insert(td.end(), data.begin(), data.end());
    out.insert(out.end(), td.begin(), td.end());
    // The checksum covers the type letters as well as the data, unlike the length above; Crc
    // returns its register without the final inversion, so that is applied here.
    Be32(out, Crc(td.data(), td.size()) ^ 0xFFFFFFFFu);
}
}  // namespace

bool WritePng(const std::string& path, int w, int h, const std::vector<uint32_t>& argb) {
    std::vector<uint8_t> raw;
    raw.reserve(static_cast<size_t>(h) * (w * 4 + 1));
    for (int y = 0; y < h; ++y) {
        raw.push_back(0);
        for (int x = 0; x < w; ++x) {
            const uint32_t p = argb[static_cast<size_t>(y) * w + x];
            raw.push_back(static_cast<uint8_t>(p >> 16));
            raw.push_back(static_cast<uint8_t>(p >> 8));
            raw.push_back(static_cast<uint8_t>(p));
            raw.push_back(static_cast<uint8_t>(p >> 24));
        }
    }
    std::vector<uint8_t> z{0x78, 0x01};
    uint32_t a = 1, b = 0;
    for (uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    // Stored deflate blocks carry a 16-bit length, hence steps of 65535: an 800 x 600 frame gives
    // 600 x 3,201 = 1,920,600 bytes in 30 blocks, the last one flagged. Empty input still gets one
    // block.
    for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        z.push_back(at + n >= raw.size() ? 1 : 0);
        z.push_back(static_cast<uint8_t>(n));
        z.push_back(static_cast<uint8_t>(n >> 8));
        z.push_back(static_cast<uint8_t>(~n));
        z.push_back(static_cast<uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + static_cast<ptrdiff_t>(at), raw.begin() + static_cast<ptrdiff_t>(at + n));
        if (n == 0) break;
    }
    Be32(z, (b << 16) | a);
    std::vector<uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    Be32(ihdr, static_cast<uint32_t>(w));
    Be32(ihdr, static_cast<uint32_t>(h));
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    Chunk(out, "IHDR", ihdr);
    Chunk(out, "IDAT", z);
    Chunk(out, "IEND", {});
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace sg
