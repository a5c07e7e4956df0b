// What one frame costs to compose, screen by screen, with the real game
// loops running on the headless host, beside the floor (one frame-sized
// memcpy) and the palette conversion that the SDL host does at every flip;
// and what the results screen's opening adds: writing the round's replay.
//
// Each screen benchmark starts a whole game, steers it from the host's
// onPresent hook to the screen wanted, holds it there, and then counts one
// iteration per Present: an iteration is everything the game does between
// two flips (pumping, pacing, drawing), on a clock that never sleeps.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless/headless_host.h"
#include "platform/palette.h"
#include "platform/replay.h"
#include "platform/sdl/sdl_maths.h"
#include "platform/system/data_folder.h"
#include "results/shooting_log.h"
#include "shell/form1.h"
#include "tests/fixtures.h"

namespace {

namespace fs = std::filesystem;

// The headless host without its recording: a frame is handed over and
// forgotten, so the figure is the game's work and not the test host's copy.
class BenchHost : public sg::HeadlessHost {
public:
    using HeadlessHost::HeadlessHost;
    void Present(const uint8_t*, const std::vector<sg::DrawnText>&) override {
        ++frames;
        now += refreshMs;
        if (onPresent) onPresent(*this);
    }
};

// Thrown out of the game once the benchmark has its frames.
struct Enough {};

bool IsPictureOrSound(const fs::path& p) {
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".bmp" || ext == ".wav";
}

// The generated pictures of the build's program folder when the generator
// has made them (keyed blits cost what the real pictures make them cost),
// else the tests' plain pictures. Copied, so that the best-score file the
// results screen writes lands in a scratch folder.
struct Pictures {
    sgtest::TempDir dir;
    std::unique_ptr<sgtest::ProgramFolder> fixtures;
    std::string path;
    bool generated = false;

