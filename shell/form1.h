#pragma once
// The game's one window and the one record of its state. Every procedure of
// the game is a member of Form1 and reads and writes these variables
// directly; the procedures live in the folder of their subsystem.
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/directx.h"
#include "platform/int16.h"
#include "platform/replay.h"
#include "results/best_score.h"
#include "results/shooting_log.h"

namespace sg {

struct TargetSlot {
    int16_t Col = 0;
    int16_t Row = 0;
    bool Kind = false;       // true: a Target1 picture, false: a target2 picture
    int64_t SpawnTick = 0;  // 0 marks an empty slot; wide so a game left running for weeks never wraps
};

struct GridCell {
    bool Kind = false;   // the picture last placed here; not cleared when it goes
    bool Shown = false;  // a target is displayed here
};

struct SoundSlot {
    bool Loaded = false;
    std::shared_ptr<sg::SoundBuffer> SoundBuffer;
    uint64_t Started = 0;  // when its sound last started, in play order
};

// The menu's choice that opens the « Carnet de tir » rather than a mode.
constexpr int16_t kCarnetMode = 4;

// Colours, 0x00BBGGRR.
constexpr uint32_t kBlack = 0;
constexpr uint32_t kGreen = 65280;
constexpr uint32_t kBlue = 16711680;
constexpr uint32_t kMagenta = 16711935;

// Four numbers to a rectangle.
inline Rect MakeRect(double left, double top, double right, double bottom) {
    auto to32 = [](double v) { return static_cast<int32_t>(std::nearbyint(v)); };
    return {to32(left), to32(top), to32(right), to32(bottom)};
}

// A fraction stored into an integer: the nearest, halves to even.
inline long RoundHalfEven(double v) { return static_cast<long>(std::nearbyint(v)); }

// A number as the game writes it: plain decimal, "-" when negative.
inline std::string Str(long v) { return std::to_string(v); }

class Form1 {
    // The host and the window come first: the state below refers to them.
    Host& host_;
    Window window_;
    Random random_;

public:
    explicit Form1(Host& host);

    // Runs the program to its end and gives its exit status: 0 through
    // QuitGame; non-zero after the error box.
    int Run();

    // ---- game state: display and sound objects ----
    std::shared_ptr<DirectX7> DirectX;
    std::shared_ptr<DirectDraw> DD;
    std::shared_ptr<Surface> Primary;
    std::shared_ptr<Surface> Backbuffer;
    std::shared_ptr<Surface> Target1;
    std::shared_ptr<Surface> target2;
    std::shared_ptr<Surface> target3;
    std::shared_ptr<Surface> BackGround;
    std::shared_ptr<Surface> Mire;
    std::shared_ptr<Surface> BackGround2;
    std::shared_ptr<Surface> Back2;
    std::shared_ptr<Surface> Back1;
    std::shared_ptr<Surface> Mire2;
    std::shared_ptr<Surface> Menu1;
    std::shared_ptr<Surface> Menu2;
    std::shared_ptr<Surface> Bullets;
    std::string SoundFolder;
    std::shared_ptr<DirectSound> DS;
    std::vector<SoundSlot> SoundSlots;
    int16_t CurrentSlot = 0;
    uint64_t SoundsStarted = 0;

    // ---- game state: play ----
    std::array<TargetSlot, 6> TargetSlots{};  // 1..5
    GridCell Grid[5][5]{};                    // (column, row), 1..4
    int16_t TimeLeft = 0;
    int16_t RoundLength = 0;
    int16_t Seconds = 0;
    int16_t Points = 0;
    bool Running = false;
    bool PhaseOver = false;
    float MouseX = 0;
    float MouseY = 0;
    int16_t Shots = 0;
    int16_t Hits = 0;
    bool QuitToMenu = false;
    int16_t Level = 0;
    bool ResultsDone = false;
    bool InResults = false;
    bool InMenu = false;
    int16_t GameMode = 0;
    int16_t ScopeTargetX = 0;
    int16_t ScopeTargetY = 0;
    bool Reloading = false;
    int16_t BulletsUsed = 0;
    int16_t LastShotPoints = 0;
    bool CountingDown = false;

    // ---- window state ----
    Timer& Timer1;
    sg::Font Font;

