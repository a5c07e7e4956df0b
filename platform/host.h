#pragma once
// What a host provides to the game: the clock, waiting, input, presenting a
// frame, the sound device, the message box and the program folder. The SDL
// host is the real game; the headless host drives tests on a virtual clock.
// Everything above this line (surfaces, blits, text, the timer, the event
// pump) is shared code, so tests run the very code that the game runs.
// WaitUntil, Present and ShowError may give up the processor; on the
// browser host OpenSoundDevice, CreateBuffer and the host's making (it
// mounts the player's storage) too. The rest return at once.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sg {

constexpr int kScreenW = 800;
constexpr int kScreenH = 600;

struct InputEvent {
    enum class Kind { Move, Click, Close };
    Kind kind;
    float x = 0, y = 0;  // Move: frame coordinates, 800 x 600, not rounded
};

// A text drawn into a frame, as tests read it back.
struct DrawnText {
    std::string text;
    int x, y;
    uint32_t color;  // 0x00BBGGRR
    int points;
};

// A moment on the player's calendar: local time and how far it is ahead of UTC.
struct LocalTime {
    int year = 0, month = 0, day = 0;  // month and day from 1
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    int utcOffsetMinutes = 0;  // east of Greenwich is positive
};

// A WAV file's sound after its header has been checked.
struct WavData {
    std::string file;  // the path it came from
    int channels = 0, rate = 0, bits = 0;
    std::vector<uint8_t> pcm;
    std::vector<uint8_t> bytes;  // the whole checked file, for decoders that want it
    double Seconds() const {
        const int frame = channels * bits / 8;
        return frame > 0 && rate > 0 ? static_cast<double>(pcm.size()) / frame / rate : 0.0;
    }
};

class HostSoundBuffer {
public:
    virtual ~HostSoundBuffer() = default;
    virtual int GetStatus() = 0;                  // 1 while playing once, 5 while looping, 0 stopped
    virtual void Play(int flags) = 0;             // flags 1: loop
    virtual void SetVolume(int hundredthsDb) = 0; // 0 full, -10000 silent
    virtual void SetPan(int pan) = 0;             // -10000 left .. +10000 right
};

class HostSoundDevice {
public:
    virtual ~HostSoundDevice() = default;
    virtual bool SetCooperativeLevel(int level) = 0;
    // slot: the pool slot the buffer is made for (the SDL host plays it on
    // that mixer channel; the headless host logs it). May suspend on the
    // browser host.
    virtual std::unique_ptr<HostSoundBuffer> CreateBuffer(const WavData& wav, int slot) = 0;
};

// WaitUntil, Present, OpenSoundDevice, HostSoundDevice::CreateBuffer, the
// best scores' lock and fsync, and until the first frame TakeEvents and
// ProgramFolder may hand control back to the system until they return (the
// browser's host does: HACKING.md says which): the game calls them from its own code
// (namespace sg) or through a std::function only, never from a library's
// callback, since the browser build prepares only those for it.
class Host {
public:
    virtual ~Host() = default;

    // Milliseconds, monotonic, far above 50 at the first reading, never wraps.
    // Called by every paced loop, the timer and the sound pool.
    virtual uint64_t Ticks() = 0;
    // Seconds since local midnight; the random generator's reseed reads it.
    virtual double SecondsOfDay() = 0;
    // The local date and time with its UTC offset; the shooting log dates each round with it.
    virtual LocalTime LocalNow() = 0;
    // Give up the processor until Ticks() >= tick. Called between paced
    // frames, and while a save waits for another game's lock.
    virtual void WaitUntil(uint64_t tick) = 0;

    // Takes the display: called once at start-up when the display mode is set.
    virtual void OpenDisplay(int width, int height) = 0;
    // Moves the waiting pointer moves, clicks and close requests to out, in order.
    virtual void TakeEvents(std::vector<InputEvent>& out) = 0;
    // Shows an 800 x 600 frame of palette indices; waits for one display
    // refresh. texts: what was drawn into it, for hosts that record frames.
    virtual void Present(const uint8_t* pixels, const std::vector<DrawnText>& texts) = 0;
    virtual void ShowCursor(bool show) = 0;

    // The sound device, or null when none can be opened: null ends the
    // start-up, so a host with nothing to play on gives a silent device.
    // Raises MissingLibrary when a sound library it opens at run time is
    // not installed.
    virtual std::unique_ptr<HostSoundDevice> OpenSoundDevice() = 0;

    // A modal message box with an error icon and an OK button.
    virtual void ShowError(const std::string& title, const std::string& text) = 0;

    // The folder that holds the executable, without a trailing separator.
    virtual std::string ProgramFolder() = 0;
};

}  // namespace sg
