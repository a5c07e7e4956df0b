// "Save.dat" against what else may be on the disk: links and other kinds of
// file, a second game saving at the same moment, files left by a game
// killed while saving.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "platform/errors.h"
#include "platform/safe_file.h"
#include "results/best_score.h"
#include "tests/fixtures.h"

using namespace sgtest;
namespace fs = std::filesystem;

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
        const auto theirs = SaveRecords(17747, 321);
        WriteBytes(elsewhere, theirs);
        c.make(save, elsewhere);
        const auto before = fs::symlink_status(save).type();

        EXPECT_EQ(sg::ReadBestScoreFile(save, 1), 0) << c.name;
        EXPECT_THROW(sg::WriteBestScoreFile(save, 1, 500), sg::GameError) << c.name;
        EXPECT_THROW(sg::ReplaceFile(save, SaveRecords(1, 1)), sg::GameError) << c.name;
        EXPECT_EQ(fs::symlink_status(save).type(), before) << c.name << ": replaced by a copy";
        EXPECT_EQ(ReadBytes(elsewhere), theirs) << c.name;
        EXPECT_EQ(FolderNames(dir.path), (std::set<std::string>{"Save.dat", "other.bin"})) << c.name;
    }
}

TEST(SaveFile, TheNextSaveRemovesOnlyTheTemporaryFilesAGameLeft) {
    TempDir dir;
    const std::string save = dir.path + "/Save.dat";
    WriteBytes(save, SaveRecords(100, 200));
    // A game killed between writing its new file and renaming it.
    EXPECT_EXIT(
        {
            sg::gBeforeFileReplace = [] { std::_Exit(0); };
            sg::WriteBestScoreFile(save, 1, 999);
            std::_Exit(3);
        },
        testing::ExitedWithCode(0), "");
    ASSERT_EQ(FolderNames(dir.path).size(), 2u);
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
    EXPECT_EQ(FolderNames(dir.path), want);
    EXPECT_EQ(ReadBytes(save), SaveRecords(100, 300));
}
