// Replays: a round played through the recorder and watched again through
// the player draws the very same frames; the files that are refused; the
// replays kept in the player's folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/errors.h"
#include "platform/replay.h"
#include "platform/safe_file.h"
#include "results/best_score.h"
#include "tests/fixtures.h"

using namespace sgtest;
namespace fs = std::filesystem;

namespace {

constexpr float kStart[] = {80, 560};
constexpr float kMenuButton[] = {200, 560};

// One round of a played game: its frames, from its first to its results'
// first, and the final score shown.
struct PlayedRound {
    std::vector<uint64_t> frames;
    std::vector<uint64_t> at;  // when each was presented, on the host's clock
    std::string finalLine;
};

std::string FinalLine(const sg::HeadlessHost& h) {
    for (const auto& t : h.texts)
        if (t.text.rfind("Score final : ", 0) == 0) return t.text;
    return "";
}

// A game on the headless host that keeps its rounds' replays, as the real one does.
struct Recorded {
    PlayerData player;
    ProgramFolder folder;
    sg::HeadlessHost host{folder.path};
    sg::RecordingHost recorder{host};
    sg::Form1 f{recorder};
    Recorded() { f.Recorder = &recorder; }
    int Run() {
        host.StartLimit(3'600'000);
        return f.Run();
    }
    std::string Replays() const { return player.path + "/shooting-gallery/replays"; }
};

// Plays two rounds of mode through the recorder, shooting: a hit, a miss and
// a bomb where the mode has them; the player's mouse runs at 1000 Hz.
struct PlayedGame : Recorded {
    std::vector<PlayedRound> rounds;

    // heldSave: another game holds Save.dat's lock for the first 300 ms the
    // results screen waits for it.
    explicit PlayedGame(int16_t mode, int roundsToPlay = 2, bool heldSave = false) {
        std::optional<sg::FileLock> other;
        uint64_t resultsAt = 0;
        if (heldSave) {
            other.emplace(folder.path + "/Save.dat", 0);
            EXPECT_EQ(other->state(), sg::FileLock::State::Held);
            host.onWait = [&](sg::HeadlessHost& h) {
                if (!f.InResults || !other) return;
                if (!resultsAt) resultsAt = h.now;
                if (h.now >= resultsAt + 300) other.reset();
            };
        }
        bool wasRecording = false, wasInResults = false;
        int shots = 0;
        uint64_t lastMove = host.now;
        host.onPresent = [&, mode, roundsToPlay](sg::HeadlessHost& h) {
            // The pointer wanders between frames, a move every millisecond.
            for (uint64_t t = lastMove + 1; t <= h.now && f.Running && !f.InResults; ++t)
                h.MoveAt(t, 300.0f + static_cast<float>(t % 97), 250.0f + static_cast<float>(t % 61));
            lastMove = h.now;
            const bool recording = recorder.Recording();
            if (recording && !wasRecording) rounds.emplace_back();
            wasRecording = recording;
            if (!rounds.empty() && (recording || (f.InResults && !wasInResults))) {
                rounds.back().frames.push_back(sg::FrameHash(h.frame.data()));
                rounds.back().at.push_back(h.now);
            }
            const bool entering = f.InResults && !wasInResults;
            wasInResults = f.InResults;
            if (f.InMenu) {
                if (rounds.size() < static_cast<size_t>(roundsToPlay))
                    h.ClickAtPoint(mode == 1 ? 225 : 575, 295);
                else
                    h.ClickAtPoint(340, 570);  // Quitter
                return;
            }
            if (entering) {
                rounds.back().finalLine = FinalLine(h);
                const bool again = rounds.size() < static_cast<size_t>(roundsToPlay);
                h.ClickAtPoint(again ? kStart[0] : kMenuButton[0], 560);
                return;
            }
            if (f.InResults) return;
            if (!f.Running && h.frames % 7 == 0) {
                h.ClickAtPoint(kStart[0], kStart[1]);
                return;
            }
            if (!f.Running || f.CountingDown || h.frames % 4 != 0) return;
            ++shots;
            if (mode == 2) {
                // Near the target, then wide of it.
                h.ClickAtPoint(shots % 2 ? f.ScopeTargetX + 12.0f : 120.0f, shots % 2 ? f.ScopeTargetY + 9.0f : 400.0f);
                return;
            }
            // A hit, a bomb, a miss on an empty cell, in turn.
            for (int c = 1; c <= 4; ++c)
                for (int r = 1; r <= 4; ++r) {
                    const sg::GridCell& cell = f.Grid[c][r];
                    const bool want = shots % 3 == 0 ? cell.Shown && cell.Kind
                                                     : (shots % 3 == 1 ? cell.Shown && !cell.Kind : !cell.Shown);
                    if (want) {
                        h.ClickAtPoint(101.0f * c - 31 + 50, 101.0f * r - 52 + 50);
                        return;
                    }
                }
        };
        EXPECT_EQ(Run(), 0);
        host.onWait = nullptr;
        if (heldSave) {
            EXPECT_GT(resultsAt, 0u) << "the save never waited";
        }
    }

