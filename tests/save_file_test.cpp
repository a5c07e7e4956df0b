// "Save.dat" when two games save at once, and the files a game killed while
// saving leaves: on every system.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include "platform/errors.h"
#include "platform/safe_file.h"
#include "results/best_score.h"
#include "tests/fixtures.h"

using namespace sgtest;
namespace fs = std::filesystem;

TEST(SaveFile, ASecondGameWaitsForTheFirstSaveAndKeepsItsRecord) {
    TempDir dir;
    const std::string save = dir.path + "/Save.dat";
    WriteBytes(save, SaveRecords(100, 200));
    // The first game has read the file and written its copy; its rename is
    // slow. The second saves its own mode meanwhile, on a clock that moves
    // only once the first has finished.
    static std::function<void()> whileRenaming;
    sg::HeadlessHost clock("");
    std::atomic<bool> secondWaits{false}, secondDone{false}, firstDone{false};
    clock.onWait = [&](sg::HeadlessHost&) {
        secondWaits = true;
        while (!firstDone) std::this_thread::yield();
    };
    std::thread second;
    whileRenaming = [&] {
        second = std::thread([&] {
            KeepBest(save, 2, 777, &clock);
            secondDone = true;
        });
        while (!secondWaits) std::this_thread::yield();
        EXPECT_FALSE(secondDone) << "the second game saved while the first was still saving";
    };
    sg::gBeforeFileReplace = [] { whileRenaming(); };
    KeepBest(save, 1, 555);
    sg::gBeforeFileReplace = nullptr;
    firstDone = true;
    second.join();
    EXPECT_EQ(sg::ReadBestScoreFile(save, 1), 555);
    EXPECT_EQ(sg::ReadBestScoreFile(save, 2), 777);
}

TEST(SaveFile, AGameHoldingTheLockTooLongLeavesTheFileToIt) {
    TempDir dir;
    const std::string save = dir.path + "/Save.dat";
    WriteBytes(save, SaveRecords(100, 200));
    WriteBytes(save + ".new-Ab12Cd", {1, 2});  // left by a game killed while saving
    {
        const sg::FileLock other(save, 0);
        ASSERT_EQ(other.state(), sg::FileLock::State::Held);
        sg::HeadlessHost clock("");
        const uint64_t start = clock.now;
        EXPECT_THROW(KeepBest(save, 1, 999, &clock), sg::GameError);
        EXPECT_EQ(clock.now - start, static_cast<uint64_t>(sg::kLockWaitMs)) << "given up before the wait was over";
        EXPECT_EQ(ReadBytes(save), SaveRecords(100, 200));
        EXPECT_TRUE(fs::exists(save + ".new-Ab12Cd")) << "removed while another game may be writing it";
    }
    KeepBest(save, 1, 999);
    EXPECT_EQ(ReadBytes(save), SaveRecords(999, 200));
}

TEST(SaveFile, TheNextSaveRemovesTheLeftTemporaryFileAndNothingThatOnlyLooksLikeOne) {
    TempDir dir;
    const std::string save = dir.path + "/Save.dat";
    WriteBytes(save, SaveRecords(100, 200));
    WriteBytes(save + ".new-Zz9Yy8", {1});  // left by a game killed while saving
    const std::set<std::string> others = {"Save.dat.backup", "Save.dat.new-abc12", "Save.dat.new-abc1234",
                                          "Save.dat.new-ab.123", "Other.dat.new-abc123"};
    for (const auto& n : others) WriteBytes(dir.path + "/" + n, {7});
    fs::create_directory(FsPath(dir.path + "/Save.dat.new-folder"));
    KeepBest(save, 2, 300);
    std::set<std::string> want = others;
    want.insert({"Save.dat", "Save.dat.new-folder"});
    EXPECT_EQ(FolderNames(dir.path), want);
    EXPECT_EQ(ReadBytes(save), SaveRecords(100, 300));
}
