#pragma once
// A program folder of small, plain pictures and sounds, so tests can tell
// at a glance which picture was drawn where.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/headless/headless_host.h"
#include "platform/palette.h"
#include "shell/form1.h"

namespace sgtest {

// One colour per picture (palette indices).
namespace colour {
constexpr uint8_t Target1 = sg::CubeIndex(5, 0, 0);
constexpr uint8_t Target2 = sg::CubeIndex(5, 5, 0);
constexpr uint8_t Target3 = sg::CubeIndex(5, 5, 5);
constexpr uint8_t Bullets = sg::CubeIndex(0, 3, 0);
constexpr uint8_t Mire = sg::CubeIndex(0, 5, 5);
constexpr uint8_t Back = sg::CubeIndex(1, 1, 1);
constexpr uint8_t Mire2 = sg::CubeIndex(2, 0, 0);
constexpr uint8_t Back2 = sg::CubeIndex(0, 0, 2);
constexpr uint8_t Back22 = sg::CubeIndex(2, 2, 0);
constexpr uint8_t Back21 = sg::CubeIndex(0, 2, 2);
constexpr uint8_t Menu1File = sg::CubeIndex(1, 0, 3);  // "Menu1.bmp": the scope tile
constexpr uint8_t Menu2File = sg::CubeIndex(3, 1, 0);  // "Menu2.bmp": the grid tile
}  // namespace colour

// Writes an 8-bit BMP in the game palette; pixel(x, y) gives each index.
void WriteBmp(const std::string& path, int w, int h, const std::function<uint8_t(int, int)>& pixel);
// A 16-bit PCM WAV of a quiet tone, `frames` frames long.
std::vector<uint8_t> WavBytes(uint32_t frames, int rate, int channels);
// Writes a PCM WAV of the given length (a quiet tone).
void WriteWav(const std::string& path, double seconds, int rate = 22050, int channels = 2);
// The game keeps paths in UTF-8; std::filesystem reads a plain string in
// the ANSI code page on Windows.
std::filesystem::path FsPath(const std::string& utf8);
std::string Utf8Of(const std::filesystem::path& p);
// The separator the game's paths use on this system.
extern const char kSeparator[];

// A Save.dat of two records, the rest of each filled with 0x5A.
std::vector<uint8_t> SaveRecords(int16_t grid, int16_t scope);
// Saves value as mode's (1 or 2) best score in path as the game does, with
// KeepBestScores, waiting for another game's lock on clock (null: the
// system's); gives what the record keeps.
int16_t KeepBest(const std::string& path, int16_t mode, int16_t value, sg::Host* clock = nullptr);
// The names in a folder.
std::set<std::string> FolderNames(const std::string& dir);

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadBytes(const std::string& path);

// A fresh temporary folder, removed when the object goes.
struct TempDir {
    TempDir();
    ~TempDir();
    std::string path;
};

// A program folder holding the twelve pictures and the two sounds.
struct ProgramFolder : TempDir {
    ProgramFolder();
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

// The player's data folder (XDG_DATA_HOME, %APPDATA%) for as long as the object lives,
// so that no test reaches the real one.
struct PlayerData : TempDir {
    PlayerData();
    // The Save.dat the game keeps there.
    std::string Save() const;
};

// A game on the headless host, over a fixture folder.
struct Game {
    PlayerData player;
    ProgramFolder folder;
    sg::HeadlessHost host{folder.path};
    std::unique_ptr<sg::Form1> form = std::make_unique<sg::Form1>(host);
    sg::Form1& f = *form;

    // Start-up and sound, without the mode dispatch.
    void Boot() {
        f.StartUp();
        f.SoundStartUp();
    }
    // Start-up, then a mode's defaults as the dispatch leaves them.
    void Enter(int16_t mode) {
        Boot();
        f.GameMode = mode;
        f.Running = false;
        f.RoundLength = 15;
        f.Level = 4;
        f.InMenu = false;
        f.QuitToMenu = false;
    }
    // Runs the whole program; the script steers it through onPresent.
    int Run(uint64_t limitMs = 3'600'000) {
        host.StartLimit(limitMs);
        try {
            return f.Run();
        } catch (const sg::HeadlessTimeout& t) {
            ADD_FAILURE() << "the game was still running after its virtual time limit, at " << t.at;
            return -1;
        }
    }
};

}  // namespace sgtest