    // ---- game shell ----
    void Form_Load();
    void StartUp();  // the display, the colour-key probe and the twelve pictures
    void ModeDispatch();
    void Menu();
    [[noreturn]] void QuitGame(int status = 0);  // ends the program with that exit status
    void TextStyle(uint32_t color, int points);
    long long TickCount();
    void PumpEvents();
    void ReseedFromClock();
    double NextRandom();
    std::string ProgramFolder();
    std::string InProgramFolder(const std::string& name);
    // The last frame tick's wait: sleeps until a paced loop's next frame is due.
    void WaitForFrame(long long lastFrameTick);

    // ---- input and timing ----
    void Form_Click();
    void Form_MouseMove(int16_t Button, int16_t Shift, float X, float Y);
    void Timer1_Timer();
    void DownCount();

    // ---- grid mode ----
    void Game();
    void Target();
    void DrawAll();

    // ---- scope mode ----
    void game2();
    void SetTarget2();
    int16_t calcul();
    void Draw2();

    // ---- results ----
    void fin();
    // The record shown: the file's, or a greater one not yet on disk.
    int16_t ReadBestScore(int16_t mode);
    // Saves the best of mode; gives what its record keeps, which another
    // game may have made greater. Raises GameError when it is not on disk
    // yet: the game keeps it and tries again.
    int16_t WriteBestScore(int16_t mode, int16_t value);
    // Best scores shown but not yet on disk (another game held the file,
    // the disk was full, nothing could be written), by mode. They are tried
    // again at every save, while a results screen shows and before the game
    // ends; only a game killed first loses them.
    BestScores UnsavedBest{};
    long long NextSaveTry = 0;
    BestScores SaveUnsavedBest(int waitMs);  // raises GameError, keeping them, when it cannot
    void RetryUnsavedBest();                 // these and UnloggedRounds, at most every half second, without waiting
    void SaveBeforeExit();
    // Adds the round whose results just opened to the shooting log; raises
    // GameError when it cannot, which costs that line only, unless another
    // game held the log: then the round waits in UnloggedRounds, tried again
    // as the best scores are.
    void LogRound(int16_t final);
    std::vector<LoggedRound> UnloggedRounds;
    void LogUnloggedRounds(int waitMs);
    // « Carnet de tir », opened from the menu; its button is painted once.
    void ShowCarnet();
    void DrawCarnetButton();
    std::shared_ptr<Surface> CarnetTile;

    // ---- sound ----
    void SoundStartUp();  // the device, the folder and the pool, or the end of the program
    void SetupDX7Sound();
    void SoundDir(const std::string& FolderPath);
    void CreateBuffers(int16_t AmountOfBuffer, const std::string& DefaultFile);
    void DX7LoadSound(int16_t Buffer, const std::string& sfile);
    void PlaySoundAnyBuffer(const std::string& Filename, int Volume, int PanValue, int LoopIt);
    void PanSound(int16_t Buffer, int PanValue);
    void VolumeLevel(int16_t Buffer, int Volume);
    // The slot whose sound started longest ago.
    int16_t OldestSlot() const;

    // ---- replays ----
    // A replay is being watched: the round, and the best score its results
    // showed, come from the file, and nothing is written (no score, no
    // replay, no line of any log).
    bool WatchingReplay = false;
    RecordingHost* Recorder = nullptr;  // the real game's; null: no replays kept
    std::string ReplayFolder;           // where replays go; empty: the player's data folder's
    // Sets the game to watch replay on player instead of opening the menu.
    void Watch(ReplayHost& player, Replay replay);
    // A round starts (each mode's procedure, before its setup screen); the
    // frame clock the mode's loop keeps is part of where it starts.
    void RoundStarts(long long& lastFrame);
    // The results screen opens, its score settled: the round's replay is written.
    void KeepReplay(int16_t final, int16_t best);
    struct ReplayFields;
    void ReplayState(ReplayFields& io, long long& lastFrame);

    Window& window() { return window_; }

private:
    [[noreturn]] void WatchReplay();  // the watched round, to its results screen and the end
    ReplayHost* player_ = nullptr;
    Replay watched_;
    bool watchedStarted_ = false;
    int16_t watchedBest_ = 0;
    std::vector<int64_t> roundState_;  // the record as the round being recorded started

};

}  // namespace sg
