#include "platform/web/web_host.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/errors.h"
#include "platform/palette.h"
#include "platform/printable.h"
#include "platform/shown_frame.h"
#include "tools/sounds.h"

// The JavaScript side, web_host.js. The five that wait return to the
// browser meanwhile (Asyncify).
extern "C" {
void sg_web_open();
void sg_web_mount(const char* folder, const char* assets);
double sg_web_now();
double sg_web_seconds_of_day();
void sg_web_local_time(int* fields);
void sg_web_sleep_until(double tick);
void sg_web_present(const uint8_t* rgba, int top, int bottom, int screen);
int sg_web_take_event(float* xy);
void sg_web_cursor(int show);
void sg_web_error(const char* text);
void sg_web_end(int status);
void sg_web_yield();
int sg_web_watch_file(char* path, int size);
void sg_web_watch_end(int status);
int sg_web_sound_open();
int sg_web_sound_create(const uint8_t* pcm, int bytes, int channels, int rate, int bits, double durationMs,
                        const char* name);
int sg_web_sound_status(int id);
void sg_web_sound_play(int id, int flags);
void sg_web_sound_volume(int id, int volume);
void sg_web_sound_pan(int id, int pan);
void sg_web_sound_free(int id);
}

namespace sg {
namespace {

// Where the page's files are: the game's own beside the best scores, which
// live in the browser's storage.
constexpr const char* kProgramFolder = "/game";
constexpr const char* kPackedFiles = "/assets";

// The two sounds are painted here by the build's own sound code rather than
// downloaded: brotli barely shrinks their samples, and a slow phone paints
// them sooner than its network brings them. A file that cannot be written
// is missing, as a file missing from the page would be.
void PaintSounds() {
    const std::pair<const char*, std::vector<int16_t> (*)()> sounds[] = {{"fire.wav", art::Gunshot},
                                                                        {"reload.wav", art::BoltAction}};
    for (const auto& [name, paint] : sounds) {
        const std::vector<uint8_t> wav = art::EncodeWav(paint(), art::kSoundRate);
        if (std::FILE* f = std::fopen((std::string(kProgramFolder) + "/" + name).c_str(), "wb")) {
            std::fwrite(wav.data(), 1, wav.size(), f);
            std::fclose(f);
        }
    }
}

// Owns one sound of the page by its number. Copying is barred because two owners would free the
// same number twice.
class WebSoundBuffer : public HostSoundBuffer {
public:
    explicit WebSoundBuffer(int id) : id_(id) {}
    ~WebSoundBuffer() override { sg_web_sound_free(id_); }
    WebSoundBuffer(const WebSoundBuffer&) = delete;
    WebSoundBuffer& operator=(const WebSoundBuffer&) = delete;

    int GetStatus() override { return sg_web_sound_status(id_); }
    void Play(int flags) override { sg_web_sound_play(id_, flags); }
    void SetVolume(int hundredthsDb) override { sg_web_sound_volume(id_, hundredthsDb); }
    void SetPan(int pan) override { sg_web_sound_pan(id_, pan); }

private:
    int id_;
};

class WebSoundDevice : public HostSoundDevice {
public:
    bool SetCooperativeLevel(int) override { return true; }
    std::unique_ptr<HostSoundBuffer> CreateBuffer(const WavData& wav, int) override {
        if (wav.pcm.empty()) return nullptr;
        // Only the part after the last slash is passed on: "a/b.wav" becomes "b.wav", and a name
        // without a slash stays whole.
        const auto cut = wav.file.find_last_of('/');
        const std::string name = cut == std::string::npos ? wav.file : wav.file.substr(cut + 1);
        // Played for as long as the headless host counts it, on the same clock.
        const int id = sg_web_sound_create(wav.pcm.data(), static_cast<int>(wav.pcm.size()), wav.channels, wav.rate,
                                           wav.bits, std::ceil(wav.Seconds() * 1000), name.c_str());
        // 0 is a valid number; only a negative one means that no sound was made.
        if (id < 0) return nullptr;
        return std::make_unique<WebSoundBuffer>(id);
    }
};

class WebHost : public Host {
public:
    WebHost() {
        sg_web_open();
        sg_web_mount(kProgramFolder, kPackedFiles);
        PaintSounds();
        const auto& pal = Palette();
        for (int i = 0; i < 256; ++i)  // RGBA in memory order, as the canvas takes it
            lut_[i] = 0xFF000000u | (uint32_t{pal[i].b} << 16) | (uint32_t{pal[i].g} << 8) | pal[i].r;
    }

