#pragma once
// The test host: a virtual clock that moves only when the game waits or
// flips, scripted pointer moves and clicks, and every frame and sound
// readable afterwards. A whole game runs in a fraction of a real second.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/host.h"

namespace sg {

// Thrown when a scripted game runs past its virtual time limit.
struct HeadlessTimeout {
    uint64_t at;
};

struct PlayRecord {
    std::string file;  // the file name as found on disk, without its folder
    int slot;
    int volume;  // hundredths of a decibel
    int pan;
    int flags;
    uint64_t at;
};

class HeadlessHost : public Host {
public:
    explicit HeadlessHost(std::string programFolder);

    // ---- the script ----
    uint64_t now = 1'000'000;  // virtual milliseconds; far above 50 from the start
    uint64_t refreshMs = 16;   // what one Present costs on the virtual clock
    uint64_t limitMs = 0;      // when not 0, Present and WaitUntil throw HeadlessTimeout past now + limit
    double dayStartSeconds = 12 * 3600.0;
    // The calendar at virtual time dateAt; it moves on with the virtual clock.
    LocalTime date{2027, 1, 3, 12, 0, 0, 0, 60};
    uint64_t dateAt = now;
    void SetDate(const LocalTime& d) {
        date = d;
        dateAt = now;
    }
    bool soundDevicePresent = true;
    std::string soundLibraryMissing;  // when set, opening the device raises MissingLibrary naming it
    bool cooperativeLevelAccepted = true;

    void MoveAt(uint64_t at, float x, float y) { Push(at, {InputEvent::Kind::Move, x, y}); }
    void ClickAt(uint64_t at) { Push(at, {InputEvent::Kind::Click, 0, 0}); }
    void CloseAt(uint64_t at) { Push(at, {InputEvent::Kind::Close, 0, 0}); }
    void Move(float x, float y) { MoveAt(now, x, y); }
    void Click() { ClickAt(now); }
    // Move then click at once, as a player clicking somewhere does.
    void ClickAtPoint(float x, float y) {
        Move(x, y);
        Click();
    }
    void StartLimit(uint64_t ms) { limitMs = now + ms; }

    // Called after every Present with the frame just shown.
    std::function<void(HeadlessHost&)> onPresent;
    // Called after every WaitUntil, the clock moved on.
    std::function<void(HeadlessHost&)> onWait;

    // ---- what happened ----
    std::vector<uint8_t> frame;    // the last frame presented, 800 x 600 palette indices
    std::vector<DrawnText> texts;  // the texts drawn into it
    uint64_t frames = 0;
    bool opened = false;
    bool cursorShown = true;
    std::vector<PlayRecord> plays;
    std::vector<std::pair<std::string, std::string>> errors;  // message boxes (title, text)

    uint8_t Pixel(int x, int y) const { return frame[static_cast<size_t>(y) * kScreenW + x]; }
    bool HasText(const std::string& s) const;
    const DrawnText* FindText(const std::string& s) const;

    // ---- Host ----
    uint64_t Ticks() override { return now; }
    double SecondsOfDay() override;
    LocalTime LocalNow() override;
    void WaitUntil(uint64_t tick) override;
    void OpenDisplay(int width, int height) override;
    void TakeEvents(std::vector<InputEvent>& out) override;
    void Present(const uint8_t* pixels, const std::vector<DrawnText>& drawn) override;
    void ShowCursor(bool show) override { cursorShown = show; }
    std::unique_ptr<HostSoundDevice> OpenSoundDevice() override;
    void ShowError(const std::string& title, const std::string& text) override { errors.emplace_back(title, text); }
    std::string ProgramFolder() override { return folder_; }

private:
    void Push(uint64_t at, InputEvent e);
    void CheckLimit();
    std::string folder_;
    std::multimap<uint64_t, InputEvent> script_;
};

}  // namespace sg