    std::vector<std::string> RoundFiles() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(Replays()))
            if (e.path().filename().string().rfind("round-", 0) == 0) out.push_back(e.path().string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

// Watches a replay file on a fresh headless host, leaving with a click after
// resultsFrames frames of its results screen.
struct Watched {
    PlayerData player;
    ProgramFolder folder;
    sg::HeadlessHost host{folder.path};
    std::vector<uint64_t> frames;
    std::vector<uint64_t> at;
    std::string finalLine;
    int status = -1;

    explicit Watched(const std::string& file, int resultsFrames = 3) {
        sg::Replay replay = sg::ReadReplayFile(file);
        sg::ReplayHost replayHost(host, replay.tape);
        sg::Form1 f(replayHost);
        f.Watch(replayHost, std::move(replay));
        int inResults = 0;
        host.onPresent = [&](sg::HeadlessHost& h) {
            frames.push_back(sg::FrameHash(h.frame.data()));
            at.push_back(h.now);
            if (f.InResults && ++inResults == resultsFrames) {
                finalLine = FinalLine(h);
                h.Click();
            }
        };
        host.StartLimit(3'600'000);
        status = f.Run();
    }
};

}  // namespace

TEST(Replay, EveryRoundWatchedAgainShowsEveryFrameAsPlayed) {
    for (int16_t mode : {1, 2}) {
        SCOPED_TRACE(mode);
        PlayedGame game(mode);
        const auto files = game.RoundFiles();
        ASSERT_EQ(game.rounds.size(), 2u);
        ASSERT_EQ(files.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            const PlayedRound& round = game.rounds[i];
            ASSERT_GT(round.frames.size(), 100u);
            Watched w(files[i]);
            EXPECT_EQ(w.status, 0);
            ASSERT_EQ(w.frames.size(), round.frames.size() + 2);
            // Frame for frame to the results screen, which then holds still.
            const auto differ = std::mismatch(round.frames.begin(), round.frames.end(), w.frames.begin());
            EXPECT_EQ(differ.first, round.frames.end())
                << "first frame that differs: " << differ.first - round.frames.begin() << " of " << round.frames.size();
            EXPECT_EQ(w.frames.back(), round.frames.back());
            // At the round's own pace: its results come as long after its first frame as they did.
            const uint64_t played = round.at.back() - round.at.front();
            const uint64_t watched = w.at[round.frames.size() - 1] - w.at.front();
            EXPECT_NEAR(static_cast<double>(watched), static_cast<double>(played), 20.0);
            EXPECT_GT(played, 10'000u);  // a whole round, its countdown and its setup screen
            EXPECT_EQ(w.finalLine, round.finalLine);
            EXPECT_FALSE(w.finalLine.empty());
            // Watching writes nothing: no score, no replay.
            EXPECT_TRUE(FolderNames(w.player.path).empty());
            EXPECT_FALSE(fs::exists(w.folder / "Save.dat"));
        }
        // Each mode's best round is kept beside the rounds.
        EXPECT_TRUE(fs::exists(game.Replays() + "/best-mode" + std::to_string(mode) + ".sgreplay"));
    }
}

TEST(Replay, ARoundWhoseSaveWaitedForAnotherGameIsWatchedFrameForFrame) {
    // The save's wait asks the host's clock, and a watched round saves
    // nothing: those answers must stay off the tape.
    PlayedGame game(1, 1, true);
    ASSERT_EQ(game.rounds.size(), 1u);
    EXPECT_GT(sg::ReadBestScoreFile(game.folder.path + "/Save.dat", 1), 0) << "the save gave up";
    Watched w(game.RoundFiles().at(0));
    EXPECT_EQ(w.status, 0);
    ASSERT_GE(w.frames.size(), game.rounds[0].frames.size());
    EXPECT_TRUE(std::equal(game.rounds[0].frames.begin(), game.rounds[0].frames.end(), w.frames.begin()));
    EXPECT_EQ(w.finalLine, game.rounds[0].finalLine);
}

TEST(Replay, AFortyFiveSecondRoundWithAThousandHertzMouseIsSmall) {
    // The grid's longest round.
    Recorded game;
    sg::Form1& f = game.f;
    uint64_t lastMove = game.host.now;
    bool started = false;
    game.host.onPresent = [&](sg::HeadlessHost& h) {
        for (uint64_t t = lastMove + 1; t <= h.now; ++t)
            h.MoveAt(t, 300.0f + static_cast<float>(t % 97) * 0.5f, 250.0f + static_cast<float>(t % 61));
        lastMove = h.now;
        if (f.InMenu) h.ClickAtPoint(225, 295);
        if (f.InResults) h.CloseAt(h.now);
        if (!f.Running && !f.InMenu && !f.InResults && h.frames % 5 == 0) {
            if (f.RoundLength != 45) {
                h.ClickAtPoint(272, 560);  // the round length's down button: 15 wraps to 45
            } else if (!started) {
                started = true;
                h.ClickAtPoint(kStart[0], kStart[1]);
            }
        }
        if (f.Running && !f.CountingDown && h.frames % 3 == 0) h.Click();
    };
    EXPECT_EQ(game.Run(), 0);
    const std::string dir = game.Replays();
    const auto names = FolderNames(dir);
    ASSERT_EQ(names.size(), 2u);  // the round and the mode's best
    const auto size = fs::file_size(dir + "/" + *names.rbegin());
    RecordProperty("bytes", static_cast<int>(size));
    EXPECT_LT(size, 50'000u);
    EXPECT_EQ(sg::ReadReplayFile(dir + "/" + *names.rbegin()).result[1], 45);  // its round length
}

TEST(Replay, BrokenFilesAreRefusedWithAMessage) {
    PlayedGame game(1, 1);
    const auto files = game.RoundFiles();
    ASSERT_EQ(files.size(), 1u);
    const std::vector<uint8_t> good = ReadBytes(files[0]);
    TempDir dir;
    auto refused = [&](const std::vector<uint8_t>& bytes) {
        try {
            sg::DecodeReplay(bytes);
        } catch (const sg::ReplayError& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    const std::string notOurs = "Ce fichier n'est pas un replay de Shooting Gallery, ou il est abîmé";
    // Cut anywhere, from nothing to one byte short.
    for (size_t cut : {size_t{0}, size_t{1}, size_t{7}, size_t{23}, size_t{24}, size_t{100}, good.size() / 2,
                       good.size() - 5, good.size() - 1})
        EXPECT_EQ(refused(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut))), notOurs) << cut;
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    EXPECT_EQ(refused(longer), notOurs);
    std::vector<uint8_t> flipped = good;
    flipped[good.size() / 2] ^= 0x10;
    EXPECT_EQ(refused(flipped), notOurs);
    std::vector<uint8_t> random(5000);
    for (size_t i = 0; i < random.size(); ++i) random[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    EXPECT_EQ(refused(random), notOurs);
    std::vector<uint8_t> later = good;
    later[8] = 2;
    EXPECT_EQ(refused(later),
              "Ce replay vient d'une version plus récente de Shooting Gallery : mettez le jeu à jour");

    auto unreadable = [&](const std::string& path) {
        try {
            sg::ReadReplayFile(path);
        } catch (const sg::ReplayError& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    EXPECT_EQ(unreadable(dir.path), "Ce fichier n'est pas un replay de Shooting Gallery : " + dir.path);
    const std::string huge = dir.path + "/huge.sgreplay";
    {
        std::ofstream out(huge, std::ios::binary);
        out.seekp(static_cast<std::streamoff>(sg::kReplayLimit));
        out.put('x');
    }
    EXPECT_EQ(unreadable(huge), "Ce fichier n'est pas un replay de Shooting Gallery : " + huge);
    EXPECT_EQ(unreadable(dir.path + "/none.sgreplay"), "Replay introuvable : " + dir.path + "/none.sgreplay");
    // A link the player made to a replay is that replay (a file manager passes the link).
    std::error_code ec;
    fs::create_symlink(files[0], dir.path + "/linked.sgreplay", ec);
    if (!ec) {
        EXPECT_EQ(sg::EncodeReplay(sg::ReadReplayFile(dir.path + "/linked.sgreplay")), good);
    }
}

TEST(Replay, AReplayOfAnotherRoundEndsOnTheErrorBoxWritingNothing) {
    PlayedGame game(1, 1);
    sg::Replay replay = sg::ReadReplayFile(game.RoundFiles()[0]);
    // A state the game cannot hold, and a tape that goes on past the results screen.
    sg::Replay badState = replay, longTape = replay;
    badState.state[22] = 9;  // a target slot's column, which indexes the grid
    longTape.tape.push_back(0x82);
    for (sg::Replay* r : {&badState, &longTape}) {
        PlayerData player;
        ProgramFolder folder;
        sg::HeadlessHost host{folder.path};
        sg::Replay decoded = sg::DecodeReplay(sg::EncodeReplay(*r));
        sg::ReplayHost playerHost(host, decoded.tape);
        sg::Form1 f(playerHost);
        f.Watch(playerHost, std::move(decoded));
        host.StartLimit(3'600'000);
        EXPECT_EQ(f.Run(), 1);
        ASSERT_EQ(host.errors.size(), 1u);
        EXPECT_EQ(host.errors[0].second, "Ce replay ne correspond pas à cette version du jeu");
        EXPECT_TRUE(FolderNames(player.path).empty());
        EXPECT_FALSE(fs::exists(folder / "Save.dat"));
    }
}

TEST(Replay, TheLastFiftyRoundsAndEachModesBestAreKept) {
    TempDir dir;
    const std::string folder = dir.path + "/replays";
    sg::Replay r;
    r.state = {1};
    r.tape = {0x82};
    // Mode 1's best is the third round, mode 2's the first; 60 rounds in all.
    for (int i = 1; i <= 60; ++i) {
        r.mode = i % 2 ? 1 : 2;
        r.score = i == 3 ? 900 : (i == 2 ? 5 : (i == 4 ? 5 : i % 7));
        sg::KeepRoundReplay(folder, r);
    }
    const auto names = FolderNames(folder);
    EXPECT_EQ(names.size(), 52u);
    EXPECT_EQ(*names.begin(), "best-mode1.sgreplay");
    EXPECT_TRUE(names.count("best-mode2.sgreplay"));
    EXPECT_FALSE(names.count("round-000010-mode2.sgreplay"));
    EXPECT_TRUE(names.count("round-000011-mode1.sgreplay"));
    EXPECT_TRUE(names.count("round-000060-mode2.sgreplay"));
    EXPECT_EQ(sg::ReadReplayFile(folder + "/best-mode1.sgreplay").score, 900);
    // A tie keeps the first round to reach the score.
    const auto best2 = sg::ReadReplayFile(folder + "/best-mode2.sgreplay");
    EXPECT_EQ(best2.score, 6);
    EXPECT_EQ(ReadBytes(folder + "/best-mode2.sgreplay"), sg::EncodeReplay([&] {
                  sg::Replay first = r;
                  first.mode = 2;
                  first.score = 6;
                  return first;
              }()));
}

TEST(Replay, AReplayThatCannotBeWrittenCostsNothingElse) {
    // The replays' folder is a file: no replay, the score and the results as ever.
    Recorded game;
    sg::Form1& f = game.f;
    f.ReplayFolder = game.player.path + "/blocked";
    WriteBytes(f.ReplayFolder, {1, 2, 3});
    std::string finalLine;
    game.host.onPresent = [&](sg::HeadlessHost& h) {
        if (f.InMenu) h.ClickAtPoint(225, 295);
        if (f.InResults) {
            finalLine = FinalLine(h);
            h.CloseAt(h.now);
        }
        if (!f.Running && !f.InMenu && !f.InResults && h.frames % 5 == 0) h.ClickAtPoint(kStart[0], kStart[1]);
        if (f.Running && !f.CountingDown && h.frames % 5 == 0) h.ClickAtPoint(120, 120);
    };
    EXPECT_EQ(game.Run(), 0);
    EXPECT_FALSE(finalLine.empty());
    EXPECT_TRUE(fs::exists(game.folder / "Save.dat"));
    EXPECT_EQ(ReadBytes(f.ReplayFolder), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_TRUE(game.host.errors.empty());
}
