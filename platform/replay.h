#pragma once
// A round's replay: every answer the host gave the game during the round,
// in order, beside the game's own record of where the round began. The same
// game code given the same answers draws the same frames, so a replay is
// the very round, whichever host shows it. The file is described in
// docs/replay.md.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/host.h"

namespace sg {

constexpr uint16_t kReplayVersion = 1;
// No round comes near this (45 s with a 1000 Hz mouse is about 40 KB); a
// bigger file is not a replay of ours.
constexpr size_t kReplayLimit = 4u << 20;
constexpr const char kReplayExtension[] = ".sgreplay";

// A replay that cannot be read or played; what() is the player's message,
// in French. Not a GameError: no stretch of the game that ignores failures
// may swallow it.
class ReplayError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A round as its file holds it. state and result are the game's own
// numbers, in the game's order; the host's answers are in tape.
struct Replay {
    int mode = 0;        // the game's mode, 1 to 255
    int32_t score = 0;   // the round's final score
    std::vector<int64_t> state;   // the game's record as the round started
    std::vector<int64_t> result;  // what the round read besides the host, and its outcome
    std::vector<uint8_t> tape;    // the host's answers (see docs/replay.md)
};

std::vector<uint8_t> EncodeReplay(const Replay& replay);
// Checks the whole file, the tape's every answer included; raises
// ReplayError when anything is out of place.
Replay DecodeReplay(const std::vector<uint8_t>& bytes);
// Reads and checks a replay file; a folder, a missing, unreadable or huge
// file raises ReplayError.
Replay ReadReplayFile(const std::string& path);

// A frame's hash (64-bit FNV-1a of its 800 x 600 palette indices).
uint64_t FrameHash(const uint8_t* pixels);

// Passes every call on to another host; the two below change a few.
class ForwardingHost : public Host {
public:
    explicit ForwardingHost(Host& inner) : inner_(inner) {}
    uint64_t Ticks() override { return inner_.Ticks(); }
    double SecondsOfDay() override { return inner_.SecondsOfDay(); }
    LocalTime LocalNow() override { return inner_.LocalNow(); }
    void WaitUntil(uint64_t tick) override { inner_.WaitUntil(tick); }
    void OpenDisplay(int width, int height) override { inner_.OpenDisplay(width, height); }
    void TakeEvents(std::vector<InputEvent>& out) override { inner_.TakeEvents(out); }
    void Present(const uint8_t* pixels, const std::vector<DrawnText>& texts) override { inner_.Present(pixels, texts); }
    void ShowCursor(bool show) override { inner_.ShowCursor(show); }
    std::unique_ptr<HostSoundDevice> OpenSoundDevice() override { return inner_.OpenSoundDevice(); }
    void ShowError(const std::string& title, const std::string& text) override { inner_.ShowError(title, text); }
    std::string ProgramFolder() override { return inner_.ProgramFolder(); }

protected:
    Host& inner_;
};

// Records every answer its inner host gives while a tape runs, and passes
// every call on. Sound buffers are wrapped so their status is recorded too.
class RecordingHost : public ForwardingHost {
public:
    explicit RecordingHost(Host& inner);
    ~RecordingHost() override;

    // Starts a fresh tape: the round starts.
    void StartTape();
    // Ends the tape and gives it: the results screen opens.
    std::vector<uint8_t> StopTape();
    bool Recording() const;

    uint64_t Ticks() override;
    double SecondsOfDay() override;
    void TakeEvents(std::vector<InputEvent>& out) override;
    void Present(const uint8_t* pixels, const std::vector<DrawnText>& texts) override;
    std::unique_ptr<HostSoundDevice> OpenSoundDevice() override;

    struct Tape;

private:
    friend class OffTape;
    std::shared_ptr<Tape> tape_;
};

// While one lives, what the host answers stays off the tape: the round's
// saves, which a watched round skips, so that it reads the same answers.
class OffTape {
public:
    explicit OffTape(RecordingHost* recorder);  // null: nothing is recorded anyway
    ~OffTape();
    OffTape(const OffTape&) = delete;
    OffTape& operator=(const OffTape&) = delete;

private:
    RecordingHost* recorder_;
};

// Gives the game a tape's answers, from the round's start to its results
// screen, at the pace they were given; shows, sounds and waits through its
// inner host. Before the tape starts (the game's start-up) every call goes
// to the inner host. After the tape, the clock runs on and no input comes
// but leaving: a click or a close request in the inner host, at any time,
// is answered as a close request, which ends the program.
class ReplayHost : public ForwardingHost {
public:
    ReplayHost(Host& inner, std::vector<uint8_t> tape);
    ~ReplayHost() override;

    // The round starts: answers come from the tape from here.
    void StartTape();
    // The results screen opens: the tape must have given every answer, or
    // the game took another path than the round (ReplayError).
    void EndTape();

    uint64_t Ticks() override;
    double SecondsOfDay() override;
    void WaitUntil(uint64_t tick) override;
    void TakeEvents(std::vector<InputEvent>& out) override;
    void Present(const uint8_t* pixels, const std::vector<DrawnText>& texts) override;
    std::unique_ptr<HostSoundDevice> OpenSoundDevice() override;

    struct Player;

private:
    std::shared_ptr<Player> player_;
};

// Keeps a round's replay in folder (made when missing): the round's own
// file, then the mode's best when final beats the best kept, then removes
// all but the last kKeptRounds rounds; each mode's best stays. Raises
// GameError when the round's file cannot be written.
constexpr size_t kKeptRounds = 50;
void KeepRoundReplay(const std::string& folder, const Replay& replay);

}  // namespace sg
