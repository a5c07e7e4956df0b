/*
 * Simulates a host in memory, with no window, speaker or real waiting. Time is the counter now,
 * which this code advances only in WaitUntil and Present; the calendar, due input and sound status
 * are all worked out from it. Scripted events wait in time order until TakeEvents finds them due,
 * while frames, texts and plays stay in public fields for reading back. Sound devices and buffers
 * hold a reference to the host, so it must outlive them.
 */
#include "platform/headless/headless_host.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "platform/errors.h"

namespace sg {

HeadlessHost::HeadlessHost(std::string programFolder)
    : frame(static_cast<size_t>(kScreenW) * kScreenH, 0), folder_(std::move(programFolder)) {}

void HeadlessHost::Push(uint64_t at, InputEvent e) { script_.emplace(at, e); }

void HeadlessHost::CheckLimit() {
    if (limitMs != 0 && now > limitMs) throw HeadlessTimeout{now};
}

// Wraps at midnight: with the defaults, 43200 s plus 1000 s of clock gives 44200.
double HeadlessHost::SecondsOfDay() { return std::fmod(dayStartSeconds + static_cast<double>(now) / 1000.0, 86400.0); }

LocalTime HeadlessHost::LocalNow() {
    using namespace std::chrono;
    const auto day = sys_days{year{date.year} / date.month / date.day};
    // The elapsed time goes in as signed milliseconds and carries through every field: 23:59:59
    // plus 2000 ms becomes 00:00:01 on the next day.
    const auto at = day + hours{date.hour} + minutes{date.minute} + seconds{date.second} +
                    milliseconds{date.millisecond + static_cast<long long>(now) - static_cast<long long>(dateAt)};
    const auto whole = floor<days>(at);
    const year_month_day ymd{whole};
    const hh_mm_ss clock{floor<milliseconds>(at - whole)};
    return {static_cast<int>(ymd.year()),
            static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day())),
            static_cast<int>(clock.hours().count()),
            static_cast<int>(clock.minutes().count()),
            static_cast<int>(clock.seconds().count()),
            static_cast<int>(clock.subseconds().count()),
            date.utcOffsetMinutes};
}

void HeadlessHost::WaitUntil(uint64_t tick) {
    // A tick already past leaves the clock alone, so time never runs backwards here.
    if (tick > now) now = tick;
    CheckLimit();
    if (onWait) onWait(*this);
}

void HeadlessHost::OpenDisplay(int, int) { opened = true; }

void HeadlessHost::TakeEvents(std::vector<InputEvent>& out) {
    // Events with equal times leave in the order they were pushed, so a move scripted before a
    // click at the same tick arrives first.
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
    // The hook sees the clock already moved on, and runs before the limit check, so even the frame
    // that exceeds the limit reaches it.
    if (onPresent) onPresent(*this);
    CheckLimit();
}

bool HeadlessHost::HasText(const std::string& s) const { return FindText(s) != nullptr; }

// The pointer leads into texts, so the next Present invalidates it.
const DrawnText* HeadlessHost::FindText(const std::string& s) const {
    for (const auto& t : texts)
        if (t.text == s) return &t;
    return nullptr;
}

// ---- the sound device: buffers play for their own length on the virtual clock ----

namespace {

class HeadlessBuffer : public HostSoundBuffer {
public:
    // Rounded up to whole milliseconds: 0.0101 s plays for 11 ms.
    HeadlessBuffer(HeadlessHost& host, std::string file, int slot, double seconds)
        : host_(host), file_(std::move(file)), slot_(slot), ms_(static_cast<uint64_t>(std::ceil(seconds * 1000))) {}
    int GetStatus() override {
        if (!started_) return 0;
        if (loop_) return 5;
        return host_.now < start_ + ms_ ? 1 : 0;
    }
    void Play(int flags) override {
        started_ = true;
        loop_ = (flags & 1) != 0;
        start_ = host_.now;
        // Logs the volume and pan in force at this moment; later changes do not alter the record.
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
        const auto cut = wav.file.find_last_of("/\\");
        return std::make_unique<HeadlessBuffer>(host_, cut == std::string::npos ? wav.file : wav.file.substr(cut + 1),
                                                slot, wav.Seconds());
    }

private:
    HeadlessHost& host_;
};

}  // namespace

std::unique_ptr<HostSoundDevice> HeadlessHost::OpenSoundDevice() {
    if (!soundLibraryMissing.empty()) throw MissingLibrary(MissingSoundLibraryMessage(soundLibraryMissing));
    if (!soundDevicePresent) return nullptr;
    return std::make_unique<HeadlessDevice>(*this);
}

}  // namespace sg