    Pictures() {
        std::error_code ec;
        int copied = 0;
        bool haveBack = false;
        for (const auto& e : fs::directory_iterator(SG_GAME_DIR, ec)) {
            if (!e.is_regular_file() || !IsPictureOrSound(e.path())) continue;
            fs::copy_file(e.path(), fs::path(dir.path) / e.path().filename(), fs::copy_options::overwrite_existing, ec);
            std::string name = e.path().filename().string();
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            haveBack = haveBack || name == "back.bmp";
            ++copied;
        }
        generated = haveBack && copied >= 14;
        if (generated) {
            path = dir.path;
        } else {
            fixtures = std::make_unique<sgtest::ProgramFolder>();
            path = fixtures->path;
        }
    }
};

const Pictures& ProgramPictures() {
    static const Pictures p;
    return p;
}

int ShownCells(const sg::Form1& f) {
    int n = 0;
    for (int c = 1; c <= 4; ++c)
        for (int r = 1; r <= 4; ++r) n += f.Grid[c][r].Shown ? 1 : 0;
    return n;
}

constexpr float kGridTile[] = {225, 295};
constexpr float kScopeTile[] = {575, 295};
constexpr float kStart[] = {80, 560};

constexpr float kCarnetButton[] = {575, 567};

enum class Screen { Menu, Grid, Scope, Results, Carnet };

// A shooting log at its bound, 10,000 rounds of both modes at every setting.
void WriteFullLog(const std::string& path) {
    std::string log = std::string(sg::kLogHeader) + "\n";
    for (int i = 0; i < static_cast<int>(sg::kLogRounds); ++i) {
        const int level = 1 + i % 5, score = (i * 37) % 500;
        const std::string day = std::to_string(10 + i % 18);
        log += i % 2 ? "2027-01-" + day + "T10:00:00+01:00,grid," + std::to_string(level) + "," +
                           std::to_string(15 * (1 + i % 3)) + ",600,30,40," + std::to_string(score) + ",0\n"
                     : "2027-01-" + day + "T11:00:00+01:00,scope," + std::to_string(level) + ",18,57,,," +
                           std::to_string(score) + ",3\n";
    }
    sgtest::WriteBytes(path, {log.begin(), log.end()});
}

// A pointer that keeps moving along a circle, as a player's hand does.
struct Path {
    float cx, cy, r;
    std::array<float, 2> At(uint64_t frame) const {
        const double a = static_cast<double>(frame) * 0.07;
        return {cx + r * static_cast<float>(std::cos(a)), cy + r * static_cast<float>(std::sin(a))};
    }
};

void Frames(benchmark::State& state, Screen screen) {
    const Pictures& pictures = ProgramPictures();
    BenchHost host(pictures.path);
    sg::Form1 f(host);

    bool timing = false;
    bool clickedTile = false, clickedStart = false;
    uint64_t timed = 0;
    double worstUs = 0;
    auto last = std::chrono::steady_clock::now();
    const Path path = screen == Screen::Scope ? Path{275, 260, 140} : Path{300, 280, 180};
    // The carnet reads the player's log; every other screen leaves it alone.
    std::unique_ptr<sgtest::PlayerData> player;
    if (screen == Screen::Carnet) {
        player = std::make_unique<sgtest::PlayerData>();
        sg::MakeFolders(sg::PlayerDataFolder());
        WriteFullLog(sg::PlayerDataFolder() + "/rounds.csv");
    }

    host.onPresent = [&](sg::HeadlessHost& h) {
        if (!timing) {
            switch (screen) {
                case Screen::Menu:
                    timing = f.InMenu && h.frames >= 3;
                    break;
                case Screen::Carnet:
                    if (f.InMenu && !clickedTile && h.frames >= 2) {
                        h.ClickAtPoint(kCarnetButton[0], kCarnetButton[1]);
                        clickedTile = true;
                    }
                    timing = !f.InMenu && f.GameMode == sg::kCarnetMode;
                    break;
                case Screen::Grid:
                case Screen::Results:
                case Screen::Scope: {
                    const bool grid = screen != Screen::Scope;
                    if (f.InMenu && !clickedTile && h.frames >= 2) {
                        h.ClickAtPoint(grid ? kGridTile[0] : kScopeTile[0], grid ? kGridTile[1] : kScopeTile[1]);
                        clickedTile = true;
                    } else if (!f.InMenu && clickedTile && !f.Running && !clickedStart) {
                        h.ClickAtPoint(kStart[0], kStart[1]);
                        clickedStart = true;
                    } else if (screen == Screen::Grid) {
                        timing = f.Running && !f.CountingDown && ShownCells(f) == 5;
                    } else if (screen == Screen::Scope) {
                        if (f.Running && !f.CountingDown && f.ScopeTargetX > 0) {
                            const auto p = path.At(h.frames);
                            h.Move(p[0], p[1]);
                            timing = f.MouseX < 548 && f.MouseY < 520;
                        }
                    } else {
                        timing = f.InResults;
                    }
                    break;
                }
            }
            if (!timing) return;
        }

        // Hold the screen: the round clock stays at its start and the
        // targets stay young, so the same screen can be drawn for as long
        // as the benchmark wants.
        if (screen == Screen::Grid || screen == Screen::Scope) f.Seconds = 0;
        if (screen == Screen::Grid)
            for (int i = 1; i <= 5; ++i)
                if (f.TargetSlots[i].SpawnTick != 0) f.TargetSlots[i].SpawnTick = static_cast<int64_t>(h.now);
        const auto p = path.At(h.frames);
        h.Move(p[0], p[1]);

        const auto now = std::chrono::steady_clock::now();
        if (timed++ > 0) worstUs = std::max(worstUs, std::chrono::duration<double, std::micro>(now - last).count());
        if (!state.KeepRunning()) throw Enough{};
        last = std::chrono::steady_clock::now();
    };

    try {
        f.Run();
        state.SkipWithError("the game ended before the benchmark had its frames");
    } catch (const Enough&) {
    }
    state.counters["worst_us"] = worstUs;
    state.SetLabel(pictures.generated ? "generated pictures" : "fixture pictures");
}

void BM_FrameMenu(benchmark::State& s) { Frames(s, Screen::Menu); }
void BM_FrameGridFiveTargets(benchmark::State& s) { Frames(s, Screen::Grid); }
void BM_FrameScopeView(benchmark::State& s) { Frames(s, Screen::Scope); }
void BM_FrameResults(benchmark::State& s) { Frames(s, Screen::Results); }
void BM_FrameCarnet(benchmark::State& s) { Frames(s, Screen::Carnet); }

constexpr size_t kFrameBytes = static_cast<size_t>(sg::kScreenW) * sg::kScreenH;

// Runs body once per iteration and notes the slowest one, as the screens do.
template <class F>
void TimedLoop(benchmark::State& state, F&& body) {
    double worstUs = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        body();
        worstUs = std::max(worstUs, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    state.counters["worst_us"] = worstUs;
}

// The floor: copying one 800 x 600 frame of bytes.
void BM_FloorMemcpy(benchmark::State& state) {
    std::vector<uint8_t> src(kFrameBytes), dst(kFrameBytes);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 7);
    TimedLoop(state, [&] {
        std::memcpy(dst.data(), src.data(), kFrameBytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    });
}

// The SDL host's conversion at every flip: palette indices through the
// table into 32-bit pixels, rows as far apart as a streaming texture's.
void BM_PaletteConversion(benchmark::State& state) {
    uint32_t lut[256];
    const auto& pal = sg::Palette();
    for (int i = 0; i < 256; ++i)
        lut[i] = 0xFF000000u | (uint32_t{pal[i].r} << 16) | (uint32_t{pal[i].g} << 8) | pal[i].b;
    std::vector<uint8_t> src(kFrameBytes);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>((i * 31) ^ (i >> 9));
    constexpr int pitch = sg::kScreenW * 4;
    std::vector<uint8_t> dst(static_cast<size_t>(pitch) * sg::kScreenH);
    TimedLoop(state, [&] {
        sg::ConvertFrame(src.data(), lut, dst.data(), pitch);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    });
}

// A 45-second grid round played with a 1000 Hz mouse and a shot every
// third frame, as its replay: what a long round costs.
sg::Replay LongRound() {
    sgtest::TempDir kept;
    sg::HeadlessHost host(ProgramPictures().path);
    sg::RecordingHost recorder(host);
    sg::Form1 f(recorder);
    f.Recorder = &recorder;
    f.ReplayFolder = kept.path;
    uint64_t lastMove = host.now;
    host.onPresent = [&](sg::HeadlessHost& h) {
        for (uint64_t t = lastMove + 1; t <= h.now; ++t)
            h.MoveAt(t, 300.0f + static_cast<float>(t % 97) * 0.5f, 250.0f + static_cast<float>(t % 61));
        lastMove = h.now;
        if (f.InMenu) h.ClickAtPoint(kGridTile[0], kGridTile[1]);
        if (f.InResults) h.CloseAt(h.now);
        if (!f.Running && !f.InMenu && !f.InResults && h.frames % 5 == 0)
            h.ClickAtPoint(f.RoundLength != 45 ? 272 : kStart[0], kStart[1]);  // 15 wraps down to 45, then Start
        if (f.Running && !f.CountingDown && h.frames % 3 == 0) h.Click();
    };
    f.Run();
    for (const auto& e : fs::directory_iterator(kept.path))
        if (e.path().filename().string().rfind("round-", 0) == 0) return sg::ReadReplayFile(e.path().string());
    return {};
}

// Keeping a round's replay as the results screen opens, in a folder that
// already holds its 50 rounds: the file written, the mode's best compared,
// the oldest round removed.
void BM_KeepReplay(benchmark::State& state) {
    const sg::Replay replay = LongRound();
    if (replay.tape.empty()) {
        state.SkipWithError("the round left no replay");
        return;
    }
    sgtest::TempDir dir;
    for (size_t i = 0; i < sg::kKeptRounds; ++i) sg::KeepRoundReplay(dir.path, replay);
    TimedLoop(state, [&] { sg::KeepRoundReplay(dir.path, replay); });
    state.SetLabel(std::to_string(sg::EncodeReplay(replay).size()) + " bytes");
}

}  // namespace

BENCHMARK(BM_FloorMemcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaletteConversion)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameMenu)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameGridFiveTargets)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameScopeView)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameResults)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameCarnet)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeepReplay)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
