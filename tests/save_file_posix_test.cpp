// "Save.dat" against what else may be on the disk: links and other kinds of
// file, a second game saving at the same moment, files left by a game
// killed while saving.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "platform/errors.h"
#include "platform/safe_file.h"
#include "results/best_score.h"
#include "tests/fixtures.h"

using namespace sgtest;
namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> Records(int16_t grid, int16_t scope) {
    std::vector<uint8_t> b(256, 0x5A);
    b[0] = static_cast<uint8_t>(grid & 0xFF);
    b[1] = static_cast<uint8_t>((grid >> 8) & 0xFF);
    b[128] = static_cast<uint8_t>(scope & 0xFF);
    b[129] = static_cast<uint8_t>((scope >> 8) & 0xFF);
    return b;
}

std::set<std::string> Names(const std::string& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

}  // namespace

TEST(SaveFile, AnythingButARegularFileReadsAsNothingAndIsNeverWrittenThrough) {
    struct Case {
        const char* name;
        std::function<void(const std::string& save, const std::string& elsewhere)> make;
    } const cases[] = {
        {"a link to a file of scores", [](auto& save, auto& elsewhere) { fs::create_symlink(elsewhere, save); }},
        {"a link to nowhere", [](auto& save, auto&) { fs::create_symlink("/nonexistent/Save.dat", save); }},
        {"a named pipe", [](auto& save, auto&) { ASSERT_EQ(::mkfifo(save.c_str(), 0644), 0); }},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string save = dir.path + "/Save.dat", elsewhere = dir.path + "/other.bin";
        const auto theirs = Records(17747, 321);
        WriteBytes(elsewhere, theirs);
        c.make(save, elsewhere);
        const auto before = fs::symlink_status(save).type();

        EXPECT_EQ(sg::ReadBestScoreFile(save, 1), 0) << c.name;
        EXPECT_THROW(sg::WriteBestScoreFile(save, 1, 500), sg::GameError) << c.name;
        EXPECT_THROW(sg::ReplaceFile(save, Records(1, 1)), sg::GameError) << c.name;
        EXPECT_EQ(fs::symlink_status(save).type(), before) << c.name << ": replaced by a copy";
        EXPECT_EQ(ReadBytes(elsewhere), theirs) << c.name;
        EXPECT_EQ(Names(dir.path), (std::set<std::string>{"Save.dat", "other.bin"})) << c.name;
    }
}

TEST(SaveFile, ASecondGameWaitsForTheFirstSaveAndKeepsItsRecord) {
    TempDir dir;
    const std::string save = dir.path + "/Save.dat";
    WriteBytes(save, Records(100, 200));
    // The first game has read the file and written its copy; its rename is
    // slow. The second saves its own mode meanwhile.
    static std::function<void()> whileRenaming;
    std::thread second;
    std::atomic<bool> secondDone{false};
    whileRenaming = [&] {
        second = std::thread([&] {
            sg::WriteBestScoreFile(save, 2, 777);
            secondDone = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        EXPECT_FALSE(secondDone) << "the second game saved while the first was still saving";
    };
    sg::gBeforeFileReplace = [] { whileRenaming(); };
    sg::WriteBestScoreFile(save, 1, 555);
    sg::gBeforeFileReplace = nullptr;
    second.join();
    EXPECT_EQ(sg::ReadBestScoreFile(save, 1), 555);
    EXPECT_EQ(sg::ReadBestScoreFile(save, 2), 777);
}

TEST(SaveFile, AGameHoldingTheLockTooLongLeavesTheFileToIt) {
    TempDir dir;
    const std::string save = dir.path + "/Save.dat";
    WriteBytes(save, Records(100, 200));
    WriteBytes(save + ".new-Ab12Cd", {1, 2});  // left by a game killed while saving
    {
        const sg::FileLock other(save, 0);
        ASSERT_EQ(other.state(), sg::FileLock::State::Held);
        EXPECT_THROW(sg::WriteBestScoreFile(save, 1, 999), sg::GameError);
        EXPECT_EQ(ReadBytes(save), Records(100, 200));
        EXPECT_TRUE(fs::exists(save + ".new-Ab12Cd")) << "removed while another game may be writing it";
    }
    sg::WriteBestScoreFile(save, 1, 999);
    EXPECT_EQ(ReadBytes(save), Records(999, 200));
}

TEST(SaveFile, TheNextSaveRemovesOnlyTheTemporaryFilesAGameLeft) {
    TempDir dir;
    const std::string save = dir.path + "/Save.dat";
    WriteBytes(save, Records(100, 200));
    // A game killed between writing its new file and renaming it.
    EXPECT_EXIT(
        {
            sg::gBeforeFileReplace = [] { std::_Exit(0); };
            sg::WriteBestScoreFile(save, 1, 999);
            std::_Exit(3);
        },
        testing::ExitedWithCode(0), "");
    ASSERT_EQ(Names(dir.path).size(), 2u);
    // What only looks like one is someone else's.
    const std::set<std::string> others = {"Save.dat.backup", "Save.dat.new-abc12", "Save.dat.new-abc1234",
                                          "Save.dat.new-ab.123", "Other.dat.new-abc123"};
    for (const auto& n : others) WriteBytes(dir.path + "/" + n, {7});
    fs::create_directory(dir.path + "/Save.dat.new-folder");
    WriteBytes(dir.path + "/target", {9});
    fs::create_symlink(dir.path + "/target", dir.path + "/Save.dat.new-link12");
    WriteBytes(save + ".new-Zz9Yy8", {1});  // a second one, from an earlier kill

    sg::WriteBestScoreFile(save, 2, 300);
    std::set<std::string> want = others;
    want.insert({"Save.dat", "Save.dat.new-folder", "Save.dat.new-link12", "target"});
    EXPECT_EQ(Names(dir.path), want);
    EXPECT_EQ(ReadBytes(save), Records(100, 300));
}