    uint64_t Ticks() override { return static_cast<uint64_t>(sg_web_now()); }
    double SecondsOfDay() override { return sg_web_seconds_of_day(); }
    LocalTime LocalNow() override {
        int f[8];
        sg_web_local_time(f);
        return {f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]};
    }
    void WaitUntil(uint64_t tick) override { sg_web_sleep_until(static_cast<double>(tick)); }

    void OpenDisplay(int width, int height) override {
        if (width != kScreenW || height != kScreenH) throw GameError("Mode d'affichage refusé");
        // Filling the buffer also marks the display as open: Present refuses to draw while it is
        // empty.
        rgba_.assign(static_cast<size_t>(kScreenW) * kScreenH, 0);
    }

    void TakeEvents(std::vector<InputEvent>& out) override {
        Yield();
        float xy[2];
        for (int kind; (kind = sg_web_take_event(xy)) >= 0;) {
            if (kind == 0) out.push_back({InputEvent::Kind::Move, xy[0], xy[1]});
            else if (kind == 1) out.push_back({InputEvent::Kind::Click, 0, 0});
            else out.push_back({InputEvent::Kind::Close, 0, 0});
        }
    }

    void Present(const uint8_t* pixels, const std::vector<DrawnText>& texts) override {
        if (rgba_.empty()) throw GameError("Affichage non ouvert");
        const ShownFrame::Band changed = shown_.Changed(pixels);
        const int top = changed.top, bottom = changed.bottom;
        shown_.Keep(pixels, changed);
        const size_t from = static_cast<size_t>(top) * kScreenW, to = static_cast<size_t>(bottom) * kScreenW;
        for (size_t i = from; i < to; ++i) rgba_[i] = lut_[pixels[i]];
        // The menu is the one screen that writes "Quitter": the page offers
        // a new version there only, never in a round. The scope's screen is
        // the one that writes its level at (380, 545): only there does a
        // finger fire at the aim that another finger drags.
        // A round's results write its final score: the page offers its replay there.
        int screen = 0;
        bool results = false;
        for (const DrawnText& t : texts) {
            if (t.text == "Quitter") screen = 1;
            else if (t.x == 380 && t.y == 545 && screen == 0) screen = 2;
            if (t.text.rfind("Score final : ", 0) == 0) results = true;
        }
        if (results) screen = 3;
        sg_web_present(reinterpret_cast<const uint8_t*>(rgba_.data()), top, bottom, screen);
        presented_ = true;
    }

    void ShowCursor(bool show) override { sg_web_cursor(show ? 1 : 0); }

    std::unique_ptr<HostSoundDevice> OpenSoundDevice() override {
        if (!sg_web_sound_open()) return nullptr;
        return std::make_unique<WebSoundDevice>();
    }

    void ShowError(const std::string&, const std::string& text) override { sg_web_error(Printable(text).c_str()); }

    std::string ProgramFolder() override {
        Yield();
        return kProgramFolder;
    }

private:
    // Until the first frame the page takes its turn at each picture the game
    // loads (it asks for the folder) and at each pump of the events: so the
    // pictures, the font and the first frame are tasks of their own, none
    // long enough to hold up a player's tap on a slow phone.
    void Yield() {
        if (!presented_) sg_web_yield();
    }

    bool presented_ = false;
    uint32_t lut_[256] = {};
    std::vector<uint32_t> rgba_;  // the frame on the canvas
    ShownFrame shown_;  // the same in palette indices
};

}  // namespace

std::unique_ptr<Host> MakeWebHost() { return std::make_unique<WebHost>(); }

// The main function calls this once the form is destroyed, so what the form does on its way out
// comes before the page hears of the end.
void EndWebGame(int status) { sg_web_end(status); }

std::string WebReplayToWatch() {
    char path[512];
    return sg_web_watch_file(path, sizeof path) > 0 ? std::string(path) : std::string();
}

void EndWebReplay(int status) { sg_web_watch_end(status); }

}  // namespace sg
